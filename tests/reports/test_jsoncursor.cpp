// The straight JSON reader against QJsonDocument on the same texts: it reads what it takes
// exactly as QJsonDocument does, and never takes a text QJsonDocument refuses.

#include "core/jsoncursor.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <optional>

namespace {

// Rebuilds a QJsonValue by peeking the next type and calling the matching read; arrays and objects
// recurse, taking exactly one value for each step that nextItem or nextKey allows. The results of
// the single reads are ignored: throughCursor judges the whole read with ok() afterwards.
QJsonValue readValue(JsonCursor &json)
{
    switch (json.peek()) {
    case JsonCursor::Type::Null:
        json.readNull();
        return QJsonValue(QJsonValue::Null);
    case JsonCursor::Type::Boolean: {
        bool value = false;
        json.readBoolean(value);
        return value;
    }
    case JsonCursor::Type::Number: {
        double value = 0;
        json.readNumber(value);
        return value;
    }
    case JsonCursor::Type::String: {
        QString value;
        json.readString(value);
        return value;
    }
    case JsonCursor::Type::Array: {
        QJsonArray array;
        json.enterArray();
        while (json.nextItem())
            array.append(readValue(json));
        return array;
    }
    case JsonCursor::Type::Object: {
        QJsonObject object;
        QByteArrayView key;
        json.enterObject();
        // QString::fromUtf8 builds its own string from the key bytes before readValue moves the
        // cursor on.
        while (json.nextKey(key)) {
            const QString name = QString::fromUtf8(key);
            // QJsonObject::insert replaces an earlier entry, so a key written twice keeps its last
            // value, as the "a key written twice" row expects.
            object.insert(name, readValue(json));
        }
        return object;
    }
    case JsonCursor::Type::Invalid:
        break;
    }
    // Undefined for the Invalid type; describe prints it as "undefined".
    return QJsonValue(QJsonValue::Undefined);
}

// Nothing when the text is refused. As QJsonDocument, only an object or an array is a document.
std::optional<QJsonValue> throughCursor(const QByteArray &text)
{
    // Only an object or an array may open the text, so "3", "\"s\"" and "null" are refused before
    // any read, as QJsonDocument refuses them.
    JsonCursor json(text);
    const JsonCursor::Type type = json.peek();
    if (type != JsonCursor::Type::Object && type != JsonCursor::Type::Array)
        return std::nullopt;
    const QJsonValue value = readValue(json);
    // ok() catches a fault at any depth of the recursive read, whose single calls were not
    // checked; atEnd() refuses text left after the value, as in {"a":1}{}.
    if (!json.ok() || !json.atEnd())
        return std::nullopt;
    return value;
}

// The reference reader: any parse error gives nothing, otherwise the document's object or, failing
// that, its array.
std::optional<QJsonValue> throughQJsonDocument(const QByteArray &text)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError)
        return std::nullopt;
    return document.isObject() ? QJsonValue(document.object()) : QJsonValue(document.array());
}

// Every number as the double it is (0 for -0: QJsonDocument keeps "-0" as the integer 0) and
// every text unit by unit, so that a lone surrogate or a NUL shows.
QString describe(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Null:
        return QStringLiteral("null");
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double: {
        const double number = value.toDouble();
        // 17 significant digits tell apart doubles that differ in the last bit; "-0.0" and "0"
        // both print "0".
        return QString::number(number == 0 ? 0.0 : number, 'g', 17);
    }
    case QJsonValue::String: {
        QStringList units;
        for (const QChar unit : value.toString())
            units.append(QString::number(unit.unicode(), 16));
        return QLatin1Char('"') + units.join(QLatin1Char(' ')) + QLatin1Char('"');
    }
    case QJsonValue::Array: {
        QStringList items;
        for (const QJsonValue &item : value.toArray())
            items.append(describe(item));
        return QLatin1Char('[') + items.join(QLatin1Char(',')) + QLatin1Char(']');
    }
    case QJsonValue::Object: {
        const QJsonObject object = value.toObject();
        QStringList members;
        // QJsonObject keeps its keys sorted, so both sides list members in the same order whatever
        // order the text used.
        for (auto it = object.begin(); it != object.end(); ++it)
            members.append(it.key() + QLatin1Char(':') + describe(it.value()));
        return QLatin1Char('{') + members.join(QLatin1Char(',')) + QLatin1Char('}');
    }
    case QJsonValue::Undefined:
        break;
    }
    return QStringLiteral("undefined");
}

