#include "ClientIdentity.h"

#include "Error.h"

#include <QHostAddress>
#include <QLocale>
#include <QRegularExpression>
#include <QTime>

#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The host name as the system gives it, or empty text.
QByteArray systemHostName(size_t bufferSize)
{
    QByteArray buffer(static_cast<qsizetype>(bufferSize), '\0');
    if (gethostname(buffer.data(), bufferSize) != 0)
        return {};
    buffer[buffer.size() - 1] = '\0'; // a name that filled the buffer is cut, not unterminated
    return QByteArray(buffer.constData());
}

QString firstIPv4Of(const QByteArray &hostName)
{
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *results = nullptr;
    if (getaddrinfo(hostName.constData(), nullptr, &hints, &results) != 0 || !results)
        return {};
    QString text;
    for (const addrinfo *entry = results; entry && text.isEmpty(); entry = entry->ai_next) {
        if (entry->ai_family == AF_INET && entry->ai_addr)
            text = QHostAddress(entry->ai_addr).toString();
    }
    freeaddrinfo(results);
    return text;
}

} // namespace

QString LocalHostName()
{
    // Read in full and cut to 15 characters: glibc refuses a short buffer outright
    // instead of cutting the name.
    return QString::fromLocal8Bit(systemHostName(256).left(15));
}

QString LocalIPAddress()
{
    const QByteArray name = systemHostName(256);
    if (name.isEmpty())
        return {};
    return firstIPv4Of(name);
}

QString regionalTimeText(const QString &serverTime)
{
    QTime time = QTime::fromString(serverTime, QStringLiteral("HH:mm:ss.zzz"));
    if (!time.isValid())
        time = QTime::fromString(serverTime, QStringLiteral("HH:mm:ss"));
    if (!time.isValid())
        throw AppError(QStringLiteral("服务器返回的时间“%1”无法识别，请检查服务器程序的版本。")
                           .arg(serverTime));
    // The long format carries the seconds; the time zone means nothing for a time of day.
    QString format = QLocale::system().timeFormat(QLocale::LongFormat);
    format.remove(QRegularExpression(QStringLiteral("\\s*\\bt+\\b\\s*")));
    return QLocale::system().toString(time, format.trimmed());
}
