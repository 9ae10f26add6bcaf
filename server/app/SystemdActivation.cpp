#include "SystemdActivation.h"

#include <QByteArray>
#include <QtGlobal>

#include <systemd/sd-daemon.h>

std::optional<int> takeInheritedListeningSocket()
{
    // unset_environment: child processes must not believe the socket is theirs.
    const int count = ::sd_listen_fds(1);
    if (count < 0) {
        qWarning("无法读取 systemd 传入的监听套接字：%s", qPrintable(qt_error_string(-count)));
        return std::nullopt;
    }
    if (count == 0)
        return std::nullopt;
    if (count > 1)
        qWarning("收到 %d 个监听套接字，只使用第一个", count);
    // sd_listen_fds has set close-on-exec on every passed descriptor.
    return SD_LISTEN_FDS_START;
}

void notifyReady(const QString &status)
{
    // Without NOTIFY_SOCKET (not started by systemd) this is a no-op.
    const QByteArray message = "READY=1\nSTATUS=" + status.toUtf8();
    ::sd_notify(0, message.constData());
}

void notifyStopping()
{
    ::sd_notify(0, "STOPPING=1\nSTATUS=正在结束客户端连接");
}
