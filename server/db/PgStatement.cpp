/*
 * Runs one prepared statement over libpq and hands out its rows one at a time. The constructor
 * prepares the text, bind() or bindAt() stores values, and the first next() calls start(), which
 * claims the connection, sets the role and sends. Later calls draw results through nextResult()
 * and receive(). When they run out, settle() ends the transaction start() may have opened, judging
 * by the server's command tag; its errors wait in m_settleError until next() throws them. reset()
 * drains and frees the results so the statement can run again.
 */
#include "PgStatement.h"
#include "OperatorText.h"
#include "PgConnection.h"
#include "PgTypes.h"

#include <utility>

#include <libpq-fe.h>

namespace {

// The kind of statement a command tag names: its first word ("SELECT 3", "INSERT 0 1").
QByteArray tagKind(const QByteArray &tag)
{
    const qsizetype blank = tag.indexOf(' ');
    return blank < 0 ? tag : tag.left(blank);
}

// The kinds of statement that may be committed for a client.
bool tagAllowed(AccessPolicy policy, const QByteArray &tag)
{
    // The tag is the server's account of what ran, so the decision does not depend on parsing the
    // text. An empty tag matches nothing and is refused.
    const QByteArray kind = tagKind(tag);
    if (kind == "SELECT")
        return true;
    return policy == AccessPolicy::Operator && (kind == "INSERT" || kind == "UPDATE" || kind == "DELETE");
}

bool tooLarge(const PGresult *row)
{
    // In single-row mode a result holds exactly one row, hence row 0. A value of exactly
    // kMaxValueBytes still passes.
    for (int column = 0; column < PQnfields(row); ++column)
        if (PQgetlength(row, 0, column) > kMaxValueBytes)
            return true;
    return false;
}

} // namespace

PgStatement::PgStatement(std::shared_ptr<PgConnection> connection, PgStatementText text)
    : m_connection(std::move(connection)), m_text(std::move(text)), m_policy(m_connection->policy())
{
    const PgConnection::Prepared &prepared = m_connection->prepared(m_text.sql);
    // The server's count exceeds the names when the text has numbered markers of its own: a bare
    // $1 gives 1 > 0. Letting it through would make start() read past the end of m_values.
    if (prepared.parameterCount > m_text.names.size())
        throw DatabaseError(QStringLiteral("语句中的参数请写成 :名称 的形式"), DatabaseError::Kind::Syntax);
    m_columns = prepared.columns;
    m_values.resize(m_text.names.size());
}

PgStatement::~PgStatement()
{
    // Results not yet fetched would stand in the way of the connection's next command.
    reset();
}

void PgStatement::bind(const ParamList &params)
{
    reset();
    for (qsizetype i = 0; i < m_text.names.size(); ++i) {
        // A name that params does not mention stays empty and is sent as NULL, not with its value
        // from an earlier bind.
        m_values[i].reset();
        // The last value given for a name wins, as on every backend.
        for (auto it = params.crbegin(); it != params.crend(); ++it) {
            if (it->name.compare(m_text.names[i], Qt::CaseInsensitive) == 0) {
                m_values[i] = pgParamText(it->value, it->name);
                break;
            }
        }
    }
}

// Positions count from 1, as bindAt() takes them; 0 means the statement has no such name.
int PgStatement::parameterIndex(const QString &name) const
{
    // The name as the statement spells it first: a statement of many rows has hundreds
    // of markers, and a comparison without regard to case costs far more.
    if (const qsizetype exact = m_text.names.indexOf(name); exact >= 0 && !name.isEmpty())
        return int(exact + 1);
    for (qsizetype i = 0; i < m_text.names.size(); ++i)
        if (m_text.names[i].compare(name, Qt::CaseInsensitive) == 0)
            return int(i + 1);
    return 0;
}

void PgStatement::bindAt(int index, const QVariant &value)
{
    if (index < 1 || index > m_text.names.size())
        throw DatabaseError(QStringLiteral("参数位置 %1 超出范围（语句有 %2 个参数）").arg(index).arg(m_text.names.size()));
    // Reset only after a run, so that a series of bindAt() calls builds up one set of values.
    // reset() leaves m_values alone, so parameters not bound again keep their last value.
    if (m_started || m_done)
        reset();
    m_values[index - 1] = pgParamText(value, m_text.names[index - 1]);
}

