#include "SqliteStartup.h"
#include "SqliteConnection.h"
#include "SqliteRows.h"
#include "SqliteSchema.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

#include <sqlite3.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

DatabaseError refusal(const QString &message)
{
    return startupRefusal(message);
}

QString systemText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// The path itself: a folder, a missing folder, missing permissions. Returns true when
// the file exists.
bool checkPath(const QString &path)
{
    const QFileInfo file(path);
    const QString folder = file.absolutePath();
    const QFileInfo folderInfo(folder);
    if (file.isDir())
        throw refusal(QStringLiteral("数据库路径“%1”是一个文件夹，应为数据库文件的路径（例如 %2）")
                          .arg(path, QDir(path).filePath(QStringLiteral("sale.db"))));
    if (!folderInfo.exists())
        throw refusal(QStringLiteral("数据库文件所在的文件夹“%1”不存在，请先创建它").arg(folder));
    if (!folderInfo.isDir())
        throw refusal(QStringLiteral("数据库路径“%1”无效：“%2”不是文件夹").arg(path, folder));
    const QByteArray folderBytes = QFile::encodeName(folder);
    const QByteArray fileBytes = QFile::encodeName(path);
    // SQLite writes its -wal and -shm files beside the database, so the folder must be
    // writable even when the file exists.
    if (::access(folderBytes.constData(), W_OK | X_OK) != 0)
        throw refusal(QStringLiteral("没有权限写入数据库所在的文件夹“%1”（%2）：服务器要在其中创建或更新数据库及其 -wal、-shm 文件")
                          .arg(folder, systemText(errno)));
    if (!file.exists())
        return false;
    if (!file.isFile())
        throw refusal(QStringLiteral("数据库路径“%1”不是普通文件").arg(path));
    if (::access(fileBytes.constData(), R_OK | W_OK) != 0)
        throw refusal(QStringLiteral("没有权限读写数据库文件“%1”（%2）").arg(path, systemText(errno)));
    return true;
}

// A read-only look that changes nothing in or beside the file, unless another
// process has it open in WAL mode right now (then its -wal and -shm exist already).
class Inspection {
public:
    explicit Inspection(const QString &path) : m_path(path)
    {
        const bool inUse = QFileInfo::exists(path + QStringLiteral("-wal")) || QFileInfo::exists(path + QStringLiteral("-shm"));
        const QString uri = QStringLiteral("file:") + QString::fromLatin1(QUrl::toPercentEncoding(QFileInfo(path).absoluteFilePath(), "/"))
            + (inUse ? QStringLiteral("?mode=ro") : QStringLiteral("?mode=ro&immutable=1"));
        const int rc = sqlite3_open_v2(uri.toUtf8().constData(), &m_db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
        if (rc != SQLITE_OK)
            fail(rc);
    }
    ~Inspection() { sqlite3_close_v2(m_db); }
    Inspection(const Inspection &) = delete;
    Inspection &operator=(const Inspection &) = delete;

    // Every row's first column of a statement of our own.
    QStringList column(const char *sql)
    {
        QStringList values;
        int extended = SQLITE_OK;
        if (!firstColumnOfRows(m_db, sql, values, extended))
            fail(extended);
        return values;
    }

private:
    [[noreturn]] void fail(int rc)
    {
        const QString own = QString::fromUtf8(m_db ? sqlite3_errmsg(m_db) : sqlite3_errstr(rc));
        qCWarning(lcDatabase).noquote() << "SQLite" << rc << own << "while inspecting" << m_path;
        switch (rc & 0xff) {
        case SQLITE_NOTADB:
            throw refusal(QStringLiteral("文件“%1”不是 SQLite 数据库，服务器不会使用它").arg(m_path));
        case SQLITE_CORRUPT:
            throw refusal(QStringLiteral("数据库文件“%1”已损坏（%2），服务器未启动；请从备份恢复").arg(m_path, own));
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            throw refusal(QStringLiteral("数据库文件“%1”正被其他程序锁定，请稍后再启动").arg(m_path));
        default:
            throw refusal(QStringLiteral("无法读取数据库文件“%1”：%2").arg(m_path, own));
        }
    }

    QString m_path;
    sqlite3 *m_db = nullptr;
};

// Refuses what this program must not serve; returns the schema version found, or -1
// for a file without any table (a new database).
int inspect(const QString &path, const StartupOptions &options)
{
    if (QFileInfo(path).size() == 0)
        return -1;
    Inspection look(path);
    const int version = look.column("PRAGMA user_version").value(0).toInt();
    const QStringList names = look.column("SELECT name FROM sqlite_master WHERE type IN ('table', 'view')");
    if (names.isEmpty() && version == 0)
        return -1;
    refuseForeignSchema(path, version, names);
    if (options.quickCheck) {
        const QStringList problems = look.column("PRAGMA quick_check");
        if (problems != QStringList{QStringLiteral("ok")}) {
            for (const QString &problem : problems.mid(0, 20))
                qCWarning(lcDatabase).noquote() << "quick_check" << path << problem;
            throw refusal(QStringLiteral("数据库文件“%1”已损坏（完整性检查发现 %2 处问题），服务器未启动；请从备份恢复")
                              .arg(path)
                              .arg(problems.size()));
        }
    }
    return version;
}

int currentVersion(SqliteConnection &connection)
{
    sqlite3_stmt *stmt = nullptr;
    SqliteConnection::InternalScope internal(connection);
    int rc = sqlite3_prepare_v2(connection.handle(), "PRAGMA user_version", -1, &stmt, nullptr);
    int version = 0;
    if (rc == SQLITE_OK && (rc = sqlite3_step(stmt)) == SQLITE_ROW)
        version = sqlite3_column_int(stmt, 0);
    sqlite3_finalize(stmt);
    if (rc != SQLITE_ROW)
        throw connection.error(rc, SqlitePhase::Run);
    return version;
}

// Runs the steps above the database's version in one write transaction; another
// server migrating the same file at once waits and then finds nothing left to do.
void migrate(SqliteConnection &connection)
{
    connection.inOwnWriteTransaction([&] {
        const int from = currentVersion(connection);
        for (const SchemaStep &step : schemaSteps()) {
            if (step.version <= from)
                continue;
            connection.execInternal(step.sqlite);
            connection.execInternal(QByteArray("PRAGMA user_version = " + QByteArray::number(step.version)).constData());
            qCInfo(lcDatabase).noquote() << "schema version" << step.version << "reached";
        }
    });
}

} // namespace

StartupReport prepareSqliteDatabase(const QString &path, const StartupOptions &options)
{
    StartupReport report;
    const int found = checkPath(path) ? inspect(path, options) : -1;
    report.created = found < 0;
    report.foundVersion = std::max(found, 0);
    SqliteConnection connection(path);
    createSchemaIfEmpty(connection);
    migrate(connection);
    report.version = currentVersion(connection);
    return report;
}
