/*
 * Exercises `JsonReader`, `OrderedJsonObject` and the error-message helpers. Each reader test
 * parses a small object with `JsonReader::parseObject` and reads keys through typed getters.
 * Present values come back, missing or null keys fall back to a default or to nothing, and a
 * wrongly typed or non-whole value throws `DecodeError` naming the key. The writer test checks
 * that keys come out in the order they were added and that the output parses as JSON.
 */
#include "core/errors.h"
#include "core/json.h"

#include <QJsonDocument>
#include <QTest>

class TestJson : public QObject
{
    Q_OBJECT
private slots:
    void readsPresentMissingAndNull();
    void rejectsWrongTypes_data();
    void rejectsWrongTypes();
    void integersMustBeWhole_data();
    void integersMustBeWhole();
    void orderedWriterKeepsKeyOrder();
    void exceptionMarkerIsRemoved();
};

void TestJson::readsPresentMissingAndNull()
{
    const JsonReader reader(JsonReader::parseObject(
        R"({"id": 7, "name": "Lola", "nick": null, "price": 2.5, "active": false, "tags": [1, 2]})"));
    // `requiredInt` throws on a missing key, while `text`, `boolean` and `array` fall back to a
    // default or an empty list. `boolean` on the null nick returns the given default true, so null
    // is handled like a missing key.
    QCOMPARE(reader.requiredInt("id"), 7);
    QCOMPARE(reader.text("name"), QStringLiteral("Lola"));
    QCOMPARE(reader.optionalText("nick"), std::nullopt);
    QCOMPARE(reader.text("missing", QStringLiteral("def")), QStringLiteral("def"));
    QCOMPARE(reader.number("price"), 2.5);
    // A whole JSON number also reads as a double: id 7 gives 7.0.
    QCOMPARE(reader.number("id"), 7.0);
    QCOMPARE(reader.boolean("active", true), false);
    QCOMPARE(reader.boolean("nick", true), true);
    QCOMPARE(reader.array("tags").size(), 2);
    QVERIFY(reader.array("missing").isEmpty());
    QVERIFY_THROWS_EXCEPTION(DecodeError, reader.requiredInt("missing"));
}

void TestJson::rejectsWrongTypes_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("reading");
    QTest::newRow("number where text") << QByteArray(R"({"k": 5})") << "text";
    QTest::newRow("text where number") << QByteArray(R"({"k": "5"})") << "number";
    QTest::newRow("text where boolean") << QByteArray(R"({"k": "true"})") << "boolean";
    QTest::newRow("number where boolean") << QByteArray(R"({"k": 1})") << "boolean";
    QTest::newRow("object where list") << QByteArray(R"({"k": {}})") << "array";
    QTest::newRow("list where object") << QByteArray(R"({"k": []})") << "object";
    QTest::newRow("text where integer") << QByteArray(R"({"k": "3"})") << "integer";
}

void TestJson::rejectsWrongTypes()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, reading);
    const JsonReader reader(JsonReader::parseObject(json));
    try {
        // Each row selects one typed getter. Even `optionalObject` must throw when the key holds a
        // list, so optional reads only forgive missing keys, not wrong types.
        if (reading == "text")
            reader.text("k");
        else if (reading == "number")
            reader.number("k");
        else if (reading == "boolean")
            reader.boolean("k");
        else if (reading == "array")
            reader.array("k");
        else if (reading == "object")
            reader.optionalObject("k");
        else
            reader.integer("k");
        // Reached only when the chosen getter returned instead of throwing.
        QFAIL("a wrongly typed key was accepted");
    } catch (const DecodeError &error) {
        // The message must name the key inside « » quotes; it is printed when the check fails.
        QVERIFY2(error.message().contains(QStringLiteral("«k»")), qPrintable(error.message()));
    }
}

void TestJson::integersMustBeWhole_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("3") << QByteArray(R"({"k": 3})") << true;
    // 3.0 is accepted as whole, so the check is on the value, not on how the number was written.
    // 1e300 is whole but far outside qint64 and is refused.
    QTest::newRow("3.0") << QByteArray(R"({"k": 3.0})") << true;
    QTest::newRow("-12") << QByteArray(R"({"k": -12})") << true;
    QTest::newRow("3.5") << QByteArray(R"({"k": 3.5})") << false;
    QTest::newRow("1e300") << QByteArray(R"({"k": 1e300})") << false;
    // Doubles cannot hold 2^63 - 1: it reads as 2^63, one past the largest qint64.
    QTest::newRow("2^63 - 1 written out") << QByteArray(R"({"k": 9223372036854775807})") << false;
    // -2^63 is exactly representable as a double and is the smallest qint64, so it is accepted.
    QTest::newRow("-2^63") << QByteArray(R"({"k": -9223372036854775808})") << true;
}

void TestJson::integersMustBeWhole()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, accepted);
    const JsonReader reader(JsonReader::parseObject(json));
    // ok starts true and only a `DecodeError` clears it; any other exception escapes and fails the
    // test.
    bool ok = true;
    try {
        reader.requiredInt("k");
    } catch (const DecodeError &) {
        ok = false;
    }
    QCOMPARE(ok, accepted);
}

void TestJson::orderedWriterKeepsKeyOrder()
{
    // Keys come out in insertion order: tableId, lines, name. `addRaw` inserts already encoded
    // text unchanged, here an array built from the line's own `toJson`, and `addNull` writes a
    // literal null.
    OrderedJsonObject line;
    line.add("productId", 12).add("quantity", 2).addNull("note");
    OrderedJsonObject body;
    body.add("tableId", 5)
        .addRaw("lines", OrderedJsonObject::array({line.toJson()}))
        .add("name", "Caña «fría»");
    const QByteArray expected =
        R"({"tableId":5,"lines":[{"productId":12,"quantity":2,"note":null}],"name":"Caña «fría»"})";
    QCOMPARE(body.toJson(), expected);
    // The byte-exact compare fixes spacing and key order; parsing it back with `QJsonDocument`
    // shows the text, with its non-ASCII characters, is valid JSON.
    QVERIFY(!QJsonDocument::fromJson(body.toJson()).isNull());
    // An empty object writes {}, and `encode` quotes a string with its inner quote escaped.
    QCOMPARE(OrderedJsonObject().toJson(), QByteArray("{}"));
    const QByteArray quoted = R"("a\"b")";
    QCOMPARE(OrderedJsonObject::encode(QStringLiteral("a\"b")), quoted);
}

void TestJson::exceptionMarkerIsRemoved()
{
    // `displayMessage` drops the "Exception: " marker from a `ServiceError`.
    // `withoutExceptionMarker` removes every occurrence, not just the first: "Exception: a
    // Exception: b" becomes "a b".
    QCOMPARE(displayMessage(ServiceError(QStringLiteral("Exception: Usuario o contraseña incorrectos."))),
             QStringLiteral("Usuario o contraseña incorrectos."));
    QCOMPARE(withoutExceptionMarker(QStringLiteral("Exception: a Exception: b")), QStringLiteral("a b"));
}

QTEST_GUILESS_MAIN(TestJson)
#include "test_json.moc"
