#pragma once

#include "services/avisosenvivo.h"
#include "services/localstore.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>

// Takes the rounds of the outbox to the back office once it answers again, in the order they were
// taken (so in order on each table), each with its own idempotency key and the time it was taken:
// a round the back office already took before its answer was lost is not added again. Of each
// round only the lines whose printer has not printed are printed (through RoundFlow's send of what
// a table has unsent); the others are marked sent. A round the back office refuses goes to the
// rounds not accepted with the reason, never away.
//
// While the back office is away the first waiting round is tried again after 1 s, doubling to
// 30 s, and at once when the live notices' stream opens again.
class OutboxSender : public QObject
{
    Q_OBJECT
public:
    using FabricaTemporizador = std::function<std::unique_ptr<TemporizadorReintento>()>;

    static constexpr std::chrono::milliseconds kFirstProbe{1000};
    static constexpr std::chrono::milliseconds kMaxProbe{30000};

    // `timer` makes the probe timer; a QTimer when not given. `store` outlives the sender.
    OutboxSender(LocalStore &store, QString business, FabricaTemporizador timer = {},
                 QObject *parent = nullptr);
    ~OutboxSender() override;

    // Sends what waits now, and goes on probing while the back office is away.
    void start();
    // No more passes or probes; a round under way finishes.
    void stop();
    // The back office answers again (the live stream opened): what waits goes at once.
    void backOfficeAnswered();
    // Calls backOfficeAnswered() whenever `notices` opens its stream.
    void follow(AvisosEnVivo &notices);

    // The wait before the next probe.
    std::chrono::milliseconds nextProbe() const { return _delay; }
    bool sending() const { return _sending; }

signals:
    // A pass over the outbox ended: the rounds still waiting, and whether it stopped because the
    // back office was away.
    void passEnded(int waiting, bool away);
    // The back office refused a round on replay; it is now among the rounds not accepted.
    void roundRefused(qint64 roundId, const QString &reason);

private:
    enum class Outcome { Sent, Refused, Away };

    QCoro::Task<void> _pass();
    QCoro::Task<Outcome> _send(OutboxRound round);
    void _probeLater();

    LocalStore &_store;
    QString _business;
    std::unique_ptr<TemporizadorReintento> _timer;
    std::chrono::milliseconds _delay = kFirstProbe;
    bool _running = false;
    bool _sending = false;
    // Asked for again while a pass ran.
    bool _again = false;
};
