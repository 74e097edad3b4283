/*
 * Validates fault definitions for the test-only endpoints and keeps the request log and the fault
 * queue behind TestControl. Fault::fromJson reads each optional field in turn, stops at the first
 * wrong type or out-of-range value with a Spanish message in `error`, and refuses a fault that
 * would change nothing about the response. record adds one short summary per request to the log.
 * takeFault scans the queue in insertion order, hands back a copy of the first fault matching the
 * path and method, and removes it once its count is used up.
 */
#include "testcontrol.h"

namespace {

bool isWholeNumber(const QJsonValue &value)
{
    return value.isDouble() && value.toDouble() == static_cast<double>(value.toInteger());
}

} // namespace

std::optional<Fault> Fault::fromJson(const QJsonObject &object, QString &error)
{
    Fault fault;
    const QJsonValue path = object.value(QStringLiteral("path"));
    // takeFault matches paths by exact string comparison, so a fault only fires when its path is
    // written exactly as the request path, starting with /.
    if (!path.isString() || !path.toString().startsWith(QLatin1Char('/'))) {
        error = QStringLiteral("«path» debe ser una ruta que empiece por /.");
        return std::nullopt;
    }
    fault.path = path.toString();

    const QJsonValue method = object.value(QStringLiteral("method"));
    // Upper-casing means "post" and "POST" are stored the same; an absent or null method stays
    // empty, which matches any method.
    if (method.isString())
        fault.method = method.toString().toUpper().toLatin1();
    else if (!method.isUndefined() && !method.isNull()) {
        error = QStringLiteral("«method» debe ser texto.");
        return std::nullopt;
    }

    const QJsonValue count = object.value(QStringLiteral("count"));
    if (!count.isUndefined() && !count.isNull()) {
        if (!isWholeNumber(count) || count.toInteger() < 1) {
            error = QStringLiteral("«count» debe ser un entero mayor que cero.");
            return std::nullopt;
        }
        // Without a count a fault fires once (remaining defaults to 1); the cap of 1000000 keeps
        // the qint64 inside an int.
        fault.remaining = static_cast<int>(std::min<qint64>(count.toInteger(), 1000000));
    }

    const QJsonValue status = object.value(QStringLiteral("status"));
    if (!status.isUndefined() && !status.isNull()) {
        if (!isWholeNumber(status) || status.toInteger() < 200 || status.toInteger() > 599) {
            error = QStringLiteral("«status» debe ser un código HTTP entre 200 y 599.");
            return std::nullopt;
        }
        fault.status = static_cast<int>(status.toInteger());
    }

    const QJsonValue body = object.value(QStringLiteral("body"));
    if (body.isString())
        fault.body = body.toString().toUtf8();
    else if (!body.isUndefined() && !body.isNull()) {
        error = QStringLiteral("«body» debe ser texto.");
        return std::nullopt;
    }

    const QJsonValue contentType = object.value(QStringLiteral("contentType"));
    if (contentType.isString())
        fault.contentType = contentType.toString().toLatin1();
    else if (!contentType.isUndefined() && !contentType.isNull()) {
        error = QStringLiteral("«contentType» debe ser texto.");
        return std::nullopt;
    }

    const QJsonValue delay = object.value(QStringLiteral("delayMs"));
    if (!delay.isUndefined() && !delay.isNull()) {
        // The upper bound is 10 × 60 × 1000 = 600000 ms, ten minutes.
        if (!isWholeNumber(delay) || delay.toInteger() < 0 || delay.toInteger() > 10 * 60 * 1000) {
            error = QStringLiteral("«delayMs» debe ser un entero entre 0 y 600000.");
            return std::nullopt;
        }
        fault.delayMs = static_cast<int>(delay.toInteger());
    }

    const QJsonValue cut = object.value(QStringLiteral("cut"));
    if (cut.isBool())
        fault.cut = cut.toBool();
    else if (!cut.isUndefined() && !cut.isNull()) {
        error = QStringLiteral("«cut» debe ser verdadero o falso.");
        return std::nullopt;
    }

    const QJsonValue hold = object.value(QStringLiteral("holdMs"));
    if (!hold.isUndefined() && !hold.isNull()) {
        if (!isWholeNumber(hold) || hold.toInteger() < 0 || hold.toInteger() > 60 * 1000) {
            error = QStringLiteral("«holdMs» debe ser un entero entre 0 y 60000.");
            return std::nullopt;
        }
        fault.holdMs = static_cast<int>(hold.toInteger());
    }

    const QJsonValue lockWait = object.value(QStringLiteral("lockWaitMs"));
    if (!lockWait.isUndefined() && !lockWait.isNull()) {
        // The minimum is 1 rather than 0 because 0 is the default and the check below reads it as
        // not set.
        if (!isWholeNumber(lockWait) || lockWait.toInteger() < 1 || lockWait.toInteger() > 60 * 1000) {
            error = QStringLiteral("«lockWaitMs» debe ser un entero entre 1 y 60000.");
            return std::nullopt;
        }
        fault.lockWaitMs = static_cast<int>(lockWait.toInteger());
    }

    // Path, method, body and contentType alone would leave the response unchanged, so at least one
    // of these five effects must be set; a body without a status does not count.
    if (!fault.status && fault.delayMs == 0 && !fault.cut && fault.holdMs == 0 && fault.lockWaitMs == 0) {
        error = QStringLiteral("Un fallo necesita «status», «delayMs», «cut», «holdMs» o «lockWaitMs».");
        return std::nullopt;
    }
    return fault;
}

void TestControl::record(const HttpRequest &request)
{
    // Never the token itself nor the body: only whether a bearer was sent.
    _log.append(QJsonObject{{QStringLiteral("method"), QString::fromLatin1(request.method)},
                            {QStringLiteral("path"), request.path},
                            {QStringLiteral("bearer"), !request.bearerToken().isEmpty()}});
}

std::optional<Fault> TestControl::takeFault(const QByteArray &method, const QString &path)
{
    // The first match in queue order wins, so a fault added earlier for the same path is used up
    // before a later one.
    for (qsizetype i = 0; i < _faults.size(); ++i) {
        Fault &fault = _faults[i];
        if (fault.path != path || (!fault.method.isEmpty() && fault.method != method))
            continue;
        // The copy is taken before the decrement because removeAt destroys the entry that `fault`
        // refers to; with count 2, the first call leaves remaining 1 and the second removes it.
        Fault taken = fault;
        if (--fault.remaining <= 0)
            _faults.removeAt(i);
        return taken;
    }
    return std::nullopt;
}
