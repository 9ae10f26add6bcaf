#include "SqliteBackup.h"
#include "Database.h"
#include "OperatorText.h"
#include "SqliteRows.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <sqlite3.h>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>

namespace {

// How long the copy waits for a moment when no writer holds the source locked (a
// checkpoint or a rollback-journal writer); with WAL, readers rarely wait at all.
constexpr int kBusyMs = 30 * 1000;

class Handle {
public:
    Handle(const QString &path, int flags) : m_path(path)
    {
        const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &m_db, flags, nullptr);
        if (rc != SQLITE_OK)
            throw failure(rc, QStringLiteral("无法打开“%1”").arg(path));
        sqlite3_busy_timeout(m_db, kBusyMs);
    }
    ~Handle() { sqlite3_close_v2(m_db); }
    Handle(const Handle &) = delete;
    Handle &operator=(const Handle &) = delete;

    sqlite3 *db() const { return m_db; }

    // The first column of every row of a statement of our own.
    QStringList column(const char *sql, const QString &doing)
    {
        QStringList values;
        int code = SQLITE_OK;
        if (!firstColumnOfRows(m_db, sql, values, code))
            throw failure(code, doing);
        return values;
    }

    DatabaseError failure(int rc, const QString &doing) const
    {
        const QString own = QString::fromUtf8(m_db ? sqlite3_errmsg(m_db) : sqlite3_errstr(rc));
        qCWarning(lcDatabase).noquote() << "backup:" << doing << m_path << "SQLite" << rc << own;
        return DatabaseError(QStringLiteral("备份失败：%1（%2）").arg(doing, own));
    }

private:
    QString m_path;
    sqlite3 *m_db = nullptr;
};

DatabaseError refusal(const QString &message)
{
    qCCritical(lcDatabase).noquote() << message;
    return DatabaseError(message);
}

// Where the copy goes: the file named, or a new file in the folder named.
QString targetFile(const QString &source, const QString &target)
{
    const QFileInfo info(target);
    if (info.isDir())
        return QDir(target).filePath(QStringLiteral("%1-%2.db")
                                         .arg(QFileInfo(source).completeBaseName(),
                                              QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"))));
    return target;
}

QString currentUser()
{
    const passwd *entry = ::getpwuid(::geteuid());
    return entry ? QString::fromLocal8Bit(entry->pw_name) : QString::number(::geteuid());
}

void syncPath(const QString &path, int flags)
{
    const int fd = ::open(QFile::encodeName(path).constData(), flags);
    if (fd < 0 || ::fsync(fd) != 0) {
        const int error = errno;
        if (fd >= 0)
            ::close(fd);
        throw refusal(QStringLiteral("备份失败：无法把“%1”写入磁盘（%2）").arg(path, QString::fromLocal8Bit(strerror(error))));
    }
    ::close(fd);
}

} // namespace

BackupReport backupSqliteDatabase(const QString &path, const QString &target, const ScratchFiles &scratchFiles)
{
    const QFileInfo source(path);
    if (!source.exists())
        throw refusal(QStringLiteral("要备份的数据库文件“%1”不存在").arg(path));
    if (!source.isFile())
        throw refusal(QStringLiteral("要备份的数据库路径“%1”不是文件").arg(path));

    BackupReport report;
    report.target = targetFile(path, target);
    const QFileInfo destination(report.target);
    if (destination.exists())
        throw refusal(QStringLiteral("备份目标“%1”已存在；备份不覆盖已有文件").arg(report.target));
    if (!destination.absoluteDir().exists())
        throw refusal(QStringLiteral("备份目标所在的文件夹“%1”不存在").arg(destination.absolutePath()));
    if (QFileInfo(report.target).absoluteFilePath() == source.absoluteFilePath())
        throw refusal(QStringLiteral("备份目标不能是数据库文件本身"));
    if (const QString folder = destination.absolutePath();
        ::access(QFile::encodeName(folder).constData(), W_OK | X_OK) != 0 && errno == EACCES)
        throw refusal(QStringLiteral("备份失败：用户“%1”没有在文件夹“%2”中创建文件的权限；"
                                     "请备份到这个用户可写的文件夹，或以有权限的用户运行")
                          .arg(currentUser(), folder));

    // Written beside the target under another name and renamed when whole and checked,
    // so a target that exists is always a complete backup.
    const QString partial = report.target + QStringLiteral(".part");
    const QStringList scratch{partial, partial + QStringLiteral("-journal"), partial + QStringLiteral("-wal"),
                              partial + QStringLiteral("-shm")};
    const auto removeScratch = [&scratch] {
        for (const QString &file : scratch)
            QFile::remove(file);
    };
    removeScratch();
    if (scratchFiles)
        scratchFiles(report.target, scratch);
    try {
        // Read-only: a backup never writes to the database it copies.
        Handle from(path, SQLITE_OPEN_READONLY);
        const QStringList tables = from.column(
            "SELECT name FROM sqlite_master WHERE type = 'table' AND name IN ('xsdtb', 'xsdzb', 'user1')",
            QStringLiteral("读取数据库结构"));
        if (tables.size() != 3)
            throw refusal(QStringLiteral("“%1”不是销售数据库，未备份").arg(path));
        {
            Handle to(partial, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
            sqlite3_backup *backup = sqlite3_backup_init(to.db(), "main", from.db(), "main");
            if (!backup)
                throw to.failure(sqlite3_extended_errcode(to.db()), QStringLiteral("开始备份"));
            // All pages in one step: the copy is one read transaction on the source, so
            // it is a single snapshot; under WAL the writers go on meanwhile.
            int rc;
            do {
                rc = sqlite3_backup_step(backup, -1);
                if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED)
                    QThread::msleep(50);
            } while (rc == SQLITE_BUSY || rc == SQLITE_LOCKED);
            sqlite3_backup_finish(backup);
            if (rc != SQLITE_DONE)
                throw to.failure(rc, QStringLiteral("复制数据页"));
            // One self-contained file, whatever journal the source runs with.
            to.column("PRAGMA journal_mode = DELETE", QStringLiteral("设置备份文件的日志模式"));
            const QStringList check = to.column("PRAGMA quick_check", QStringLiteral("检查备份文件"));
            if (check != QStringList{QStringLiteral("ok")})
                throw refusal(QStringLiteral("备份失败：复制出的文件未通过完整性检查（%1）").arg(check.value(0)));
            report.invoices = to.column("SELECT count(*) FROM xsdtb", QStringLiteral("统计销售单")).value(0).toLongLong();
        }
        syncPath(partial, O_RDONLY);
        // A hard link, unlike a rename, never replaces a file that appeared meanwhile.
        const QByteArray partialName = QFile::encodeName(partial);
        const QByteArray targetName = QFile::encodeName(report.target);
        int linked = ::link(partialName.constData(), targetName.constData());
        if (linked != 0 && (errno == EPERM || errno == EOPNOTSUPP) && !QFileInfo::exists(report.target))
            linked = ::rename(partialName.constData(), targetName.constData()); // no hard links here
        if (linked != 0) {
            const int error = errno;
            throw refusal(error == EEXIST ? QStringLiteral("备份目标“%1”已存在；备份不覆盖已有文件").arg(report.target)
                                          : QStringLiteral("备份失败：无法创建“%1”（%2）")
                                                .arg(report.target, QString::fromLocal8Bit(strerror(error))));
        }
        QFile::remove(partial);
        syncPath(destination.absolutePath(), O_RDONLY | O_DIRECTORY);
    } catch (...) {
        removeScratch();
        throw;
    }
    report.bytes = QFileInfo(report.target).size();
    return report;
}
