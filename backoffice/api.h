#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QSqlRecord>
#include <QString>
#include <QUrlQuery>

#include <optional>
#include <stdexcept>

struct RouteRequest;

// A refusal with its status and Spanish message, thrown from handlers (and from inside
// their transactions, which it rolls back); the pipeline turns it into {"message"}.
class ApiError : public std::runtime_error
{
public:
    ApiError(int status, const QString &message);

    int status() const { return _status; }
    QString message() const { return _message; }

private:
    int _status;
    QString _message;
};

// Reading requests and writing answers the same way in every area.
namespace Api {

[[noreturn]] void fail(int status, const QString &message);

// The body as a JSON object; 400 otherwise.
QJsonObject bodyObject(const RouteRequest &request);
// A positive id from the path; `notFound` (404) otherwise, as an unknown id would be.
qint64 pathId(const RouteRequest &request, const QString &name, const QString &notFound);

// Every text a client sends has a maximum length: kMaxLongText characters for
// descriptions and notes, kMaxShortText for everything else (names, colours, codes).
inline constexpr qsizetype kMaxShortText = 100;
inline constexpr qsizetype kMaxLongText = 500;
qsizetype maxTextLength(const QString &key);

// Body fields. Each refuses with 400 and `message` when the value has the wrong type;
// "required" ones also when the key is missing or null (texts also when blank). Texts
// longer than maxTextLength(key) are refused with 400 naming the field.
QString requiredText(const QJsonObject &body, const QString &key, const QString &message);
std::optional<QString> optionalText(const QJsonObject &body, const QString &key, const QString &message);
// Refuses (400, naming the field in Spanish) a text over `maximum` characters.
void checkLength(const QString &text, const QString &field, qsizetype maximum);
// Refuses (400) control characters in a text: line breaks and tabs are kept in the long
// texts (descriptions and notes) only.
void checkCharacters(const QString &text, const QString &key);
// How a person calls the field of a body key ("name": "El nombre").
QString fieldName(const QString &key);
qint64 requiredInteger(const QJsonObject &body, const QString &key, const QString &message);
std::optional<qint64> optionalInteger(const QJsonObject &body, const QString &key, const QString &message);
std::optional<double> optionalNumber(const QJsonObject &body, const QString &key, const QString &message);
bool optionalBool(const QJsonObject &body, const QString &key, bool fallback, const QString &message);
// At most kMaxIdList ids.
inline constexpr qsizetype kMaxIdList = 500;
QList<qint64> integerList(const QJsonObject &body, const QString &key, const QString &message);
bool isInteger(const QJsonValue &value);

// A query parameter as a positive id, nothing when absent; 400 when it is not one.
std::optional<qint64> queryId(const QUrlQuery &query, const QString &key, const QString &message);

// What the server accepts as money and counts: finite, not negative, and at most these.
inline constexpr double kMaxUnitPrice = 100000.0;
inline constexpr double kMaxCash = 1000000.0;
inline constexpr qint64 kMaxQuantity = 10000;

// A money amount of the body: a finite JSON number from 0 to `maximum`, else 400 naming
// `field` (the Spanish name shown to a person). Nothing when absent or null.
std::optional<double> optionalAmount(const QJsonObject &body, const QString &key, const QString &field,
                                     double maximum);
// A whole quantity from 1 (0 with `allowZero`) to kMaxQuantity, else 400 naming `field`.
qint64 requiredQuantity(const QJsonObject &body, const QString &key, const QString &field,
                        bool allowZero = false);

qint64 nowMs();
// ISO-8601 in local time with its offset ("2026-03-14T21:05:09+01:00").
QString isoDateTime(qint64 msSinceEpoch);

// Nullable columns as JSON.
QJsonValue textOrNull(const QSqlRecord &row, const QString &column);
QJsonValue integerOrNull(const QSqlRecord &row, const QString &column);
QJsonValue numberOrNull(const QSqlRecord &row, const QString &column);

// "page" (from 0) and "size" of a listing, as the client pages.
struct Page
{
    int number = 0;
    int size = 20;
};
Page pageOf(const QUrlQuery &query, int defaultSize = 20, int maxSize = 500);
QJsonObject pageBody(const QJsonArray &content, qint64 totalElements, const Page &page);

} // namespace Api
