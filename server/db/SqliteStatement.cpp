#include "SqliteStatement.h"
#include "OperatorText.h"
#include "StatementKinds.h"
#include "SqliteConnection.h"
#include "SqliteTypes.h"
#include "StatementText.h"

#include <sqlite3.h>

SqliteStatement::SqliteStatement(std::shared_ptr<SqliteConnection> connection, const QString &sql)
    : m_connection(std::move(connection))
{
    sqlite3 *db = m_connection->handle();
    const QByteArray text = sql.toUtf8();
    // A text of blanks and comments only is left to SQLite, which finds no statement.
    if (hasFurtherStatement(text.constData())) {
        if (const std::optional<QString> denial = statementDenial(m_connection->policy(), leadingKeyword(text.constData())))
            throw deniedError(*denial);
    }
    const char *tail = nullptr;
    m_connection->clearDenial();
    const int rc = sqlite3_prepare_v2(db, text.constData(), int(text.size()), &m_stmt, &tail);
    if (rc != SQLITE_OK)
        throw m_connection->error(rc, SqlitePhase::Prepare);
    if (!m_stmt)
        throw DatabaseError(QStringLiteral("语句为空"), DatabaseError::Kind::Syntax);
    if (hasFurtherStatement(tail)) {
        sqlite3_finalize(m_stmt);
        m_stmt = nullptr;
        throw furtherStatementError();
    }
    const QByteArray keyword = leadingKeyword(text.constData());
    m_changesRows = !sqlite3_stmt_readonly(m_stmt)
                    && (keyword == "INSERT" || keyword == "UPDATE" || keyword == "DELETE" || keyword == "REPLACE"
                        || keyword == "WITH");
    m_commits = keyword == "COMMIT" || keyword == "END";
    const int count = sqlite3_bind_parameter_count(m_stmt);
    m_parameterNames.reserve(count);
    for (int i = 1; i <= count; ++i) {
        const char *name = sqlite3_bind_parameter_name(m_stmt, i);
        // Nameless "?" markers can never be bound by name; keep the index aligned.
        m_parameterNames.append(name && *name ? QString::fromUtf8(name + 1) : QString());
    }
}

SqliteStatement::~SqliteStatement()
{
    try {
        finishOwnTransaction();
    } catch (const DatabaseError &) {
        // Nobody is left to tell; the rows went back with the transaction.
    }
    sqlite3_finalize(m_stmt);
}

void SqliteStatement::finishOwnTransaction()
{
    if (!m_ownTransaction)
        return;
    m_ownTransaction = false;
    sqlite3_reset(m_stmt);
    try {
        m_connection->commitWrite();
    } catch (...) {
        m_connection->rollbackWrite();
        throw;
    }
}

void SqliteStatement::bind(const ParamList &params)
{
    reset();
    // Types read from a row belong to the values bound then.
    if (m_typedFromRow)
        m_described = false;
    sqlite3_clear_bindings(m_stmt);
    for (int i = 0; i < m_parameterNames.size(); ++i) {
        const QString &marker = m_parameterNames.at(i);
        if (marker.isEmpty())
            continue;
        // Names match without regard to case, as the client's marker parser does;
        // the last value given for a name wins.
        for (auto it = params.crbegin(); it != params.crend(); ++it) {
            if (it->name.compare(marker, Qt::CaseInsensitive) == 0) {
                const int rc = bindValue(m_stmt, i + 1, it->value, it->name);
                if (rc != SQLITE_OK)
                    throw m_connection->error(rc, SqlitePhase::Run,
                                              QStringLiteral("参数 %1").arg(it->name));
                break;
            }
        }
    }
}

int SqliteStatement::parameterIndex(const QString &name) const
{
    // The name as the statement spells it first: a statement of many rows has hundreds
    // of markers, and a comparison without regard to case costs far more.
    if (const qsizetype exact = m_parameterNames.indexOf(name); exact >= 0 && !name.isEmpty())
        return int(exact + 1);
    for (int i = 0; i < m_parameterNames.size(); ++i) {
        if (!m_parameterNames.at(i).isEmpty() && m_parameterNames.at(i).compare(name, Qt::CaseInsensitive) == 0)
            return i + 1;
    }
    return 0;
}

void SqliteStatement::bindAt(int index, const QVariant &value)
{
    if (index < 1 || index > m_parameterNames.size())
        throw DatabaseError(QStringLiteral("参数位置 %1 超出范围（语句有 %2 个参数）").arg(index).arg(m_parameterNames.size()));
    if (m_started || m_done)
        reset();
    if (m_typedFromRow)
        m_described = false;
    const QString &name = m_parameterNames.at(index - 1);
    const int rc = bindValue(m_stmt, index, value, name);
    if (rc != SQLITE_OK)
        throw m_connection->error(rc, SqlitePhase::Run, QStringLiteral("参数 %1").arg(name));
}

