#include "ServingLock.h"
#include "Database.h"
#include "OperatorText.h"

#include <QFile>
#include <QTextStream>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

// flock() on the database file: independent of the byte-range locks SQLite takes on
// it, and held by the open file, so a second server in this very process is refused too.
class FileLock : public ServingLock {
public:
    explicit FileLock(int fd) : m_fd(fd) {}
    // Closing a descriptor of the file would also drop every SQLite lock this process
    // holds on it (POSIX locks go with any close), and a connection of the operator
    // window may outlive the server: the lock is released, the descriptor kept until
    // the process ends.
    ~FileLock() override { ::flock(m_fd, LOCK_UN); }

private:
    int m_fd;
};

// The process holding a flock() on the file, from /proc/locks; 0 when not found.
qint64 holderOf(const struct stat &file)
{
    QFile locks(QStringLiteral("/proc/locks"));
    if (!locks.open(QIODevice::ReadOnly | QIODevice::Text))
        return 0;
    // "1: FLOCK  ADVISORY  WRITE 12345 08:01:1234567 0 EOF"; waiting ones carry "->".
    const QString device = QStringLiteral("%1:%2:%3")
                               .arg(major(file.st_dev), 2, 16, QLatin1Char('0'))
                               .arg(minor(file.st_dev), 2, 16, QLatin1Char('0'))
                               .arg(quint64(file.st_ino));
    QTextStream in(&locks);
    for (QString line; in.readLineInto(&line);) {
        const QStringList fields = line.simplified().split(u' ');
        if (fields.size() < 6 || fields.at(1) != u"FLOCK" || fields.at(5).compare(device, Qt::CaseInsensitive) != 0)
            continue;
        return fields.at(4).toLongLong();
    }
    return 0;
}

} // namespace

std::unique_ptr<ServingLock> lockForServing(const QString &location)
{
    if (!isLocalFile(location))
        return nullptr;
    const QByteArray name = QFile::encodeName(location);
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno; // a file the start-up checks have just opened: rare
        qCWarning(lcDatabase, "serving lock: open %s: %s", name.constData(), strerror(error));
        throw DatabaseError(QStringLiteral("无法打开数据库文件“%1”以锁定它（%2）").arg(location, QString::fromLocal8Bit(strerror(error))));
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
        return std::make_unique<FileLock>(fd);
    const int error = errno;
    struct stat file = {};
    const qint64 holder = error == EWOULDBLOCK && ::fstat(fd, &file) == 0 ? holderOf(file) : 0;
    // Not closed either: the server that holds the file may be one of this process.
    if (error != EWOULDBLOCK) {
        qCWarning(lcDatabase, "serving lock: flock %s: %s", name.constData(), strerror(error));
        throw DatabaseError(QStringLiteral("无法锁定数据库文件“%1”（%2）").arg(location, QString::fromLocal8Bit(strerror(error))));
    }
    const QString other = holder > 0 ? QStringLiteral("进程 %1").arg(holder) : QStringLiteral("另一个进程");
    throw DatabaseError(QStringLiteral("数据库文件“%1”已由另一台服务器（%2）提供服务：一个 SQLite 文件只能由一台服务器使用。"
                                       "请先停止那台服务器，或为本服务器另指定数据库文件")
                            .arg(location, other));
}
