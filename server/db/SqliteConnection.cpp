#include "SqliteConnection.h"
#include "SqliteAccess.h"

#include <sqlite3.h>

// Long enough to sit out another connection's write transaction of one request.
static constexpr int kBusyTimeoutMs = 10000;

SqliteConnection::SqliteConnection(const QString &path)
{
    const QString context = QStringLiteral("无法打开数据库 %1").arg(path);
    const int rc = sqlite3_open_v2(path.toUtf8().constData(), &m_db,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        const DatabaseError e = sqliteError(m_db, rc, SqlitePhase::Run, {}, context);
        sqlite3_close_v2(m_db);
        m_db = nullptr;
        throw e;
    }
    try {
        sqlite3_extended_result_codes(m_db, 1);
        sqlite3_busy_timeout(m_db, kBusyTimeoutMs);
        // Reads the file for the first time: a file that is not a database fails here.
        execInternal("PRAGMA journal_mode=WAL; PRAGMA foreign_keys=OFF;");
    } catch (const DatabaseError &e) {
        const DatabaseError withContext(context + QStringLiteral("：") + e.message(), e.kind());
        sqlite3_close_v2(m_db);
        m_db = nullptr;
        throw withContext;
    }
    sqlite3_set_authorizer(m_db, &SqliteConnection::authorize, this);
}

SqliteConnection::~SqliteConnection()
{
    if (m_db)
        sqlite3_close_v2(m_db);
}

void SqliteConnection::execInternal(const char *sql)
{
    InternalScope internal(*this);
    const int rc = sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        throw error(rc, SqlitePhase::Run);
}

DatabaseError SqliteConnection::error(int rc, SqlitePhase phase, const QString &context) const
{
    return sqliteError(m_db, rc, phase, m_denial, context);
}

int SqliteConnection::authorize(void *self, int action, const char *arg1, const char *arg2,
                                const char *, const char *)
{
    auto *c = static_cast<SqliteConnection *>(self);
    if (c->m_internal > 0)
        return SQLITE_OK;
    const std::optional<QString> denial = accessDenial(c->m_policy, action, arg1, arg2);
    if (!denial)
        return SQLITE_OK;
    if (c->m_denial.isEmpty())
        c->m_denial = *denial;
    return SQLITE_DENY;
}
