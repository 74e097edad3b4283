#pragma once

#include <QList>
#include <QStringList>

// One step of the schema. Steps are applied in order, each in its own transaction,
// and recorded in schema_version; an applied step is never edited, a change is a new step.
struct Migration
{
    int version;
    QStringList statements;
};

const QList<Migration> &schemaMigrations();
