/*
 * Reads one JSON text in place, token by token, without building a tree. The cursor moves two
 * pointers over the caller's bytes, which have to outlive it, because plain keys and the recorded
 * string bytes are views into them. Containers are tracked only by a depth count and by _first,
 * which says whether the next member needs a separating comma. scanString checks a string once and
 * records its bytes; rawText, decodeRaw or the shared-string table turn those bytes into text
 * afterwards. Every fault goes through fail(), which marks the cursor failed and moves it to the
 * end.
 */
#include "core/jsoncursor.h"

#include <charconv>
#include <system_error>

namespace {

// As deep as QJsonDocument nests before it refuses a text.
constexpr int kMaxDepth = 1024;

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Length of the well-formed UTF-8 sequence at `p` (lead byte 0x80 or above), 0 when it is
// not one: overlong forms, surrogates and code points past U+10FFFF are refused.
int utf8Length(const unsigned char *p, const unsigned char *end)
{
    // A continuation byte has to exist before `end` and lie in [low, high]. The narrower ranges
    // passed for the second byte below are what refuse the forms named above.
    const auto continuation = [&](int i, unsigned char low = 0x80, unsigned char high = 0xBF) {
        return p + i < end && p[i] >= low && p[i] <= high;
    };
    const unsigned char lead = p[0];
    // C0 and C1 could only encode ASCII again in two bytes, so two-byte forms start at C2; é is C3
    // A9, length 2.
    if (lead >= 0xC2 && lead <= 0xDF)
        return continuation(1) ? 2 : 0;
    // After E0, a second byte below A0 would be an overlong three-byte form; after ED, second
    // bytes from A0 up would encode the surrogates U+D800 to U+DFFF.
    if (lead == 0xE0)
        return continuation(1, 0xA0) && continuation(2) ? 3 : 0;
    if ((lead >= 0xE1 && lead <= 0xEC) || lead == 0xEE || lead == 0xEF)
        return continuation(1) && continuation(2) ? 3 : 0;
    if (lead == 0xED)
        return continuation(1, 0x80, 0x9F) && continuation(2) ? 3 : 0;
    // F0 needs a second byte of at least 90 to avoid an overlong four-byte form, and F4 one of at
    // most 8F to stay at or below U+10FFFF.
    if (lead == 0xF0)
        return continuation(1, 0x90) && continuation(2) && continuation(3) ? 4 : 0;
    if (lead >= 0xF1 && lead <= 0xF3)
        return continuation(1) && continuation(2) && continuation(3) ? 4 : 0;
    if (lead == 0xF4)
        return continuation(1, 0x80, 0x8F) && continuation(2) && continuation(3) ? 4 : 0;
    // Stray continuation bytes (80 to BF) and lead bytes F5 and above are refused.
    return 0;
}

} // namespace

JsonCursor::JsonCursor(QByteArrayView json) : _at(json.data()), _end(json.data() + json.size())
{
    // A view with no data gets pointers into an empty literal, so every later comparison of _at
    // and _end still works.
    if (!_at)
        _at = _end = "";
    // A UTF-8 byte order mark is skipped, as QJsonDocument does.
    if (_end - _at >= 3 && QByteArrayView(_at, 3) == QByteArrayView("\xEF\xBB\xBF"))
        _at += 3;
}

bool JsonCursor::fail()
{
    _failed = true;
    // Moving _at to the end and returning false lets each method write `return fail();` and leaves
    // nothing for any later scan to read.
    _at = _end;
    return false;
}

void JsonCursor::skipSpace()
{
    while (_at < _end && (*_at == ' ' || *_at == '\n' || *_at == '\r' || *_at == '\t'))
        ++_at;
}

JsonCursor::Type JsonCursor::peek()
{
    if (_failed)
        return Type::Invalid;
    skipSpace();
    if (_at == _end) {
        fail();
        return Type::Invalid;
    }
    switch (*_at) {
    // Only the first byte is looked at: "nul" still reports Null and fails later, in readNull.
    case 'n':
        return Type::Null;
    case 't':
    case 'f':
        return Type::Boolean;
    case '"':
        return Type::String;
    case '[':
        return Type::Array;
    case '{':
        return Type::Object;
    default:
        if (*_at == '-' || isDigit(*_at))
            return Type::Number;
        fail();
        return Type::Invalid;
    }
}

bool JsonCursor::literal(QByteArrayView word)
{
    if (_end - _at < word.size() || QByteArrayView(_at, word.size()) != word)
        return fail();
    _at += word.size();
    return true;
}

bool JsonCursor::enter(char open)
{
    if (_failed)
        return false;
    skipSpace();
    // The depth rises here and falls when nextMember reads the closing bracket, so the limit also
    // bounds the recursion in skipValue.
    if (_at == _end || *_at != open || ++_depth > kMaxDepth)
        return fail();
    ++_at;
    _first = true;
    return true;
}

bool JsonCursor::enterObject()
{
    return enter('{');
}

bool JsonCursor::enterArray()
{
    return enter('[');
}