QString describe(const std::optional<QJsonValue> &value)
{
    // A refusal prints as "(rechazado)", so a refusal on one side against a value on the other
    // fails the comparison visibly.
    return value ? describe(*value) : QStringLiteral("(rechazado)");
}

// What a strict reader must do: refuse whatever QJsonDocument refuses, and read whatever it
// takes the same way, or refuse it.
void compareWithQJsonDocument(const QByteArray &text)
{
    // Both readers always run, but only a text the cursor takes is compared: a cursor refusal
    // passes whatever QJsonDocument did.
    const std::optional<QJsonValue> qt = throughQJsonDocument(text);
    const std::optional<QJsonValue> cursor = throughCursor(text);
    if (cursor)
        QCOMPARE(describe(cursor), describe(qt));
}

// asQJsonDocument asks for the same description on both sides, two refusals included;
// refusedThoughQtTakesIt asks QJsonDocument to take the text and the cursor to refuse it.
enum class Outcome { asQJsonDocument, refusedThoughQtTakesIt };

// nested(2) gives "[[]]".
QByteArray nested(int depth)
{
    return QByteArray(depth, '[') + QByteArray(depth, ']');
}

// A listing page with a bit of everything, to cut and damage.
const QByteArray kSample = QByteArray(
    R"({"content":[{"id":7,"issuedDate":"2026-03-02T13:00:00+01:00","totalAmount":12.5e0,)"
    R"("paymentMethod":"Tarjeta","tableName":{"zona":["Terraza",null,true]},"ticketDetails":[)"
    R"({"productId":12,"description":"Ca\u00f1a \"doble\"\n","quantity":2,"totalPriceWithVat":-4.4E-1},)"
    "{\"productId\":null,\"description\":\"Caf\xC3\xA9 \xF0\x9F\x98\x80\",\"quantity\":1,"
    R"("totalPriceWithVat":1.2}]}],"totalPages":3})");

} // namespace

// Needed so Outcome can be a QTest column and be fetched with QFETCH.
Q_DECLARE_METATYPE(Outcome)

class TestJsonCursor : public QObject
{
    Q_OBJECT

private slots:
    void readsAsQJsonDocument_data();
    void readsAsQJsonDocument();
    void cutAndDamagedTexts_data();
    void cutAndDamagedTexts();
    void equalTextsShareOneString();
    void aFaultStopsEveryLaterCall();
};

