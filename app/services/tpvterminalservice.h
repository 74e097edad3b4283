#pragma once

#include "models/thermalprinter.h"
#include "models/tpvterminal.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>

#include <optional>

// The till terminals of the business and the one this device charges on. One instance
// for the whole run; screens learn of changes through its two observable values, the
// current terminal id and the terminal list. The current id is remembered on the device
// (QSettings, "tpvTerminalId") and read from there once per run. Requests go through the
// shared client of the moment (tests may replace it).
class TpvTerminalService : public QObject
{
    Q_OBJECT

public:
    static inline const QString kSettingsKey = QStringLiteral("tpvTerminalId");
    static inline const QString kListFailed = QStringLiteral("No se pudieron cargar los TPV.");

    static TpvTerminalService &instance();
    // Replaces the shared instance by a fresh one (nothing read from the device yet, no
    // terminals). References to the old instance must not be used afterwards.
    static void resetForTests();

    // Observable values.
    std::optional<qint64> currentTerminalId() const { return _currentId; }
    const QList<TpvTerminal> &terminals() const { return _terminals; }

    // Derived values, computed on every read.
    QList<TpvTerminal> activeTerminals() const;
    bool hasMultiple() const;
    // The terminal of the list (inactive ones included) with the current id; none before the
    // first list() or when the list lacks it.
    std::optional<TpvTerminal> currentTerminal() const;
    bool tpvTieneImpresoras() const;

    // Printers this terminal may use, in the given order: all of them when there is no
    // current terminal or it lists none, else those it lists.
    QList<ThermalPrinter> impresorasDelTpv(const QList<ThermalPrinter> &printers) const;
    // The printer to use without asking: the only one this terminal may use; otherwise,
    // when the terminal lists no printers, the first default one; otherwise none.
    std::optional<ThermalPrinter> impresoraUnica(const QList<ThermalPrinter> &printers) const;

    // GET /api/tpv/terminals: replaces the list (inactive terminals included) and returns it.
    QCoro::Task<QList<TpvTerminal>> list();
    // The current terminal id once the stored choice has been read.
    QCoro::Task<std::optional<qint64>> terminalIdForRequests();
    // Sets the current id at once and stores it on the device (none removes the key).
    // Errors of the store are ignored.
    QCoro::Task<void> setCurrentTerminal(std::optional<qint64> id);
    // Makes sure this device has a valid terminal: the only active one, else the active one
    // already chosen; otherwise the choice is cleared and none returned. A list() failure is
    // passed on and changes nothing.
    QCoro::Task<std::optional<TpvTerminal>> ensureTerminal();
    // POST /api/tpv/terminals when `id` is none, PUT /api/tpv/terminals/{id} otherwise.
    QCoro::Task<TpvTerminal> save(std::optional<qint64> id, QString name, QList<qint64> printerIds,
                                  std::optional<qint64> sortOrder, std::optional<qint64> ticketSeriesId);
    // POST /api/tpv/terminals/{id}/deactivate. The back office refuses (409) while the
    // terminal's cash is open; the message is the back office's.
    QCoro::Task<void> deactivate(qint64 id);
    // Why `terminal` cannot be deactivated as known here (its cash is open), before asking.
    static std::optional<QString> deactivationRefusal(const TpvTerminal &terminal);

    // Body of save(): name, ticketSeriesId (null allowed), printerIds, and sortOrder only
    // when given.
    static QByteArray saveBody(const QString &name, const QList<qint64> &printerIds,
                               std::optional<qint64> sortOrder, std::optional<qint64> ticketSeriesId);

signals:
    void currentTerminalIdChanged();
    void terminalsChanged();

private:
    TpvTerminalService() = default;

    void _setCurrentId(std::optional<qint64> id);
    void _loadFromPrefs();

    std::optional<qint64> _currentId;
    QList<TpvTerminal> _terminals;
    bool _loadedFromPrefs = false;
};