bool JsonCursor::nextKey(QByteArrayView &key)
{
    if (!nextMember('}'))
        return false;
    skipSpace();
    if (_at == _end || *_at != '"')
        return fail();
    const char *start = ++_at;
    bool plain = true;
    const char *scan = start;
    // Fast path for keys of printable ASCII with no escapes: the key becomes a view straight into
    // the body, with nothing copied or decoded.
    while (scan < _end && *scan != '"' && *scan != '\\' && static_cast<unsigned char>(*scan) >= 0x20 &&
           static_cast<unsigned char>(*scan) < 0x80)
        ++scan;
    if (scan < _end && *scan == '"') {
        key = QByteArrayView(start, scan - start);
        _at = scan + 1;
    } else {
        plain = false;
        if (!scanString())
            return false;
    }
    if (!plain) {
        // Any other key is rescanned from its start, which checks escapes and UTF-8, and is kept
        // decoded as UTF-8 in _key. That is why a key stays valid only until the next call.
        _key = rawText().toUtf8();
        key = _key;
    }
    skipSpace();
    if (_at == _end || *_at != ':')
        return fail();
    ++_at;
    return true;
}

bool JsonCursor::nextItem()
{
    return nextMember(']');
}

// One step inside an object or array: false at its `close` (or on a fault), true when a
// member follows, its separating ',' taken. A ',' right before `close` fails at the member.
bool JsonCursor::nextMember(char close)
{
    if (_failed)
        return false;
    skipSpace();
    if (_at == _end)
        return fail();
    if (*_at == close) {
        ++_at;
        --_depth;
        // The closed container counts as one member of the container around it, which then wants a
        // comma before its next member.
        _first = false;
        return false;
    }
    if (!_first) {
        if (*_at != ',')
            return fail();
        ++_at;
    }
    _first = false;
    return true;
}

bool JsonCursor::readNull()
{
    if (_failed)
        return false;
    skipSpace();
    return literal("null");
}

bool JsonCursor::readBoolean(bool &value)
{
    if (_failed)
        return false;
    skipSpace();
    // The first byte picks which word to try, because a failed literal marks the cursor failed and
    // leaves no second attempt.
    if (_at < _end && *_at == 't' && literal("true")) {
        value = true;
        return true;
    }
    if (_at < _end && *_at == 'f' && literal("false")) {
        value = false;
        return true;
    }
    return fail();
}

bool JsonCursor::readNumber(double &value)
{
    if (_failed)
        return false;
    skipSpace();
    // -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?
    const char *p = _at;
    if (p < _end && *p == '-')
        ++p;
    if (p == _end || !isDigit(*p))
        return fail();
    // After a leading 0 no more digits are taken: "01" reads 0 and leaves "1", which the next step
    // refuses.
    if (*p == '0') {
        ++p;
    } else {
        while (p < _end && isDigit(*p))
            ++p;
    }
    if (p < _end && *p == '.') {
        ++p;
        if (p == _end || !isDigit(*p))
            return fail();
        while (p < _end && isDigit(*p))
            ++p;
    }
    if (p < _end && (*p == 'e' || *p == 'E')) {
        ++p;
        if (p < _end && (*p == '+' || *p == '-'))
            ++p;
        if (p == _end || !isDigit(*p))
            return fail();
        while (p < _end && isDigit(*p))
            ++p;
    }
    // The grammar is checked by hand first because from_chars alone would also take forms JSON
    // forbids, such as "inf" or "1.". from_chars then converts and reports values outside a
    // double's range.
    const auto [read, error] = std::from_chars(_at, p, value);
    if (error != std::errc() || read != p)
        return fail();
    _at = p;
    return true;
}

bool JsonCursor::openString()
{
    if (_failed)
        return false;
    skipSpace();
    if (_at == _end || *_at != '"')
        return fail();
    ++_at;
    return scanString();
}

bool JsonCursor::readString(QString &value)
{
    if (!openString())
        return false;
    value = rawText();
    return true;
}

bool JsonCursor::readSharedString(QString &value)
{
    if (!openString())
        return false;
    // The table is keyed by the raw bytes before decoding, so a repeated name costs one lookup
    // instead of a decode. Texts spelled differently, with escapes for example, get separate
    // entries.
    const auto known = _shared.constFind(_raw);
    if (known != _shared.cend()) {
        value = *known;
    } else {
        value = rawText();
        _shared.insert(_raw, value);
    }
    return true;
}

bool JsonCursor::readStringView(QStringView &value)
{
    if (!openString())
        return false;
    // Decoding into _scratch reuses its buffer from call to call, which saves an allocation per
    // string.
    decodeRaw(_scratch);
    value = _scratch;
    return true;
}

