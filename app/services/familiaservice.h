#pragma once

#include "models/category.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class AuthHttpClient;
struct HttpResponse;

// What the families editor saves. `combineWithCategoryId` is only sent while
// `allowCombination` is on; the earlier choice is kept by the editor, not sent.
struct FamiliaWrite
{
    QString name;
    std::optional<QString> description;
    QString color = ProductCategory::kDefaultColor;
    bool allowCombination = false;
    std::optional<qint64> combineWithCategoryId;
    QStringList quickNotes;
};

// The families of the catalogue at /api/categories: list, save and delete. Holds nothing
// but the shared client. Failures throw ServiceError with the server's text, else the
// operation's Spanish text; unexpected bodies throw DecodeError.
class FamiliaService
{
public:
    FamiliaService();
    explicit FamiliaService(AuthHttpClient &client);

    // GET /api/categories (200), sorted by name compared in lower case.
    QCoro::Task<QList<ProductCategory>> list();
    // POST /api/categories for a new family (no id), PUT /api/categories/{id} otherwise
    // (200 or 201).
    QCoro::Task<void> save(std::optional<qint64> id, FamiliaWrite familia);
    // DELETE /api/categories/{id} (200 or 204). The back office refuses a family that still
    // has products, and its message is the failure's. Named `remove`: `delete` is a keyword.
    QCoro::Task<void> remove(qint64 id);

    // The body, keys in the back office's order, blanks written as null.
    static QByteArray _body(const FamiliaWrite &familia);
    // The failed answer's "message" when present and not null, else its "detail" when
    // present and not null, in their text form; none otherwise.
    static std::optional<QString> _errorText(const HttpResponse &response);

private:
    AuthHttpClient &_client;
};
