#pragma once

#include "models/appuser.h"
#include "models/cashsession.h"
#include "models/comandalayout.h"
#include "models/printerconfig.h"
#include "models/ticketprintdetail.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

// The text documents the till prints, as finished ESC/POS bytes. Each throws
// PrintEncodingError, before anything is sent, when a text cannot be printed.
namespace PrintDocuments {

// Money on paper: "1.234,50 EUR".
QString money(double amount);

// Kitchen ticket ("COMANDA") of `lines`, shaped by `layout`, stamped with `moment`.
QByteArray comanda(PaperWidth paper, const QList<TicketPrintDetail> &lines, const QString &zona,
                   const QString &referencia, const std::optional<QString> &aviso,
                   const ComandaLayout &layout, const QDateTime &moment);

// Pre-bill of a table that stays open; `total` is printed as given.
QByteArray preCuenta(PaperWidth paper, const QList<PreCuentaLine> &lines, const QString &mesa,
                     const AppUser &user, double total, const QDateTime &moment);

// Closing report of a cash session, with its dates on the wall clock they were read with.
QByteArray cashSessionClosing(PaperWidth paper, const AppUser &user, const CashSession &session);

} // namespace PrintDocuments
