#pragma once
// The server's access to its sales database. One Database object is one connection,
// used by one thread at a time. Backends: SQLite (a file path) and PostgreSQL (a
// postgresql:// URI). Each backend owns its SQL dialect (SqlDialect), so nothing above
// this layer names a backend.
#include "Error.h"
#include "FieldDef.h"
#include "Params.h"

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <memory>

class DatabaseError : public AppError {
public:
    enum class Kind { Generic, Constraint, Busy, Denied, Syntax };
    // What the database refused, in terms that do not depend on the backend: each
    // backend sets it from its own error codes, so callers never match message texts.
    enum class Cause {
        Other,
        DuplicateKey,  // a key or unique value is taken
        MissingValue,  // a required column got no value
        Busy,          // another writer holds the data; trying again later may work
        Damaged,       // the stored data is not readable as a database
        TimedOut,      // the statement ran past its time limit and was stopped
        Interrupted,   // the statement was stopped from outside (client gone, server stopping)
        Unavailable,   // the database server cannot be reached
        Denied,        // the access policy or the database's privileges refuse it
    };
    DatabaseError(const QString &message, Kind kind = Kind::Generic, Cause cause = Cause::Other)
        : AppError(message), m_kind(kind), m_cause(cause) {}
    Kind kind() const { return m_kind; }
    Cause cause() const { return m_cause; }

private:
    Kind m_kind;
    Cause m_cause;
};

// The spellings that generated statements need and that differ between backends.
class SqlDialect {
public:
    virtual ~SqlDialect() = default;
    // "name" with inner double quotes doubled; the same on every backend we have.
    static QString quoteIdentifier(const QString &name);
    // The NULL-safe equality operator with blanks around it: a NULL matches a NULL.
    virtual QString nullSafeEquals() const = 0;
    // A statement that returns no rows and describes every column of table.
    virtual QString columnProbe(const QString &table) const = 0;
    // An expression that orders a table's rows as they were inserted, for rows never
    // updated since (tests and tools; never a column of the application).
    virtual QString insertionOrder() const = 0;
};

// Column metadata of a prepared statement: name, type, declared size, required
// (NOT NULL), taken from the declared column where the column comes from a table or
// view column, otherwise from the value's type.
using ColumnInfo = FieldDef;

// What command texts of a client may do (the SQLite authorizer enforces it).
enum class AccessPolicy {
    Unrestricted,   // the server's own work: schema, operator window, apply
    Operator,       // a logged-in client: SELECT/INSERT/UPDATE/DELETE on application
                    // tables and the view; no ATTACH, DETACH, PRAGMA, DDL,
                    // extension loading, and never user1.password1
    BeforeLogin,    // only reading user1.username
};

// What a connection tells the database's rules of audited invoices and its change
// history (AuditRules.h) besides the operator and address.
enum class ChangeRule {
    Auditing,      // ischeck and shrname may be written: the audit method, for its own statement
    DeleteAudited, // an audited invoice may be deleted (on unless the server's settings say no)
    Copying,       // rows are copied as they are: no rule and no history entry
};

class Statement {
public:
    virtual ~Statement() = default;
    // Binds by marker name (":name" in the text; the name without colon here).
    // A name the statement lacks is ignored; a marker left unbound is NULL.
    virtual void bind(const ParamList &params) = 0;
    // Position (from 1) of the marker ":name" (name without colon, matched without
    // regard to case); 0 when the statement has none. For a caller that runs one
    // statement many times: look the markers up once, then bind by position.
    virtual int parameterIndex(const QString &name) const = 0;
    // Binds one marker by position as bind() binds a name, leaving the others as they
    // are; resets the statement first when it has been stepped. Throws DatabaseError.
    virtual void bindAt(int index, const QVariant &value) = 0;
    // Steps to the next row; false when done. Throws DatabaseError.
    virtual bool next() = 0;
    virtual int columnCount() const = 0;
    // A column without a declared type (an expression such as sum()) is typed by its
    // value in the first row (String when NULL or no row). Called before the first
    // next(), this may therefore fetch the first row, which next() then returns; after
    // bind() such types are worked out again.
    virtual const QList<ColumnInfo> &columns() = 0;
    virtual bool isNull(int column) const = 0;
    virtual QVariant value(int column) const = 0;
    virtual qint64 int64(int column) const = 0;
    virtual double real(int column) const = 0;
    // The text of a cell as UTF-8, valid until the next step; no copy. A NULL cell
    // gives a view whose data() is null (an empty text gives a non-null one).
    virtual QByteArrayView utf8(int column) const = 0;
    // Rows changed by the last completed INSERT/UPDATE/DELETE run through this statement.
    virtual qint64 rowsAffected() const = 0;
    virtual void reset() = 0;
};