bool JsonCursor::scanString()
{
    const char *start = _at;
    const auto *p = reinterpret_cast<const unsigned char *>(_at);
    const auto *end = reinterpret_cast<const unsigned char *>(_end);
    bool ascii = true;
    bool escaped = false;
    while (true) {
        if (p == end)
            return fail();
        const unsigned char c = *p;
        if (c == '"')
            break;
        // Control characters must come escaped.
        if (c < 0x20)
            return fail();
        if (c == '\\') {
            escaped = true;
            if (p + 1 == end)
                return fail();
            switch (p[1]) {
            case '"':
            case '\\':
            case '/':
            case 'b':
            case 'f':
            case 'n':
            case 'r':
            case 't':
                p += 2;
                break;
            case 'u':
                if (end - p < 6)
                    return fail();
                for (int i = 2; i < 6; ++i)
                    if (hexValue(static_cast<char>(p[i])) < 0)
                        return fail();
                p += 6;
                break;
            default:
                return fail();
            }
        } else if (c >= 0x80) {
            // Non-ASCII bytes are checked as whole UTF-8 sequences here, so decodeRaw can decode
            // them later without checking again.
            const int length = utf8Length(p, end);
            if (length == 0)
                return fail();
            ascii = false;
            p += length;
        } else {
            ++p;
        }
    }
    _at = reinterpret_cast<const char *>(p) + 1;
    _raw = QByteArrayView(start, reinterpret_cast<const char *>(p) - start);
    // These flags let rawText skip decoding when the text has no escapes; _raw excludes both
    // quotes.
    _rawEscaped = escaped;
    _rawAscii = ascii;
    return true;
}

QString JsonCursor::rawText() const
{
    if (_rawEscaped) {
        QString text;
        decodeRaw(text);
        return text;
    }
    // Without escapes the bytes are already the text: pure ASCII takes the cheaper Latin-1
    // conversion, everything else UTF-8.
    return _rawAscii ? QString::fromLatin1(_raw) : QString::fromUtf8(_raw);
}

// The text scanString found: escapes and UTF-8 turned into UTF-16 (a \u escape is one
// UTF-16 unit, so pairs join by themselves). `out` keeps its capacity when it has enough.
void JsonCursor::decodeRaw(QString &out) const
{
    const auto *p = reinterpret_cast<const unsigned char *>(_raw.data());
    const auto *end = p + _raw.size();
    out.resize(_raw.size());
    char16_t *write = reinterpret_cast<char16_t *>(out.data());
    char16_t *const begin = write;
    while (p < end) {
        const unsigned char c = *p;
        if (c == '\\') {
            // p[1] exists because scanString refused a trailing backslash.
            switch (p[1]) {
            case 'b':
                *write++ = u'\b';
                break;
            case 'f':
                *write++ = u'\f';
                break;
            case 'n':
                *write++ = u'\n';
                break;
            case 'r':
                *write++ = u'\r';
                break;
            case 't':
                *write++ = u'\t';
                break;
            case 'u': {
                char16_t unit = 0;
                for (int i = 2; i < 6; ++i)
                    unit = static_cast<char16_t>(unit * 16 + hexValue(static_cast<char>(p[i])));
                *write++ = unit;
                // Four here plus two below skip the whole six-byte escape.
                p += 4;
                break;
            }
            // What remains here is '"', '\\' and '/', each written as itself.
            default:
                *write++ = p[1];
            }
            p += 2;
        } else if (c < 0x80) {
            *write++ = c;
            ++p;
        } else {
            char32_t point = 0;
            int length = 0;
            // The lead byte gives the length, already checked by utf8Length. For é (C3 A9) the
            // lead gives 0x03, then (0x03 << 6) | 0x29 = 0xE9.
            if (c < 0xE0) {
                point = c & 0x1F;
                length = 2;
            } else if (c < 0xF0) {
                point = c & 0x0F;
                length = 3;
            } else {
                point = c & 0x07;
                length = 4;
            }
            for (int i = 1; i < length; ++i)
                point = (point << 6) | (p[i] & 0x3F);
            p += length;
            // Code points above U+FFFF become a surrogate pair: U+1F600 minus 0x10000 is 0xF600,
            // which gives 0xD83D and 0xDE00.
            if (point >= 0x10000) {
                point -= 0x10000;
                *write++ = static_cast<char16_t>(0xD800 + (point >> 10));
                *write++ = static_cast<char16_t>(0xDC00 + (point & 0x3FF));
            } else {
                *write++ = static_cast<char16_t>(point);
            }
        }
    }
    out.truncate(write - begin);
}

bool JsonCursor::skipValue()
{
    double number = 0;
    bool boolean = false;
    QByteArrayView key;
    switch (peek()) {
    case Type::Null:
        return readNull();
    case Type::Boolean:
        return readBoolean(boolean);
    case Type::Number:
        return readNumber(number);
    case Type::String:
        // peek left _at on the opening quote, and scanString starts just after it.
        ++_at;
        return scanString();
    case Type::Array:
        if (!enterArray())
            return false;
        while (nextItem())
            if (!skipValue())
                return false;
        // The loop ends when nextItem or nextKey returns false, which happens both at the closing
        // bracket and on a fault, so ok() tells which one it was.
        return ok();
    case Type::Object:
        if (!enterObject())
            return false;
        while (nextKey(key))
            if (!skipValue())
                return false;
        return ok();
    case Type::Invalid:
        break;
    }
    return false;
}

bool JsonCursor::atEnd()
{
    // After a fault _at sits at the end, so this check keeps a failed cursor from looking
    // finished.
    if (_failed)
        return false;
    skipSpace();
    return _at == _end;
}
