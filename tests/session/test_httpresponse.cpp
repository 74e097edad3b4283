/*
 * Table-driven tests for three response helpers. decodeBody chooses a text codec from the
 * Content-Type charset, errorMessage takes the server's message from a JSON error body or falls
 * back to a given text, and AuthService maps a login status and body to the text shown to the
 * person. Each _data function lists rows, and its matching test fetches one row and compares a
 * single call's result.
 */
#include "services/authservice.h"
#include "services/httpresponse.h"

#include <QTest>

class TestHttpResponse : public QObject
{
    Q_OBJECT
private slots:
    void decodesByCharset_data();
    void decodesByCharset();
    void errorMessageConvention_data();
    void errorMessageConvention();
    void friendlyLoginError_data();
    void friendlyLoginError();
};

void TestHttpResponse::decodesByCharset_data()
{
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("text");
    const QByteArray utf8 = QStringLiteral("Caña").toUtf8();
    const QByteArray latin1 = QStringLiteral("Caña").toLatin1();
    QTest::newRow("json without charset is UTF-8") << QByteArray("application/json") << utf8 << "Caña";
    QTest::newRow("json with latin1 charset")
        << QByteArray("application/json; charset=ISO-8859-1") << latin1 << "Caña";
    // Without a charset, text types decode as Latin-1, so the two UTF-8 bytes of ñ come back as
    // two separate characters.
    QTest::newRow("text without charset is Latin-1")
        << QByteArray("text/html") << utf8 << QString::fromLatin1(utf8);
    // Quotes around the charset value are stripped before matching, and the match ignores the
    // lowercase spelling.
    QTest::newRow("quoted utf-8 charset") << QByteArray("text/plain; charset=\"utf-8\"") << utf8 << "Caña";
    // An unrecognised charset falls back to Latin-1 rather than failing.
    QTest::newRow("unknown charset is Latin-1")
        << QByteArray("text/plain; charset=x-nada") << utf8 << QString::fromLatin1(utf8);
    // An empty Content-Type gets the same Latin-1 fallback, so Latin-1 bytes decode correctly.
    QTest::newRow("no content type is Latin-1") << QByteArray() << latin1 << "Caña";
}

void TestHttpResponse::decodesByCharset()
{
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, body);
    QFETCH(QString, text);
    QCOMPARE(decodeBody(body, contentType), text);
}

void TestHttpResponse::errorMessageConvention_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("message");
    QTest::newRow("message") << R"({"message":"Mesa ocupada","detail":"x"})"
                             << "Mesa ocupada";
    // An empty string still counts as a message: it wins over detail, unlike a missing or
    // non-string message.
    QTest::newRow("empty message is kept") << R"({"message":"","detail":"x"})"
                                           << "";
    QTest::newRow("only detail") << R"({"detail":"Falta el nombre"})"
                                 << "Falta el nombre";
    // message must be a JSON string; a number is skipped and detail is used instead.
    QTest::newRow("message not text falls to detail") << R"({"message":5,"detail":"d"})"
                                                      << "d";
    // When neither field is a string, the caller's fallback text is returned.
    QTest::newRow("neither is text") << R"({"message":5})"
                                     << "Fallo";
    QTest::newRow("not JSON") << "<html>Bad gateway</html>"
                              << "Fallo";
    // Only a JSON object is searched; an array falls back just as non-JSON text does.
    QTest::newRow("JSON list") << "[1]"
                               << "Fallo";
}

void TestHttpResponse::errorMessageConvention()
{
    QFETCH(QString, body);
    QFETCH(QString, message);
    HttpResponse response;
    // The rows vary only the body, and the status stays at 400.
    response.statusCode = 400;
    response.body = body;
    QCOMPARE(errorMessage(response, QStringLiteral("Fallo")), message);
}

void TestHttpResponse::friendlyLoginError_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("message");
    QTest::newRow("401 no body") << 401 << ""
                                 << "Usuario o contraseña incorrectos.";
    // For 401, an empty message and any detail both give way to the fixed wrong-credentials text,
    // whereas errorMessage would return the empty message.
    QTest::newRow("401 empty message, detail ignored") << 401 << R"({"message":"","detail":"otra"})"
                                                       << "Usuario o contraseña incorrectos.";
    QTest::newRow("401 HTML") << 401 << "<html><body>401</body></html>"
                              << "Usuario o contraseña incorrectos.";
    QTest::newRow("403") << 403 << "{}"
                         << "Tu cuenta está desactivada. Contacta con el administrador.";
    QTest::newRow("429") << 429 << ""
                         << "Demasiados intentos. Espera unos minutos e inténtalo de nuevo.";
    QTest::newRow("500") << 500 << ""
                         << "No se pudo iniciar sesión. Inténtalo de nuevo.";
    // A non-empty server message replaces the fixed text, even for 401.
    QTest::newRow("server message") << 401 << R"({"message":"Cuenta bloqueada"})"
                                    << "Cuenta bloqueada";
    // A JSON null message counts as absent, so detail is used.
    QTest::newRow("null message uses detail") << 400 << R"({"message":null,"detail":"Falta email"})"
                                              << "Falta email";
    // A non-string message falls back to the fixed text for the status, here the one for 403.
    QTest::newRow("message not text") << 403 << R"({"message":{"a":1}})"
                                      << "Tu cuenta está desactivada. Contacta con el administrador.";
}

void TestHttpResponse::friendlyLoginError()
{
    QFETCH(int, status);
    QFETCH(QString, body);
    QFETCH(QString, message);
    // The mapping is called directly with the status code and the raw body text.
    QCOMPARE(AuthService::_friendlyLoginError(status, body), message);
}

QTEST_GUILESS_MAIN(TestHttpResponse)
#include "test_httpresponse.moc"