// The largest text or blob value a statement may make or hand out, on every backend.
inline constexpr int kMaxValueBytes = 32 << 20;

// What one connection allows each statement it runs.
struct DatabaseLimits {
    // A statement that has run this long is stopped with DatabaseError (TimedOut).
    // 0: no limit; -1: the backend's own default (none on SQLite, a minute on
    // PostgreSQL, whose limit holds for the server's own statements as well).
    int statementTimeoutMs = -1;
    // Whether an audited invoice may be deleted (ChangeRule::DeleteAudited).
    bool deleteAudited = true;
    // A connection that writes saves one savepoint each in long transactions keeps
    // their undo pages in memory: spilled to a temporary file they cost two writes a
    // page, most of what a save writes. Its own sorts and temporary tables stay in
    // memory too, so only the save writers ask for it.
    bool undoInMemory = false;
};

class Database {
public:
    virtual ~Database() = default;
    // Opens (creating the schema when the file is missing or empty). Throws DatabaseError.
    static std::unique_ptr<Database> open(const QString &location, const DatabaseLimits &limits = {});

    // Exactly one statement; the access policy is checked here, so a statement keeps
    // what it was allowed when prepared. Throws DatabaseError (Syntax for a text the
    // database rejects or an empty one, Denied for what the policy forbids or a text
    // holding more than one statement).
    virtual std::unique_ptr<Statement> prepare(const QString &sql) = 0;
    // Prepares, binds, runs to completion; returns rows affected.
    virtual qint64 execute(const QString &sql, const ParamList &params = {}) = 0;

    virtual void begin() = 0; // write transaction (BEGIN IMMEDIATE on SQLite)
    virtual void commit() = 0;
    virtual void rollback() = 0;
    virtual void savepoint(const QString &name) = 0;
    virtual void release(const QString &name) = 0;
    // Undoes the work since the savepoint, which stays open until release().
    virtual void rollbackTo(const QString &name) = 0;

    virtual void setAccessPolicy(AccessPolicy policy) = 0;
    virtual AccessPolicy accessPolicy() const = 0;

    // Who the change history names for what this connection writes from now on: the
    // operator and the client's address (empty: the server itself, nobody named).
    // Call outside a transaction; it holds for every later one.
    virtual void setChangeAuthor(const QString &operatorName, const QString &address) = 0;
    // Sets one of the rules' switches (ChangeRule) for this connection's later
    // statements; all are off but DeleteAudited after open(). Call outside a
    // transaction.
    virtual void setChangeRule(ChangeRule rule, bool on) = 0;

    // Callable from any thread while the object lives: the statement running now stops
    // soon with DatabaseError (Interrupted), and so does every later statement of a
    // client (the backend's own transaction control still works, so a transaction
    // rolls back). For a connection whose client has gone or whose server stops.
    virtual void interrupt() = 0;

    virtual const SqlDialect &dialect() const = 0;

    // True while a transaction is open; false once the database itself has ended one
    // (some failures roll the whole transaction back, whatever savepoints were open).
    virtual bool inTransaction() const = 0;
    // True when the backend lets only one connection write at a time, so that writes
    // of many clients are better committed together by one connection than queued
    // one by one (SQLite); false when writers proceed side by side (PostgreSQL).
    virtual bool writersTakeTurns() const = 0;
    // True when the saves of many clients are to be written by a few connections of
    // the server and committed together, each in a savepoint of its own, rather than
    // each in a transaction of its own on its client's connection: where commits cost
    // more than the writing (a sync, the write lock handed over, a server round trip).
    virtual bool batchesSaves() const = 0;
};

// The location without any password it may hold, for messages and logs.
QString displayLocation(const QString &location);
// True when the location is a database file on this machine (not a database server's
// address): its folder is where a server writes, and one server serves it at a time.
bool isLocalFile(const QString &location);
// True when the location itself carries a password (user:password@ or password=),
// which a command line would show to everyone on the machine.
bool locationCarriesPassword(const QString &location);

// Rolls back unless committed; the usual scope guard for one request.
class Transaction {
public:
    explicit Transaction(Database &db) : m_db(db) { m_db.begin(); }
    ~Transaction() { if (!m_done) { try { m_db.rollback(); } catch (...) {} } }
    void commit() { m_db.commit(); m_done = true; }
    void rollback() { m_db.rollback(); m_done = true; }
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;

private:
    Database &m_db;
    bool m_done = false;
};