void PgStatement::start()
{
    m_connection->claim(this);
    m_connection->useRole(m_policy);
    const PgConnection::Prepared &prepared = m_connection->prepared(m_text.sql);
    m_tag.clear();
    m_failed = m_copied = m_givenUp = false;
    m_settleError.reset();
    // A confined text outside a transaction gets its own, so that settle() can still undo it after
    // seeing the tag. Inside a caller's transaction the caller commits.
    m_ownTransaction = m_connection->confinesTexts() && !m_connection->inTransaction();
    if (m_ownTransaction)
        m_connection->exec(QByteArrayLiteral("BEGIN"));
    QVarLengthArray<const char *, 32> values(prepared.parameterCount);
    QVarLengthArray<int, 32> lengths(prepared.parameterCount);
    for (int i = 0; i < prepared.parameterCount; ++i) {
        const std::optional<QByteArray> &v = m_values[i];
        // A null pointer is SQL NULL, while an empty value keeps a valid pointer and arrives as an
        // empty string. Without a format array the parameters all go as text.
        values[i] = v ? v->constData() : nullptr;
        lengths[i] = v ? int(v->size()) : 0;
    }
    pg_conn *conn = m_connection->handle();
    if (!PQsendQueryPrepared(conn, prepared.name.constData(), prepared.parameterCount, values.data(),
                             lengths.data(), nullptr, 0)) {
        const DatabaseError e = m_connection->error(nullptr);
        // The error was taken first because the ROLLBACK that settle() runs, prompted by this
        // flag, replaces the connection's last message.
        m_failed = true;
        settle();
        throw e;
    }
    // Has to come directly after the send; otherwise libpq gathers the whole result in memory
    // before handing out a row.
    PQsetSingleRowMode(conn);
    m_started = true;
    m_streaming = true;
    m_connection->setStreaming(this);
}

pg_result *PgStatement::nextResult()
{
    // Buffered results were received earlier than what is still on the link, so they go first to
    // keep the row order. The caller must PQclear what it gets.
    if (!m_buffered.empty()) {
        PGresult *r = m_buffered.front();
        m_buffered.pop_front();
        return r;
    }
    if (!m_streaming)
        return nullptr;
    return receive();
}

pg_result *PgStatement::receive()
{
    for (;;) {
        PGresult *r = PQgetResult(m_connection->handle());
        // A null result is libpq's sign that the command is over. Only now can settle() send
        // COMMIT or ROLLBACK on the same connection.
        if (!r) {
            m_streaming = false;
            m_connection->forgetStreaming(this);
            settle();
            return nullptr;
        }
        const ExecStatusType status = PQresultStatus(r);
        if (status == PGRES_COPY_OUT || status == PGRES_COPY_IN || status == PGRES_COPY_BOTH) {
            // Never a kind of ours: the copy is ended, and its closing result follows.
            m_copied = true;
            PQclear(r);
            m_connection->abandonCopy(status);
            continue;
        }
        // Single rows are not the end: the tag and the outcome come with the closing result.
        if (status != PGRES_SINGLE_TUPLE) {
            m_tag = QByteArray(PQcmdStatus(r));
            m_failed = status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK;
        }
        return r;
    }
}

void PgStatement::settle()
{
    if (!m_connection->confinesTexts())
        return;
    // Clearing the flag while reading it keeps a second call from ending the transaction twice.
    const bool ownTransaction = std::exchange(m_ownTransaction, false);
    if (PQstatus(m_connection->handle()) != CONNECTION_OK)
        return; // the transaction went with the link
    // Errors are stored, not thrown, since draining also happens in the destructor.
    try {
        if (!m_failed && (m_copied || !tagAllowed(m_policy, m_tag))) {
            // Whatever the text was, none of it stays; nor anything outside the
            // transaction that such a statement may have left in the session.
            qCWarning(lcDatabase).noquote() << "refused a client statement by its command tag" << m_tag;
            m_settleError = deniedError(m_copied ? QStringLiteral("COPY") : QString::fromLatin1(tagKind(m_tag)));
            m_connection->forgetRole();
            m_connection->discardSessionState();
        } else if (ownTransaction) {
            // COMMIT can itself fail, for instance on a deferred constraint; the error then
            // reaches the caller through next().
            m_connection->exec(m_failed || m_givenUp ? QByteArrayLiteral("ROLLBACK") : QByteArrayLiteral("COMMIT"));
        }
    } catch (const DatabaseError &e) {
        if (!m_settleError)
            m_settleError = e;
    }
}

