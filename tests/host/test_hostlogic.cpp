// The pure pieces of the window host: placement for a monitor's DPI, the
// title-bar theme decision and the command-line conversion.

#include "win32/hostlogic.h"

#include <QTest>

#include <optional>
#include <string>

// These declarations let the QTest data columns carry the rectangle and both optional types.
Q_DECLARE_METATYPE(hostlogic::Rect)
Q_DECLARE_METATYPE(std::optional<bool>)
Q_DECLARE_METATYPE(std::optional<std::uint32_t>)

namespace QTest {
// Gives QCOMPARE a readable text for rectangles when they differ. QTest frees the returned string,
// hence the copy through qstrdup.
template <> char *toString(const hostlogic::Rect &r)
{
    return qstrdup(QStringLiteral("%1x%2 at (%3, %4)").arg(r.width).arg(r.height).arg(r.x).arg(r.y).toUtf8());
}
} // namespace QTest

class TestHostLogic : public QObject
{
    Q_OBJECT

private slots:
    void rectanguloEscalado_data();
    void rectanguloEscalado();
    void barraDeTitulo_data();
    void barraDeTitulo();
    void argumentos_data();
    void argumentos();
};

// Every value is scaled by dpi / 96 and truncated. At 120 DPI, 1366 × 1.25 = 1707.5 becomes 1707
// and 820 × 1.25 gives 1025. At 144 DPI, 10 × 1.5 gives 15.
void TestHostLogic::rectanguloEscalado_data()
{
    QTest::addColumn<unsigned>("dpi");
    QTest::addColumn<hostlogic::Rect>("expected");
    QTest::newRow("96 DPI") << 96u << hostlogic::Rect{10, 10, 1366, 820};
    QTest::newRow("120 DPI truncates") << 120u << hostlogic::Rect{12, 12, 1707, 1025};
    QTest::newRow("144 DPI (150 %)") << 144u << hostlogic::Rect{15, 15, 2049, 1230};
    QTest::newRow("192 DPI") << 192u << hostlogic::Rect{20, 20, 2732, 1640};
}

void TestHostLogic::rectanguloEscalado()
{
    QFETCH(unsigned, dpi);
    QFETCH(hostlogic::Rect, expected);
    QCOMPARE(hostlogic::scaledWindowRect(hostlogic::kWindowRect, dpi), expected);
}

// 0 means a dark title bar. Any other value, not only 1, means light. A missing value gives no
// decision at all, so the bar is left as it is.
void TestHostLogic::barraDeTitulo_data()
{
    QTest::addColumn<std::optional<std::uint32_t>>("appsUseLightTheme");
    QTest::addColumn<std::optional<bool>>("dark");
    QTest::newRow("dark mode (0)") << std::optional<std::uint32_t>(0) << std::optional<bool>(true);
    QTest::newRow("light mode (1)") << std::optional<std::uint32_t>(1) << std::optional<bool>(false);
    QTest::newRow("any other value is light")
        << std::optional<std::uint32_t>(7) << std::optional<bool>(false);
    QTest::newRow("unreadable: leave it") << std::optional<std::uint32_t>() << std::optional<bool>();
}

void TestHostLogic::barraDeTitulo()
{
    QFETCH(std::optional<std::uint32_t>, appsUseLightTheme);
    QFETCH(std::optional<bool>, dark);
    QCOMPARE(hostlogic::darkTitleBarFor(appsUseLightTheme), dark);
}

void TestHostLogic::argumentos_data()
{
    // UTF-16 code units as they come from Windows, and the UTF-8 bytes expected.
    QTest::addColumn<QList<char16_t>>("utf16");
    QTest::addColumn<QByteArray>("utf8");
    // Copies the literal's code units one by one, so the rows below can also hold unpaired
    // surrogates that a string literal could not.
    const auto units = [](std::u16string_view text) { return QList<char16_t>(text.begin(), text.end()); };
    QTest::newRow("ASCII") << units(u"--modo") << QByteArray("--modo");
    QTest::newRow("Spanish letters and euro") << units(u"Añadir 5€ ¿sí?")
                                              << QByteArray("A\xC3\xB1"
                                                            "adir 5\xE2\x82\xAC \xC2\xBFs\xC3\xAD?");
    // A single character outside the 16-bit range arrives as a surrogate pair and must come out as
    // one four-byte UTF-8 sequence.
    QTest::newRow("surrogate pair") << units(u"\U0001F37A") << QByteArray("\xF0\x9F\x8D\xBA");
    QTest::newRow("empty") << QList<char16_t>() << QByteArray();
    // A surrogate without its partner makes the whole result empty, rather than dropping or
    // replacing just that unit. The same holds at the end (here), at the start, or before ordinary
    // letters.
    QTest::newRow("lone high surrogate") << QList<char16_t>{u'a', char16_t(0xD83C)} << QByteArray();
    QTest::newRow("lone low surrogate") << QList<char16_t>{char16_t(0xDF7A), u'b'} << QByteArray();
    QTest::newRow("high surrogate before a letter")
        << QList<char16_t>{char16_t(0xD83C), u'x', u'y'} << QByteArray();
}

void TestHostLogic::argumentos()
{
    QFETCH(QList<char16_t>, utf16);
    QFETCH(QByteArray, utf8);
    // The view spans exactly the list's units, so the empty row passes a zero-length view.
    const std::string converted =
        hostlogic::utf16ToUtf8(std::u16string_view(utf16.constData(), utf16.size()));
    QCOMPARE(QByteArray::fromStdString(converted), utf8);
}

// The functions under test need no application object, so none is created.
QTEST_APPLESS_MAIN(TestHostLogic)
#include "test_hostlogic.moc"
