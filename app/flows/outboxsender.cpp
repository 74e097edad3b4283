/*
 * Replays the rounds waiting in the local outbox to the back office, one pass at a time, and
 * decides for each one whether it was sent, refused or the back office was away. start() and
 * backOfficeAnswered() run _pass(), which reads the business's pending rounds in order and awaits
 * _send() for each. An Away outcome ends the pass, and _probeLater() arms the timer with a delay
 * that doubles up to kMaxProbe. _sending and _again keep a single pass running; a request made
 * during a pass makes that pass read the outbox once more when it ends.
 */
#include "flows/outboxsender.h"

#include "core/errors.h"
#include "flows/roundflow.h"
#include "services/authhttpclient.h"
#include "services/tpvopenorderservice.h"

#include <QDebug>
#include <QPointer>
#include <QTimer>

#include <algorithm>

namespace {

// The default retry timer is a single-shot QTimer, and each programar() replaces the action
// scheduled before it.
class ProbeTimer : public TemporizadorReintento
{
public:
    ProbeTimer() { _timer.setSingleShot(true); }

    void programar(std::chrono::milliseconds espera, std::function<void()> accion) override
    {
        // The earlier timeout connection is dropped first; without this, a reprogrammed timer
        // would run every action ever scheduled on it.
        QObject::disconnect(&_timer, &QTimer::timeout, nullptr, nullptr);
        QObject::connect(&_timer, &QTimer::timeout, &_timer, std::move(accion));
        _timer.start(espera);
    }
    void cancelar() override { _timer.stop(); }

private:
    QTimer _timer;
};

} // namespace

// An empty factory falls back to ProbeTimer, so a caller can pass a factory for a timer it drives
// by hand.
OutboxSender::OutboxSender(LocalStore &store, QString business, FabricaTemporizador timer, QObject *parent)
    : QObject(parent), _store(store), _business(std::move(business)),
      _timer(timer ? timer() : std::make_unique<ProbeTimer>())
{
}

OutboxSender::~OutboxSender() = default;

void OutboxSender::start()
{
    _running = true;
    _pass();
}

void OutboxSender::stop()
{
    _running = false;
    _timer->cancelar();
}

// This does nothing once stopped. Otherwise the pending probe is cancelled and the backoff starts
// over at kFirstProbe before a pass runs at once.
void OutboxSender::backOfficeAnswered()
{
    if (!_running)
        return;
    _timer->cancelar();
    _delay = kFirstProbe;
    _pass();
}

void OutboxSender::follow(AvisosEnVivo &notices)
{
    connect(&notices, &AvisosEnVivo::canalAbierto, this, &OutboxSender::backOfficeAnswered);
}

// This wait uses the current delay, and the next one is doubled up to the cap: 1 s, 2 s, 4 s, 8 s,
// 16 s, then 30 s every time after.
void OutboxSender::_probeLater()
{
    const std::chrono::milliseconds wait = _delay;
    _delay = std::min(_delay * 2, kMaxProbe);
    _timer->programar(wait, [this] { _pass(); });
}

QCoro::Task<void> OutboxSender::_pass()
{
    if (_sending) {
        _again = true;
        co_return;
    }
    // If the sender is deleted while a send is awaited, the task returns without touching any
    // member, so no flag is reset and no signal is emitted.
    QPointer<OutboxSender> self(this);
    _sending = true;
    bool away = false;
    int waiting = 0;
    do {
        _again = false;
        away = false;
        QList<OutboxRound> rounds;
        try {
            rounds = _store.pending(_business);
        } catch (const std::exception &error) {
            // Messages may carry the server's text with line breaks: one event, one log line.
            qWarning().noquote() << QStringLiteral("[COLA] No se puede leer la cola: ") +
                                        displayMessage(error).simplified();
            // A failed read ends the pass with away false, so the delay resets and no probe is
            // armed.
            break;
        }
        // waiting starts at the number of rounds read and drops by one for each Sent or Refused
        // round. For example, 5 rounds read, 2 sent and the third Away gives 3.
        waiting = static_cast<int>(rounds.size());
        for (const OutboxRound &round : std::as_const(rounds)) {
            if (!_running)
                break;
            const Outcome outcome = co_await _send(round);
            if (!self)
                co_return;
            // The first Away stops the pass, so later rounds never overtake an earlier one on the
            // same table.
            if (outcome == Outcome::Away) {
                away = true;
                break;
            }
            --waiting;
        }
    } while (_again && !away && _running);
    _sending = false;
    // Away after stop() arms no probe and keeps the current delay.
    if (away && _running)
        _probeLater();
    else if (!away)
        _delay = kFirstProbe;
    emit passEnded(waiting, away);
}

