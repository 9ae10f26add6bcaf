#include "SystemdUnits.h"
#include "Error.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <unistd.h>

namespace {
const QStringList kUnitNames{QStringLiteral("brontide.socket"), QStringLiteral("brontide.service")};

// Where the unit templates are shipped: installed beside the program's share folder,
// or the source tree's packaging/ folder for a build inside it.
QStringList templateFolders()
{
    const QString appDir = QCoreApplication::applicationDirPath();
    QStringList folders;
    if (qEnvironmentVariableIsSet("BRONTIDE_PACKAGING_DIR"))
        folders << qEnvironmentVariable("BRONTIDE_PACKAGING_DIR");
    folders << appDir + QStringLiteral("/../share/brontide") << appDir + QStringLiteral("/packaging")
            << appDir + QStringLiteral("/../packaging") << appDir + QStringLiteral("/../../packaging")
            << QStringLiteral("/usr/local/share/brontide") << QStringLiteral("/usr/share/brontide");
    return folders;
}

QString readTemplate(const QString &unitName)
{
    for (const QString &folder : templateFolders()) {
        QFile file(QDir(folder).filePath(unitName));
        if (file.open(QIODevice::ReadOnly))
            return QString::fromUtf8(file.readAll());
    }
    throw AppError(QStringLiteral("找不到单元模板 %1（查找了：%2）").arg(unitName, templateFolders().join(u'，')));
}

QString listenStream(const ServerOptions &options)
{
    const QHostAddress &address = options.listenAddress;
    if (address == QHostAddress::Any || address == QHostAddress::AnyIPv4 || address == QHostAddress::AnyIPv6)
        return QString::number(options.port);
    if (address.protocol() == QAbstractSocket::IPv6Protocol)
        return QStringLiteral("[%1]:%2").arg(address.toString()).arg(options.port);
    return QStringLiteral("%1:%2").arg(address.toString()).arg(options.port);
}

void writeFile(const QString &path, const QString &text)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0 || !file.commit())
        throw AppError(QStringLiteral("无法写入 %1：%2").arg(path, file.errorString()));
}
} // namespace

UnitPlan unitPlan(const QString &requestedDirectory)
{
    const bool root = ::geteuid() == 0;
    if (!requestedDirectory.isEmpty())
        return {QDir(requestedDirectory).absolutePath(), !root};
    if (root)
        return {QStringLiteral("/etc/systemd/system"), false};
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (config.isEmpty())
        config = QDir::homePath() + QStringLiteral("/.config");
    return {config + QStringLiteral("/systemd/user"), true};
}

QString quotedForExecStart(const QString &value)
{
    QString escaped = value;
    escaped.replace(u'\\', QStringLiteral("\\\\"));
    escaped.replace(u'"', QStringLiteral("\\\""));
    escaped.replace(u'%', QStringLiteral("%%"));
    escaped.replace(u'$', QStringLiteral("$$"));
    return u'"' + escaped + u'"';
}

QStringList installUnits(const UnitPlan &plan, const QString &program, const ServerOptions &options)
{
    if (!QDir().mkpath(plan.directory))
        throw AppError(QStringLiteral("无法创建目录 %1").arg(plan.directory));
    const QString database = QFileInfo(options.databasePath).absoluteFilePath();
    QStringList written;
    for (const QString &unitName : kUnitNames) {
        QString text = readTemplate(unitName);
        text.replace(QStringLiteral("@BRONTIDE_EXEC@"), quotedForExecStart(QFileInfo(program).absoluteFilePath()));
        text.replace(QStringLiteral("@BRONTIDE_ARGUMENTS@"), QStringLiteral(" --database ") + quotedForExecStart(database));
        text.replace(QStringLiteral("@BRONTIDE_LISTEN@"), listenStream(options));
        // The packaged service's own user and state folder do not apply here: these
        // units serve the database where it lies, as the user who installed them.
        text.replace(QStringLiteral("@BRONTIDE_CONFINEMENT@\n"), QString());
        const QString path = QDir(plan.directory).filePath(unitName);
        writeFile(path, text);
        written << path;
    }
    return written;
}

QStringList removeUnits(const UnitPlan &plan)
{
    QStringList removed;
    for (const QString &unitName : kUnitNames) {
        const QString path = QDir(plan.directory).filePath(unitName);
        if (!QFile::exists(path))
            continue;
        if (!QFile::remove(path))
            throw AppError(QStringLiteral("无法删除 %1").arg(path));
        removed << path;
    }
    return removed;
}
