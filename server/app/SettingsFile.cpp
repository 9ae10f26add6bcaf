#include "SettingsFile.h"

#include <QFileInfo>
#include <QSettings>

namespace {
QString prefix(const QString &path)
{
    return QStringLiteral("设置文件“%1”").arg(path);
}
} // namespace

const QStringList &settingsKeys()
{
    static const QStringList keys{QStringLiteral("port"), QStringLiteral("listen"), QStringLiteral("database"),
                                  QStringLiteral("log-level"), QStringLiteral("statement-timeout")};
    return keys;
}

QList<std::pair<QString, QString>> readSettingsFile(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists())
        throw UsageError(prefix(path) + QStringLiteral("不存在"));
    if (info.isDir())
        throw UsageError(prefix(path) + QStringLiteral("是一个文件夹，应为设置文件"));
    if (!info.isReadable())
        throw UsageError(prefix(path) + QStringLiteral("无法读取：没有读权限"));

    QSettings settings(path, QSettings::IniFormat);
    if (settings.status() == QSettings::AccessError)
        throw UsageError(prefix(path) + QStringLiteral("无法读取"));
    if (settings.status() == QSettings::FormatError)
        throw UsageError(prefix(path) + QStringLiteral("格式有误：应为 INI 格式，设置写在 [server] 组中，每行“键 = 值”"));

    QList<std::pair<QString, QString>> entries;
    for (const QString &fullKey : settings.allKeys()) {
        const QString group = fullKey.section(u'/', 0, -2);
        const QString key = fullKey.section(u'/', -1);
        if (group != u"server")
            throw UsageError(prefix(path) + QStringLiteral("中的设置“%1”不在 [server] 组中").arg(fullKey));
        if (!settingsKeys().contains(key))
            throw UsageError(prefix(path) + QStringLiteral("中有未知的设置 [server] %1（可用的设置：%2）")
                                 .arg(key, settingsKeys().join(QStringLiteral("、"))));
        const QVariant value = settings.value(fullKey);
        // QSettings reads an unquoted "a,b" as a list.
        if (value.typeId() == QMetaType::QStringList)
            throw UsageError(prefix(path) + QStringLiteral("中的 [server] %1 含有逗号：请把整个取值写在双引号中").arg(key));
        entries.append({key, value.toString().trimmed()});
    }
    return entries;
}