// The round is replayed with its stored key and taking time. A ServiceError other than an expired
// session means refused, and the round is moved aside. Any other exception means Away, and the
// round stays queued.
QCoro::Task<OutboxSender::Outcome> OutboxSender::_send(OutboxRound round)
{
    QPointer<OutboxSender> self(this);
    TpvOpenOrder answer;
    try {
        answer = co_await TpvOpenOrderService().replayRound(round.tableId, round.lines, round.idempotencyKey,
                                                            round.takenAt);
    } catch (const ServiceError &error) {
        // An expired session is no answer about the round: it waits for the next log-in.
        if (displayMessage(error) == AuthHttpClient::kSessionExpired)
            co_return Outcome::Away;
        if (!self)
            co_return Outcome::Away;
        // If the refusal cannot be stored, the result is Away, so the round stays in the outbox
        // and is replayed on a later pass.
        try {
            _store.markRefused(round.id, displayMessage(error));
        } catch (const std::exception &stored) {
            qWarning().noquote() << QStringLiteral("[COLA] No se pudo apartar la ronda rechazada: ") +
                                        displayMessage(stored).simplified();
            co_return Outcome::Away;
        }
        qInfo().noquote() << QStringLiteral("[COLA] Ronda no aceptada en la mesa %1").arg(round.tableId);
        emit roundRefused(round.id, displayMessage(error));
        co_return Outcome::Refused;
    } catch (const std::exception &error) {
        // Away, or an answer that could not be read: the round goes again with its key.
        qInfo().noquote() << QStringLiteral("[COLA] Servidor sin respuesta: ") +
                                 displayMessage(error).simplified();
        co_return Outcome::Away;
    }

    // The answer is the order just after the round (a repeated key gives that same answer), so
    // the round's lines are its last round's, in the order they were sent.
    qint64 last = 0;
    // The highest round number marks the round this replay added. For example, lines in rounds 1,
    // 1, 2 and 2 give last = 2 and the two round-2 lines.
    for (const TpvOpenOrderLine &line : std::as_const(answer.lines))
        last = std::max(last, line.roundNumber);
    QList<TpvOpenOrderLine> added;
    for (const TpvOpenOrderLine &line : std::as_const(answer.lines)) {
        if (line.roundNumber == last)
            added.append(line);
    }
    // Sorting by id lines the added lines up with round.linePrinters, index for index.
    std::sort(added.begin(), added.end(),
              [](const TpvOpenOrderLine &a, const TpvOpenOrderLine &b) { return a.id < b.id; });
    QList<qint64> printed;
    bool unprinted = false;
    // A line with no printer entry, or whose printer already printed, is only marked sent. For
    // example, with linePrinters [3, none] and printed {3: true}, both lines are marked. With {3:
    // false}, the first is left to print.
    for (qsizetype i = 0; i < added.size(); ++i) {
        const std::optional<qint64> printer = round.linePrinters.value(i);
        if (!printer || round.printed.value(*printer))
            printed.append(added.at(i).id);
        else
            unprinted = true;
    }
    // If marking fails, the round stays queued. The next replay reuses the key, adds nothing, and
    // marks again.
    try {
        if (!printed.isEmpty())
            co_await TpvOpenOrderService().sendToKitchen(round.tableId, printed);
    } catch (const std::exception &error) {
        // Kept: the next pass sends the round again with its key, which adds nothing, and marks again.
        qInfo().noquote() << QStringLiteral("[COLA] No se pudieron marcar las líneas impresas: ") +
                                 displayMessage(error).simplified();
        co_return Outcome::Away;
    }
    if (!self)
        co_return Outcome::Away;
    try {
        // The round leaves the outbox only after the back office holds it and its printed lines
        // are marked.
        _store.remove(round.id);
    } catch (const std::exception &error) {
        qWarning().noquote() << QStringLiteral("[COLA] No se pudo quitar de la cola una ronda enviada: ") +
                                    displayMessage(error).simplified();
        co_return Outcome::Away;
    }
    // What a printer did not print goes as any unsent line of the table does.
    if (unprinted)
        co_await std::make_shared<RoundFlow>()->sendUnsent(round.tableId, round.tableName);
    co_return Outcome::Sent;
}