int SqliteStatement::step()
{
    // A change outside a transaction gets one of its own, so that the history entries
    // of its rows are sealed into it before it commits.
    if (m_changesRows && !m_steppedSinceReset && m_connection->writesNeedOwnTransaction()) {
        m_connection->beginWrite();
        m_ownTransaction = true;
    }
    if (!m_steppedSinceReset)
        m_parkedBefore = m_connection->parkedRows();
    m_steppedSinceReset = true;
    if (m_commits)
        m_connection->sealHistory(); // COMMIT as text: the entries go in first
    m_connection->clearDenial();
    m_connection->beginStep(m_ran);
    const int rc = sqlite3_step(m_stmt);
    m_ran += m_connection->endStep();
    if (rc == SQLITE_ROW)
        return rc;
    if (rc == SQLITE_DONE)
        m_lastChanges = sqlite3_changes64(m_connection->handle());
    if (m_ownTransaction) {
        if (rc == SQLITE_DONE) {
            finishOwnTransaction();
            return rc;
        }
        m_ownTransaction = false;
        const DatabaseError e = m_connection->error(rc, SqlitePhase::Run);
        sqlite3_reset(m_stmt);
        m_done = true;
        m_connection->rollbackWrite();
        throw e;
    }
    // The statement may have ended the transaction begin() opened (COMMIT as text, or
    // SQLite rolling back after an error); the write gate goes with it.
    m_connection->releaseWriteGateIfIdle();
    if (rc == SQLITE_DONE) {
        // A statement that committed (alone, or COMMIT as text) is stored once synced.
        m_connection->syncCommitted();
        return rc;
    }
    const DatabaseError e = m_connection->error(rc, SqlitePhase::Run);
    sqlite3_reset(m_stmt);
    m_done = true;
    // SQLite took the statement's rows back; their history goes with them.
    m_connection->dropParkedAfter(m_parkedBefore);
    throw e;
}

bool SqliteStatement::next()
{
    if (m_pendingRow) {
        m_pendingRow = false;
        return true;
    }
    if (m_done)
        return false; // stepping again would run the statement a second time
    m_started = true;
    if (step() == SQLITE_ROW) {
        if (!m_described)
            describeColumns();
        return true;
    }
    m_done = true;
    m_rowsAffected = sqlite3_stmt_readonly(m_stmt) ? 0 : m_lastChanges;
    if (!m_described)
        describeColumns();
    return false;
}

int SqliteStatement::columnCount() const
{
    return sqlite3_column_count(m_stmt);
}

const QList<ColumnInfo> &SqliteStatement::columns()
{
    if (m_described)
        return m_columns;
    // Expression columns take their type from the first row: fetch it now and hand it
    // out with the next call of next().
    bool needsRow = false;
    for (int i = 0; i < columnCount(); ++i)
        needsRow = needsRow || !sqlite3_column_decltype(m_stmt, i);
    if (needsRow && !m_started) {
        m_started = true;
        if (step() == SQLITE_ROW) {
            m_pendingRow = true;
        } else {
            m_done = true;
            m_rowsAffected = 0;
        }
    }
    describeColumns();
    return m_columns;
}

void SqliteStatement::describeColumns()
{
    sqlite3 *db = m_connection->handle();
    const bool hasRow = m_started && !m_done;
    const int count = columnCount();
    m_columns.clear();
    m_columns.reserve(count);
    m_typedFromRow = false;
    for (int i = 0; i < count; ++i) {
        ColumnInfo info;
        info.name = QString::fromUtf8(sqlite3_column_name(m_stmt, i));
        if (const char *declaration = sqlite3_column_decltype(m_stmt, i)) {
            const DeclaredType declared = typeFromDeclaration(declaration);
            info.type = declared.type;
            info.size = declared.type == FieldType::String ? declared.size : 0;
        } else {
            info.type = hasRow ? typeFromStorageClass(sqlite3_column_type(m_stmt, i)) : FieldType::String;
            m_typedFromRow = true;
        }
        const char *table = sqlite3_column_table_name(m_stmt, i);
        const char *origin = sqlite3_column_origin_name(m_stmt, i);
        if (table && origin) {
            int notNull = 0;
            SqliteConnection::InternalScope internal(*m_connection);
            if (sqlite3_table_column_metadata(db, sqlite3_column_database_name(m_stmt, i), table, origin,
                                              nullptr, nullptr, &notNull, nullptr, nullptr)
                == SQLITE_OK)
                info.required = notNull != 0;
        }
        m_columns.append(info);
    }
    m_described = true;
}

bool SqliteStatement::isNull(int column) const
{
    return sqlite3_column_type(m_stmt, column) == SQLITE_NULL;
}

QVariant SqliteStatement::value(int column) const
{
    const FieldType type = column < m_columns.size() ? m_columns.at(column).type : FieldType::String;
    return cellValue(m_stmt, column, type);
}

qint64 SqliteStatement::int64(int column) const
{
    return sqlite3_column_int64(m_stmt, column);
}

double SqliteStatement::real(int column) const
{
    return sqlite3_column_double(m_stmt, column);
}

QByteArrayView SqliteStatement::utf8(int column) const
{
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, column));
    return QByteArrayView(text, sqlite3_column_bytes(m_stmt, column));
}

qint64 SqliteStatement::rowsAffected() const
{
    return m_rowsAffected;
}

void SqliteStatement::reset()
{
    finishOwnTransaction();
    m_steppedSinceReset = false;
    sqlite3_reset(m_stmt);
    m_ran = std::chrono::nanoseconds::zero();
    m_pendingRow = false;
    m_started = false;
    m_done = false;
    m_rowsAffected = 0;
}