void TestJsonCursor::readsAsQJsonDocument_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<Outcome>("outcome");

    const auto same = [](const char *name, const QByteArray &text) {
        QTest::newRow(name) << text << Outcome::asQJsonDocument;
    };
    const auto stricter = [](const char *name, const QByteArray &text) {
        QTest::newRow(name) << text << Outcome::refusedThoughQtTakesIt;
    };

    same("every short escape", R"(["\" \\ \/ \b \f \n \r \t"])");
    same("\\u escapes, upper and lower case", R"(["\u00e9\u20AC\u0041\u00E9"])");
    same("\\u0000 inside a text", R"(["a\u0000b"])");
    same("a surrogate pair written as escapes", R"(["\uD83D\uDE00"])");
    same("surrogates out of order stay as written", R"(["\uDE00\uD83D"])");
    same("a lone high surrogate", R"(["\uD83Dx"])");
    same("raw UTF-8 of two, three and four bytes", "[\"Ca\xC3\xB1"
                                                   "a \xE2\x82\xAC \xF0\x9F\x98\x80\"]");
    same("U+FFFF as UTF-8", "[\"\xEF\xBF\xBF\"]");
    same("an overlong UTF-8 form", "[\"\xC0\x80\"]");
    same("a surrogate as UTF-8", "[\"\xED\xA0\x80\"]");
    same("past U+10FFFF as UTF-8", "[\"\xF4\x90\x80\x80\"]");
    same("a lone continuation byte", "[\"a\x80\"]");
    same("a sequence cut by the closing quote", "[\"\xE2\x82\"]");
    same("an escaped key", R"({"\u0061b": 1, "c\"d": 2})");
    same("nested objects and arrays", R"({"a":{"b":[1,{"c":[[],{}]}],"d":null},"e":[true,false,null]})");
    same("nulls", R"({"a":null,"b":[null,null]})");
    same("a key written twice: the last counts", R"({"a":1,"b":2,"a":3})");
    same("white space everywhere", " \t\r\n{ \"a\" : [ 1 , 2 ] , \"b\" :{ } }\n ");
    same("a byte order mark", "\xEF\xBB\xBF{\"a\":1}");
    same("big integers",
         R"([12345678901234567890, 9007199254740993, -9223372036854775808, 9223372036854775807])");
    same("negative numbers", R"([-0, -1.5e-3, -12, -0.0])");
    same("exponents", R"([1e2, 1E+2, 2.5e-3, 0e999, 1e-320, 4.9e-324, 1.7976931348623157e308])");
    same("too big for a double", "[1e400]");
    same("too small for a double", "[2e-324]");
    same("a leading zero", "[01]");
    same("a sign alone", "[-]");
    same("a plus sign", "[+1]");
    same("an exponent without digits", "[1.5e+]");
    same("a member without ':'", R"({"a" 1})");
    same("a member without value", R"({"a":})");
    same("a key that is no text", "{1:1}");
    same("a comma before ']'", "[1,]");
    same("a comma before '}'", R"({"a":1,})");
    same("a comma first", "[,1]");
    same("two values without a comma", "[true false]");
    same("a cut literal", "[nul]");
    same("a literal too long", "[nulll]");
    same("a short \\u escape", R"(["\u12"])");
    same("a text never closed", R"(["abc)");
    same("something after the document", R"({"a":1}{})");
    same("a form feed is no white space", "[\f1]");
    same("empty", "");
    same("white space only", "  \n");
    same("a number alone is no document", "3");
    same("a text alone is no document", R"("s")");
    same("null alone is no document", "null");
    // The cursor must agree with QJsonDocument at both depths, taking or refusing alike.
    same("1024 levels", nested(1024));
    same("1025 levels", nested(1025));
    // From here on QJsonDocument accepts texts that the cursor must refuse.
    stricter("a number ending in '.'", "[1.]");
    stricter("a number starting with '.'", "[.5]");
    stricter("a negative number starting with '.'", "[-.5]");
    stricter("an unknown escape", R"(["\x"])");
    stricter("an escaped quote mark", R"(["\'"])");
    stricter("a raw control character", "[\"a\x01"
                                        "b\"]");
    stricter("a raw line break", "[\"a\nb\"]");
}

void TestJsonCursor::readsAsQJsonDocument()
{
    QFETCH(QByteArray, text);
    QFETCH(Outcome, outcome);

    const std::optional<QJsonValue> qt = throughQJsonDocument(text);
    const std::optional<QJsonValue> cursor = throughCursor(text);
    if (outcome == Outcome::asQJsonDocument) {
        QCOMPARE(describe(cursor), describe(qt));
    } else {
        QVERIFY2(qt, "QJsonDocument takes it");
        // On failure the message shows what the cursor wrongly read.
        QVERIFY2(!cursor, qPrintable(describe(cursor)));
    }
}

