#include "PgStatement.h"
#include "PgConnection.h"
#include "PgTypes.h"
#include "StatementText.h"

#include <libpq-fe.h>

namespace {

// The kinds of statement a policy runs at all, by the first keyword. What they may
// touch is then up to the role the policy runs under.
std::optional<QString> statementDenial(AccessPolicy policy, const QByteArray &keyword)
{
    static const QByteArrayList operatorKinds = {"SELECT", "WITH", "VALUES", "TABLE", "INSERT", "UPDATE", "DELETE"};
    switch (policy) {
    case AccessPolicy::Unrestricted:
        return std::nullopt;
    case AccessPolicy::Operator:
        if (operatorKinds.contains(keyword))
            return std::nullopt;
        break;
    case AccessPolicy::BeforeLogin:
        if (keyword == "SELECT")
            return std::nullopt;
        break;
    }
    return QString::fromLatin1(keyword.isEmpty() ? QByteArrayLiteral("?") : keyword);
}

// Before login a client reads the operator names and nothing else. The role allows
// no other table column; this keeps out functions and the system catalogues too,
// which every role may otherwise use.
std::optional<QString> beforeLoginDenial(const QStringList &words)
{
    static const QStringList allowed = {"select", "distinct", "username", "from", "user1", "where", "order",
                                        "by", "asc", "desc", "and", "or", "not", "like", "is", "null",
                                        "limit", "offset", "as", "in", "between", "true", "false"};
    for (const QString &word : words)
        if (!allowed.contains(word))
            return QStringLiteral("登录前使用 %1").arg(word);
    return std::nullopt;
}

DatabaseError denied(const QString &reason)
{
    return DatabaseError(QStringLiteral("不允许的语句：%1").arg(reason), DatabaseError::Kind::Denied);
}

} // namespace

PgStatement::PgStatement(std::shared_ptr<PgConnection> connection, const QString &sql)
    : m_connection(std::move(connection)), m_text(rewriteForPostgres(sql)), m_policy(m_connection->policy())
{
    if (m_text.empty)
        throw DatabaseError(QStringLiteral("语句为空"), DatabaseError::Kind::Syntax);
    if (m_text.furtherStatement)
        throw DatabaseError(QStringLiteral("一次只能执行一条语句，请去掉第一条语句之后的内容"),
                            DatabaseError::Kind::Denied);
    if (const std::optional<QString> denial = statementDenial(m_policy, leadingKeyword(m_text.sql.constData())))
        throw denied(*denial);
    if (m_policy == AccessPolicy::BeforeLogin) {
        if (const std::optional<QString> denial = beforeLoginDenial(m_text.words))
            throw denied(*denial);
    }
    const PgConnection::Prepared &prepared = m_connection->prepared(m_text.sql);
    if (prepared.parameterCount > m_text.names.size())
        throw DatabaseError(QStringLiteral("语句中的参数请写成 :名称 的形式"), DatabaseError::Kind::Syntax);
    m_columns = prepared.columns;
    m_values.resize(m_text.names.size());
}

PgStatement::~PgStatement()
{
    reset();
}

void PgStatement::bind(const ParamList &params)
{
    reset();
    for (qsizetype i = 0; i < m_text.names.size(); ++i) {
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

int PgStatement::parameterIndex(const QString &name) const
{
    for (qsizetype i = 0; i < m_text.names.size(); ++i)
        if (m_text.names[i].compare(name, Qt::CaseInsensitive) == 0)
            return int(i + 1);
    return 0;
}

void PgStatement::bindAt(int index, const QVariant &value)
{
    if (index < 1 || index > m_text.names.size())
        throw DatabaseError(QStringLiteral("参数位置 %1 超出范围（语句有 %2 个参数）").arg(index).arg(m_text.names.size()));
    if (m_started || m_done)
        reset();
    m_values[index - 1] = pgParamText(value, m_text.names[index - 1]);
}

void PgStatement::start()
{
    m_connection->claim(this);
    m_connection->useRole(m_policy);
    const PgConnection::Prepared &prepared = m_connection->prepared(m_text.sql);
    QVarLengthArray<const char *, 32> values(prepared.parameterCount);
    QVarLengthArray<int, 32> lengths(prepared.parameterCount);
    for (int i = 0; i < prepared.parameterCount; ++i) {
        const std::optional<QByteArray> &v = m_values[i];
        values[i] = v ? v->constData() : nullptr;
        lengths[i] = v ? int(v->size()) : 0;
    }
    pg_conn *conn = m_connection->handle();
    if (!PQsendQueryPrepared(conn, prepared.name.constData(), prepared.parameterCount, values.data(),
                             lengths.data(), nullptr, 0))
        throw m_connection->error(nullptr);
    PQsetSingleRowMode(conn);
    m_started = true;
    m_streaming = true;
    m_connection->setStreaming(this);
}

pg_result *PgStatement::nextResult()
{
    if (!m_buffered.empty()) {
        PGresult *r = m_buffered.front();
        m_buffered.pop_front();
        return r;
    }
    if (!m_streaming)
        return nullptr;
    PGresult *r = PQgetResult(m_connection->handle());
    if (!r) {
        m_streaming = false;
        m_connection->forgetStreaming(this);
    }
    return r;
}

void PgStatement::bufferRest()
{
    while (m_streaming) {
        PGresult *r = PQgetResult(m_connection->handle());
        if (!r)
            m_streaming = false;
        else
            m_buffered.push_back(r);
    }
}

void PgStatement::discardRest()
{
    while (m_streaming) {
        PGresult *r = PQgetResult(m_connection->handle());
        if (!r)
            m_streaming = false;
        PQclear(r);
    }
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
        m_row = r;
        return true;
    }
    m_done = true;
    if (!r) {
        // The link went down before an answer.
        throw m_connection->error(nullptr);
    }
    const ExecStatusType status = PQresultStatus(r);
    if (status == PGRES_TUPLES_OK || status == PGRES_COMMAND_OK) {
        m_rowsAffected = status == PGRES_COMMAND_OK ? QByteArray(PQcmdTuples(r)).toLongLong() : 0;
        PQclear(r);
        discardRest();
        return false;
    }
    const DatabaseError e = m_connection->error(r);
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
    return QByteArrayView(PQgetvalue(m_row, 0, column), PQgetlength(m_row, 0, column));
}

qint64 PgStatement::rowsAffected() const
{
    return m_rowsAffected;
}

void PgStatement::reset()
{
    clearRow();
    discardRest();
    m_started = false;
    m_done = false;
    m_rowsAffected = 0;
}
