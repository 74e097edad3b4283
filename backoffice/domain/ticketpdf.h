#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

// What a customer receipt shows, gathered by the ticket routes.
struct TicketPrintout
{
    struct Line
    {
        qint64 quantity = 0;
        QString description;
        double total = 0;
    };
    struct Tax
    {
        double rate = 0;
        double base = 0;
        double amount = 0;
    };

    QString businessName;
    QStringList businessDetails;
    QString code;
    QDateTime issuedAt;
    QString tableName;
    QString terminalName;
    QString servedBy;
    QList<Line> lines;
    QList<Tax> taxes;
    double total = 0;
    QString paymentMethod;
};

// One page 80 mm wide, as tall as the receipt needs, drawn with QPdfWriter: the till
// rasterises it for its thermal printer. Needs a QGuiApplication (fonts).
QByteArray renderTicketPdf(const TicketPrintout &ticket);