void TestJsonCursor::cutAndDamagedTexts_data()
{
    QTest::addColumn<QByteArray>("text");

    QTest::newRow("a listing page") << kSample;
    QTest::newRow("escapes and UTF-8 in keys and texts") << QByteArray(
        "{\"k\\u00e9y\":[\"\\uD83D\\uDE00\",\"\xE2\x82\xAC\\t\"],\"\xC3\xB1\":{\"x\":[-1.25e+2]}}");
    QTest::newRow("literals and white space") << QByteArray(" [ true , false , null , { } , [ ] , \"\" ] ");
}

// Every cut of the text and every text with one byte left out or changed is read as
// QJsonDocument reads it, or refused.
void TestJsonCursor::cutAndDamagedTexts()
{
    QFETCH(QByteArray, text);

    // The whole text must be taken first, otherwise every cut and damaged copy would pass merely
    // by being refused.
    QVERIFY(throughCursor(text));
    compareWithQJsonDocument(text);
    // Every proper prefix, from the empty text up to one byte short.
    for (qsizetype length = 0; length < text.size(); ++length) {
        compareWithQJsonDocument(text.left(length));
        // QCOMPARE inside the helper returns only from the helper, so the loop checks for a
        // failure itself and stops, naming the cut.
        if (QTest::currentTestFailed())
            QFAIL(qPrintable(QStringLiteral("cut at %1").arg(length)));
    }
    // Iterated byte by byte: structural characters, a digit, a sign, an exponent letter, 'u', a
    // space and two non-ASCII bytes, each written over a single position.
    const QByteArray replacements("\"\\{}[],:0-e.u \xC3\x80");
    for (qsizetype at = 0; at < text.size(); ++at) {
        QByteArray damaged = text;
        // remove() changes the copy in place and returns it.
        compareWithQJsonDocument(damaged.remove(at, 1));
        for (const char replacement : replacements) {
            damaged = text;
            damaged[at] = replacement;
            compareWithQJsonDocument(damaged);
        }
        if (QTest::currentTestFailed())
            QFAIL(qPrintable(QStringLiteral("damaged at %1").arg(at)));
    }
}

// Each readSharedString result is checked against the others for shared storage, not only for
// equal text.
void TestJsonCursor::equalTextsShareOneString()
{
    JsonCursor json(R"(["Ca\u00f1a", "Caña", "Ca\u00f1a", "Caña"])");
    QList<QString> texts;
    QVERIFY(json.enterArray());
    while (json.nextItem()) {
        QString text;
        QVERIFY(json.readSharedString(text));
        texts.append(text);
    }
    QVERIFY(json.ok() && json.atEnd());
    QCOMPARE(texts, QList<QString>(4, QStringLiteral("Caña")));
    // The same bytes share; the same text written otherwise is a string of its own.
    QVERIFY(texts.at(0).isSharedWith(texts.at(2)));
    QVERIFY(texts.at(1).isSharedWith(texts.at(3)));
    QVERIFY(!texts.at(0).isSharedWith(texts.at(1)));
}

void TestJsonCursor::aFaultStopsEveryLaterCall()
{
    // "tru" is a cut literal, so the fault comes at the first value.
    JsonCursor json(R"({"a": tru, "b": 2})");
    QByteArrayView key;
    QVERIFY(json.enterObject());
    QVERIFY(json.nextKey(key));
    QCOMPARE(key, QByteArrayView("a"));
    bool boolean = true;
    QVERIFY(!json.readBoolean(boolean));
    QVERIFY(!json.ok());
    // After the fault every call fails: nextKey, readNumber and skipValue return false, peek gives
    // Invalid, and atEnd stays false though the text is not used up.
    QVERIFY(!json.nextKey(key));
    double number = 0;
    QVERIFY(!json.readNumber(number));
    QCOMPARE(json.peek(), JsonCursor::Type::Invalid);
    QVERIFY(!json.skipValue());
    QVERIFY(!json.atEnd());
}

QTEST_GUILESS_MAIN(TestJsonCursor)
#include "test_jsoncursor.moc"
