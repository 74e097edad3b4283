#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QString>
#include <QStringView>

// A strict pull reader over one JSON text in UTF-8 (RFC 8259), for the few bodies where
// building a QJsonDocument costs more than the records it fills (a report reads 100,000
// ticket lines). What it reads, it reads as QJsonDocument does; it refuses a few things
// QJsonDocument lets through ("1.", ".5", "\x", raw control characters in text). As
// QJsonDocument, it skips a byte order mark, refuses ill-formed UTF-8 and nests at most
// 1024 deep. The first fault stops it: every later call returns false, so a caller reads
// on and checks ok() once at the end.
//
//     JsonCursor json(body);
//     QByteArrayView key;
//     if (json.enterObject())
//         while (json.nextKey(key))
//             key == "name" ? json.readString(name) : json.skipValue();
//     if (!json.ok() || !json.atEnd()) ...
class JsonCursor
{
public:
    enum class Type { Null, Boolean, Number, String, Array, Object, Invalid };

    explicit JsonCursor(QByteArrayView json);

    bool ok() const { return !_failed; }
    // The type of the next value, white space skipped, without reading it. Invalid, and a
    // fault, when no value starts there.
    Type peek();

    // Read '{' or '['; then nextKey / nextItem until they return false.
    bool enterObject();
    bool enterArray();
    // The next member's key, up to its ':' (the key stays valid until the next call). False
    // at the closing '}', which it reads, or on a fault.
    bool nextKey(QByteArrayView &key);
    // True when one more item follows. False at the closing ']', which it reads, or on a fault.
    bool nextItem();

    bool readNull();
    bool readBoolean(bool &value);
    // Any JSON number; one no double holds (1e400) is a fault, as for QJsonDocument.
    bool readNumber(double &value);
    bool readString(QString &value);
    // The same, but equal texts in this body share one QString: a listing repeats a few
    // names thousands of times.
    bool readSharedString(QString &value);
    // The text in a buffer of the cursor, valid until the next string is read.
    bool readStringView(QStringView &value);
    // Reads and checks one whole value of any type.
    bool skipValue();

    // Only white space is left.
    bool atEnd();

private:
    bool fail();
    void skipSpace();
    bool literal(QByteArrayView word);
    bool enter(char open);
    bool nextMember(char close);
    bool openString();
    // After the opening '"': checks the text up to the closing '"' and reads past it,
    // leaving the bytes between the quotes in _raw.
    bool scanString();
    QString rawText() const;
    void decodeRaw(QString &out) const;

    const char *_at;
    const char *_end;
    int _depth = 0;
    // No member or item read yet in the innermost object or array.
    bool _first = false;
    bool _failed = false;
    QByteArrayView _raw;
    bool _rawEscaped = false;
    bool _rawAscii = true;
    QByteArray _key;
    QString _scratch;
    QHash<QByteArrayView, QString> _shared;
};
