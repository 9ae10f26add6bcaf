#pragma once
// Writes a change log back to the database in one transaction (docs/protocol.md,
// applyUpdates). Each change runs in a savepoint of its own; a change that hits no row
// or that the database refuses fails alone, a change that would hit several rows fails
// the whole request. Not thread-safe; uses the caller's connection.
// The statements an engine compiles for a table and a set of fields are kept for the
// engine's life: an engine that lives long (one connection saving for many clients)
// compiles each shape of change log once.
#include "Database.h"
#include "Delta.h"

#include <QString>
#include <functional>
#include <memory>

struct ApplyTarget {
    QString provider;        // for messages
    QString table;           // where root changes go
    // Where line changes nested under a header go: the field of the change log that
    // names them, their table and the column that links a line to its header. No
    // table: the provider takes no line changes.
    struct Lines {
        QString field;
        QString table;
        QString linkColumn;
    } lines;
    // Deleting a header, or changing its link column, carries over to its lines.
    bool cascadeDeletes = false;
    bool cascadeUpdates = false;
    // Who the change history names when another connection writes the save for the
    // client (SaveBatcher); a client's own connection knows already.
    QString operatorName;
    QString clientAddress;

    bool acceptsLines() const { return !lines.table.isEmpty(); }
};

class ApplyEngine {
public:
    explicit ApplyEngine(Database &db);
    ~ApplyEngine();

    // Commits when the failures do not exceed maxErrors or maxErrors is negative (-1:
    // no limit); otherwise rolls back and answers committed = false. Throws AppError,
    // storing nothing, for a field the table lacks, values that do not match the fields,
    // line changes the provider does not take, or a change that would hit more than one
    // row. The transaction is the request's own: no savepoint unless a change fails.
    // beforeEnd, when given, runs just before the transaction ends; what it throws
    // takes the whole request back.
    ApplyResult apply(const ApplyTarget &target, const Delta &delta, int maxErrors,
                      const std::function<void()> &beforeEnd = {});

    // The same inside a transaction the caller holds and ends: what the change log
    // wrote stays in the transaction when the answer says committed, and is undone
    // otherwise, also when this throws (unless the database has already ended the
    // whole transaction, which inTransaction() then tells).
    ApplyResult applyWithin(const ApplyTarget &target, const Delta &delta, int maxErrors);

private:
    struct Shapes;
    Database &m_db;
    std::unique_ptr<Shapes> m_shapes;
};
