#pragma once
// Writes a change log back to the database in one transaction (docs/protocol.md,
// applyUpdates). Each change runs in a savepoint of its own; a change that hits no row
// or that the database refuses fails alone, a change that would hit several rows fails
// the whole request. Not thread-safe; uses the caller's connection.
#include "Database.h"
#include "Delta.h"

#include <QString>

struct ApplyTarget {
    QString provider;        // for messages
    QString table;           // where root changes go
    bool acceptsLines = false;  // line changes nested under headers go to xsdzb
    // Only for a provider that nests lines, writing to xsdtb: deleting a header, or
    // changing its xsdid, carries over to its lines.
    bool cascadeDeletes = false;
    bool cascadeUpdates = false;
};

class ApplyEngine {
public:
    explicit ApplyEngine(Database &db) : m_db(db) {}

    // Commits when the failures do not exceed maxErrors or maxErrors is negative (-1:
    // no limit); otherwise rolls back and answers committed = false. Throws AppError,
    // storing nothing, for a field the table lacks, values that do not match the fields,
    // line changes the provider does not take, or a change that would hit more than one
    // row.
    ApplyResult apply(const ApplyTarget &target, const Delta &delta, int maxErrors);

private:
    Database &m_db;
};
