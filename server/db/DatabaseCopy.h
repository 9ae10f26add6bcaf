#pragma once
// Moves the whole sales database from one backend to another (an SQLite file into an
// empty PostgreSQL database, and back): every table, in one transaction on the
// target, with each table's row count and checksum compared before committing.
// Operators' password hashes move as they are.
#include "Database.h"

#include <QList>
#include <QString>

struct TableCopy {
    QString table;
    qint64 sourceRows = 0;
    qint64 targetRows = 0;
    QByteArray sourceChecksum; // hex; equal when the tables hold the same rows
    QByteArray targetChecksum;
};

// The tables that make up the database, in the order they are copied.
const QStringList &copiedTables();

// An order-independent checksum of a table's rows, by value: text as text, numbers as
// their shortest exact decimal form, booleans as true/false, NULL apart from "".
// Backends that store the same values give the same checksum.
TableCopy tableChecksum(Database &db, const QString &table);

// Copies source into target. Throws AppError, storing nothing, when the target holds
// any row already, or when a count or checksum differs after copying.
QList<TableCopy> copyDatabase(Database &source, Database &target);
