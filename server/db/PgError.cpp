#include "PgError.h"
#include "OperatorText.h"

#include <libpq-fe.h>

DatabaseError::Kind pgKind(const QByteArray &sqlstate)
{
    using Kind = DatabaseError::Kind;
    if (sqlstate.startsWith("23"))
        return Kind::Constraint;
    if (sqlstate == "42501")
        return Kind::Denied;
    if (sqlstate.startsWith("42"))
        return Kind::Syntax;
    if (sqlstate == "40001" || sqlstate == "40P01" || sqlstate == "55P03")
        return Kind::Busy;
    return Kind::Generic;
}

DatabaseError::Cause pgCause(const QByteArray &sqlstate)
{
    using Cause = DatabaseError::Cause;
    if (sqlstate.isEmpty() || sqlstate.startsWith("08") || sqlstate == "57P01" || sqlstate == "57P02"
        || sqlstate == "57P03")
        return Cause::Unavailable;
    if (sqlstate == "23505")
        return Cause::DuplicateKey;
    if (sqlstate == "23502")
        return Cause::MissingValue;
    if (sqlstate == "40001" || sqlstate == "40P01" || sqlstate == "55P03")
        return Cause::Busy;
    if (sqlstate == "57014")
        return Cause::TimedOut;
    if (sqlstate == "42501")
        return Cause::Denied;
    if (sqlstate == "XX001" || sqlstate == "XX002")
        return Cause::Damaged;
    return Cause::Other;
}

DatabaseError pgError(pg_conn *conn, const pg_result *result, const QString &context)
{
    QByteArray sqlstate;
    QString message;
    if (result) {
        sqlstate = QByteArray(PQresultErrorField(result, PG_DIAG_SQLSTATE));
        message = QString::fromUtf8(PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY));
        if (message.isEmpty())
            message = QString::fromUtf8(PQresultErrorMessage(result)).trimmed();
    }
    if (message.isEmpty() && conn)
        message = QString::fromUtf8(PQerrorMessage(conn)).trimmed();
    DatabaseError::Cause cause = pgCause(sqlstate);
    // libpq can report a link lost mid-command before it marks the connection bad;
    // reading what is left (never blocking) settles which it was.
    if (conn && sqlstate.isEmpty() && PQstatus(conn) == CONNECTION_OK)
        PQconsumeInput(conn);
    if (conn && PQstatus(conn) != CONNECTION_OK)
        cause = DatabaseError::Cause::Unavailable; // whatever was said last, the link is gone
    else if (sqlstate.isEmpty())
        cause = DatabaseError::Cause::Other; // a client-side failure, not a lost link
    // The server's own words stay in the server log; operators read the cause.
    qCWarning(lcDatabase).noquote() << "PostgreSQL" << sqlstate << message;
    if (cause == DatabaseError::Cause::Denied)
        message = causeText(cause, message);
    if (cause == DatabaseError::Cause::Unavailable)
        message = QStringLiteral("数据库服务器连接中断：%1").arg(message);
    if (!context.isEmpty())
        message = context + QStringLiteral("：") + message;
    return DatabaseError(message, pgKind(sqlstate), cause);
}