void PgStatement::bufferRest()
{
    // Frees the link for another command while this statement is half read; next() goes on from
    // m_buffered. The statement is settled here, possibly long before its last row is asked for.
    while (m_streaming) {
        if (PGresult *r = receive())
            m_buffered.push_back(r);
    }
}

void PgStatement::discardRest()
{
    // The last receive() returns null, which PQclear accepts.
    while (m_streaming)
        PQclear(receive());
    m_connection->forgetStreaming(this);
    for (PGresult *r : m_buffered)
        PQclear(r);
    m_buffered.clear();
}

void PgStatement::clearRow()
{
    PQclear(m_row);
    m_row = nullptr;
}

bool PgStatement::next()
{
    clearRow();
    if (m_done)
        return false; // asking again would run the statement a second time
    if (!m_started)
        start();
    PGresult *r = nextResult();
    if (r && PQresultStatus(r) == PGRES_SINGLE_TUPLE) {
        if (!tooLarge(r)) {
            m_row = r;
            return true;
        }
        PQclear(r);
        // m_givenUp must be set before draining, because draining ends in settle(), which then
        // rolls back its own transaction instead of committing.
        m_done = m_givenUp = true;
        discardRest();
        throw valueTooLargeError();
    }
    m_done = true;
    if (!r) {
        if (m_settleError)
            throw *m_settleError;
        // The link went down before an answer.
        throw m_connection->error(nullptr);
    }
    const ExecStatusType status = PQresultStatus(r);
    if (status == PGRES_TUPLES_OK || status == PGRES_COMMAND_OK) {
        // Single-row mode closes with an empty PGRES_TUPLES_OK, which counts as 0 rows affected.
        // An UPDATE of three rows closes with PGRES_COMMAND_OK and "3".
        m_rowsAffected = status == PGRES_COMMAND_OK ? QByteArray(PQcmdTuples(r)).toLongLong() : 0;
        PQclear(r);
        // Draining runs settle(), so m_settleError can be tested only afterwards. A failed COMMIT
        // thus throws instead of looking like a normal end.
        discardRest();
        if (m_settleError)
            throw *m_settleError;
        return false;
    }
    // A COPY from the client was ended by us, which the server reports as cancelled.
    const DatabaseError e = m_copied ? deniedError(QStringLiteral("COPY")) : m_connection->error(r);
    // The error is complete by now: it reads r, and the drain may run a ROLLBACK that changes the
    // connection's message.
    PQclear(r);
    discardRest();
    // A failed statement inside a transaction may have undone a role switch with it.
    m_connection->forgetRole();
    throw e;
}

int PgStatement::columnCount() const
{
    return int(m_columns.size());
}

const QList<ColumnInfo> &PgStatement::columns()
{
    return m_columns;
}

bool PgStatement::isNull(int column) const
{
    // Also true when no row is current, so the readers below return their blank values before the
    // first next() and after the end.
    return !m_row || PQgetisnull(m_row, 0, column);
}

QVariant PgStatement::value(int column) const
{
    if (isNull(column))
        return {};
    return pgCellValue(PQgetvalue(m_row, 0, column), PQgetlength(m_row, 0, column), PQftype(m_row, column),
                       m_columns.at(column).type);
}

qint64 PgStatement::int64(int column) const
{
    if (isNull(column))
        return 0;
    const QByteArrayView text(PQgetvalue(m_row, 0, column), PQgetlength(m_row, 0, column));
    // Booleans arrive as "t" or "f" and become 1 or 0. Other text that is no whole number, such as
    // "12.5", gives 0.
    if (text == "t" || text == "f")
        return text == "t" ? 1 : 0;
    return text.toLongLong();
}

double PgStatement::real(int column) const
{
    if (isNull(column))
        return 0.0;
    return QByteArrayView(PQgetvalue(m_row, 0, column), PQgetlength(m_row, 0, column)).toDouble();
}

QByteArrayView PgStatement::utf8(int column) const
{
    if (isNull(column))
        return {};
    // The view points into m_row and is valid only until the next next(), reset(), bind() or
    // destruction.
    return QByteArrayView(PQgetvalue(m_row, 0, column), PQgetlength(m_row, 0, column));
}

qint64 PgStatement::rowsAffected() const
{
    return m_rowsAffected;
}

void PgStatement::reset()
{
    clearRow();
    // Draining does not cancel: a statement abandoned after a few rows runs to its end, and its
    // own transaction is committed if it succeeded and its tag is allowed.
    discardRest();
    m_started = false;
    m_done = false;
    m_rowsAffected = 0;
}
