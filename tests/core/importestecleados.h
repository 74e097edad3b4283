#pragma once

#include <QString>
#include <QTest>

// What a person may type into a money field and what it must mean. One table for the amount
// parser and for every real field that takes typed money, so no field reads money its own way.
inline void filasImportesTecleados()
{
    QTest::addColumn<QString>("tecleado");
    QTest::addColumn<bool>("valido");
    QTest::addColumn<double>("importe");
    QTest::newRow("decimal comma") << QStringLiteral("12,5") << true << 12.5;
    QTest::newRow("decimal point") << QStringLiteral("12.50") << true << 12.5;
    QTest::newRow("grouped thousands") << QStringLiteral("1.234,50") << true << 1234.5;
    QTest::newRow("empty") << QString() << false << 0.0;
    QTest::newRow("negative") << QStringLiteral("-5") << false << 0.0;
    QTest::newRow("infinity") << QStringLiteral("inf") << false << 0.0;
    QTest::newRow("not a number") << QStringLiteral("nan") << false << 0.0;
    QTest::newRow("exponent") << QStringLiteral("1e3") << false << 0.0;
    QTest::newRow("letters") << QStringLiteral("doce") << false << 0.0;
}
