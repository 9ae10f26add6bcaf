#include "SystemdActivation.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <fcntl.h>
#include <unistd.h>

std::optional<int> takeInheritedListeningSocket()
{
    constexpr int kFirstDescriptor = 3;
    bool pidOk = false, countOk = false;
    const qint64 pid = qEnvironmentVariable("LISTEN_PID").toLongLong(&pidOk);
    const int count = qEnvironmentVariable("LISTEN_FDS").toInt(&countOk);
    qunsetenv("LISTEN_PID");
    qunsetenv("LISTEN_FDS");
    qunsetenv("LISTEN_FDNAMES");
    if (!pidOk || !countOk || pid != qint64(::getpid()) || count < 1)
        return std::nullopt;
    if (count > 1)
        qWarning("收到 %d 个监听套接字，只使用第一个", count);
    ::fcntl(kFirstDescriptor, F_SETFD, FD_CLOEXEC);
    return kFirstDescriptor;
}
