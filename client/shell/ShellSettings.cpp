/*
 * Reads each setting from the store at the moment it is asked for, through one helper that returns
 * the caller's fallback when the key is missing.
 */
#include "ShellSettings.h"

#include <QSettings>

namespace ShellSettings {
namespace {

QVariant value(const char *key, const QVariant &fallback = {})
{
    // A fixed name, so renaming the program file keeps its settings.
    QSettings settings(QStringLiteral("Quenby"), QStringLiteral("Quenby"));
    return settings.value(QLatin1String(key), fallback);
}

} // namespace

int startupPauseMs()
{
    bool ok = false;
    const int ms = value("startup/pauseMs", 300).toInt(&ok);
    // A missing key gives 300, but text such as "abc" or a negative -5 gives 0.
    return ok && ms > 0 ? ms : 0;
}

QString defaultLoginPassword()
{
    return value("login/defaultPassword").toString();
}

QString aboutAuthor()
{
    return value("about/author").toString();
}

QString aboutTelephone()
{
    return value("about/telephone").toString();
}

QString aboutEmail()
{
    return value("about/email").toString();
}

} // namespace ShellSettings
