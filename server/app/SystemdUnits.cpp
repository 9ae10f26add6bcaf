/*
 * Writes, finds and removes the socket and service units through which systemd starts this
 * program. unitPlan settles the folder and whether the units are a user's or the system's;
 * installUnits and removeUnits act on that plan for the names in kUnitNames. Installing fills in
 * the templates in memory before it touches the disk, and removing looks for reasons to refuse
 * before it deletes. Neither loads, enables or starts anything: systemctl is run only to ask
 * whether a unit is active.
 */
#include "SystemdUnits.h"
#include "Error.h"
#include "Database.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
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
    // Comes first because readTemplate takes the first folder whose file opens, so this one
    // overrides the others.
    if (qEnvironmentVariableIsSet("BRONTIDE_PACKAGING_DIR"))
        folders << qEnvironmentVariable("BRONTIDE_PACKAGING_DIR");
    folders << appDir + QStringLiteral("/../share/brontide") << appDir + QStringLiteral("/packaging")
            << appDir + QStringLiteral("/../packaging") << appDir + QStringLiteral("/../../packaging")
            << QStringLiteral("/usr/local/share/brontide") << QStringLiteral("/usr/share/brontide");
    return folders;
}

QString readTemplate(const QString &unitName)
{
    // Each template is searched for on its own, and a file that cannot be opened is passed over
    // like a missing one.
    for (const QString &folder : templateFolders()) {
        QFile file(QDir(folder).filePath(unitName));
        if (file.open(QIODevice::ReadOnly))
            return QString::fromUtf8(file.readAll());
    }
    throw AppError(QStringLiteral("找不到单元模板 %1（查找了：%2）").arg(unitName, templateFolders().join(u'，')));
}

QString listenStream(const ServerOptions &options)
{
    // The three wildcard addresses all come out as the bare port, such as "2110". An IPv6 address
    // needs brackets to keep its own colons apart from the one before the port.
    const QHostAddress &address = options.listenAddress;
    if (address == QHostAddress::Any || address == QHostAddress::AnyIPv4 || address == QHostAddress::AnyIPv6)
        return QString::number(options.port);
    if (address.protocol() == QAbstractSocket::IPv6Protocol)
        return QStringLiteral("[%1]:%2").arg(address.toString()).arg(options.port);
    return QStringLiteral("%1:%2").arg(address.toString()).arg(options.port);
}

// A path for a unit's path list: specifiers and quotes escaped, quoted as a whole.
QString quotedPath(const QString &path)
{
    QString escaped = path;
    // Backslashes are doubled first; done later, this would also double the backslash put before a
    // quote, and a"b would end as a\\"b instead of a\"b.
    escaped.replace(u'\\', QStringLiteral("\\\\"));
    escaped.replace(u'"', QStringLiteral("\\\""));
    escaped.replace(u'%', QStringLiteral("%%"));
    return u'"' + escaped + u'"';
}

// The packaged service's confinement, for a database in `folder` (empty: PostgreSQL,
// nothing to write locally beyond the state folder).
QString confinementFor(const QString &folder)
{
    QString text = readTemplate(QStringLiteral("brontide-confinement.conf"));
    // The marker in the template is replaced together with its line break, so this text has to
    // bring its own; the lines appended below also need to start on a fresh line.
    if (!text.endsWith(u'\n'))
        text += u'\n';
    // In both cases no path is added, and what may be written is left to the template.
    if (folder.isEmpty() || folder == u"/var/lib/brontide")
        return text;
    text += QStringLiteral("# The database's folder, which the user brontide must own: chown brontide: FOLDER\n");
    // ProtectHome=yes hides /home, /root and /run/user from the service altogether. With read-only
    // the folder can be reached, and ReadWritePaths then opens it for writing. The replacement
    // matches the whole line with its line breaks, so other text that mentions the setting is not
    // touched.
    const QString home = QStringLiteral("/home/");
    if (folder.startsWith(home) || folder == u"/root" || folder.startsWith(QStringLiteral("/root/"))
        || folder.startsWith(QStringLiteral("/run/user/")))
        text.replace(QStringLiteral("\nProtectHome=yes\n"), QStringLiteral("\nProtectHome=read-only\n"));
    return text + QStringLiteral("ReadWritePaths=%1\n").arg(quotedPath(folder));
}

// Which of the units systemd has running, when systemctl can tell.
QStringList activeUnits(const UnitPlan &plan)
{
    QStringList active;
    for (const QString &unitName : kUnitNames) {
        QProcess systemctl;
        QStringList arguments;
        if (plan.userUnits)
            arguments << QStringLiteral("--user");
        arguments << QStringLiteral("is-active") << QStringLiteral("--quiet") << unitName;
        systemctl.start(QStringLiteral("systemctl"), arguments);
        // A systemctl that is missing, crashes or takes more than ten seconds counts as "not
        // active", so a machine without systemd does not block removal. The wait applies to each
        // unit separately.
        if (systemctl.waitForFinished(10000) && systemctl.exitStatus() == QProcess::NormalExit && systemctl.exitCode() == 0)
            active << unitName;
    }
    return active;
}

void writeFile(const QString &path, const QString &text)
{
    // QSaveFile writes to a temporary file and puts it in place on commit, so a failed write
    // leaves an existing unit as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0 || !file.commit())
        throw AppError(QStringLiteral("无法写入 %1：%2").arg(path, file.errorString()));
}
} // namespace

UnitPlan unitPlan(const QString &requestedDirectory)
{
    // The effective user decides, so a run through sudo counts as root. That also holds for a
    // requested folder: there the user still sets the kind of unit, but systemdReads stays false
    // and removeUnits will not ask systemctl.
    const bool root = ::geteuid() == 0;
    if (!requestedDirectory.isEmpty())
        return {QDir(requestedDirectory).absolutePath(), !root, false};
    if (root)
        return {QStringLiteral("/etc/systemd/system"), false, true};
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    // An empty XDG_CONFIG_HOME is treated like an unset one.
    if (config.isEmpty())
        config = QDir::homePath() + QStringLiteral("/.config");
    return {config + QStringLiteral("/systemd/user"), true, true};
}

QStringList packagedUnits(const QString &program)
{
    // For a program in /usr/local/bin this is /usr/local/bin/.., and cleanPath takes the ".." out
    // of the paths returned.
    const QString prefix = QFileInfo(program).absoluteDir().filePath(QStringLiteral(".."));
    QStringList found;
    QStringList seen;
    for (const QString &folder : {prefix + QStringLiteral("/lib/systemd/system"), QStringLiteral("/usr/lib/systemd/system"),
                                  QStringLiteral("/lib/systemd/system"), QStringLiteral("/usr/local/lib/systemd/system")}) {
        for (const QString &unitName : kUnitNames) {
            const QFileInfo unit(QDir(folder).filePath(unitName));
            // Where /lib is a link to /usr/lib, the same unit turns up under both; the canonical
            // path lets it be listed once. It is empty for a missing file, hence the check for
            // existence first.
            if (!unit.exists() || seen.contains(unit.canonicalFilePath()))
                continue;
            seen << unit.canonicalFilePath();
            found << QDir::cleanPath(unit.absoluteFilePath());
        }
    }
    return found;
}

// Does what quotedPath does and also doubles "$", because systemd expands variables in a command
// line: /srv/50%/a$b becomes "/srv/50%%/a$$b", quotes included.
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
    if (!plan.userUnits) {
        // Units in /etc would take the place of the package's without a word.
        if (const QStringList packaged = packagedUnits(program); !packaged.isEmpty())
            throw AppError(QStringLiteral("已安装的软件包带有 Brontide 的 systemd 单元：\n  %1\n"
                                          "-regserver 不写会取代它们的单元，什么也没有改动。请直接使用这些单元："
                                          "设置写在 /etc/brontide/brontide.conf，端口用 systemctl edit brontide.socket 修改")
                               .arg(packaged.join(QStringLiteral("\n  "))));
    }
    // A relative path would be looked up from the service's working directory and not from where
    // this command was run, so a file's path is made absolute. Other database texts are passed on
    // unchanged.
    const bool localFile = isLocalFile(options.databasePath);
    const QString database = localFile ? QFileInfo(options.databasePath).absoluteFilePath() : options.databasePath;
    // Every text first, so that a missing template leaves nothing half written.
    QList<std::pair<QString, QString>> units;
    for (const QString &unitName : kUnitNames) {
        QString text = readTemplate(unitName);
        text.replace(QStringLiteral("@BRONTIDE_EXEC@"), quotedForExecStart(QFileInfo(program).absoluteFilePath()));
        // The value brings its own leading blank, which keeps it apart from whatever stands before
        // the marker.
        text.replace(QStringLiteral("@BRONTIDE_ARGUMENTS@"), QStringLiteral(" --database ") + quotedForExecStart(database));
        text.replace(QStringLiteral("@BRONTIDE_LISTEN@"), listenStream(options));
        // User units run as the user who installed them and cannot change user; system
        // units run as the package's own user, confined as the package's service is.
        text.replace(QStringLiteral("@BRONTIDE_CONFINEMENT@\n"),
                     plan.userUnits ? QString() : confinementFor(localFile ? QFileInfo(database).absolutePath() : QString()));
        units.append({QDir(plan.directory).filePath(unitName), text});
    }
    // mkpath also succeeds when the folder is already there, so installing again replaces the
    // units in place.
    if (!QDir().mkpath(plan.directory))
        throw AppError(QStringLiteral("无法创建目录 %1").arg(plan.directory));
    QStringList written;
    for (const auto &[path, text] : units) {
        writeFile(path, text);
        written << path;
    }
    return written;
}

QStringList removeUnits(const UnitPlan &plan)
{
    QStringList present;
    for (const QString &unitName : kUnitNames) {
        if (QFileInfo::exists(QDir(plan.directory).filePath(unitName)))
            present << unitName;
    }
    // With neither unit there, nothing is checked or refused, so removing twice does no harm.
    if (present.isEmpty())
        return {};
    const QString systemctl = plan.userUnits ? QStringLiteral("systemctl --user") : QStringLiteral("systemctl");
    const QString stopFirst = QStringLiteral("请先执行 %1 disable --now brontide.socket brontide.service，再运行 -unregserver；"
                                             "什么也没有删除")
                                  .arg(systemctl);
    // Enabled: systemd keeps a link to the socket unit in the folder's wants folder.
    const QString wanted = QDir(plan.directory).filePath(QStringLiteral("sockets.target.wants/brontide.socket"));
    // exists follows links and is false for one whose target has gone, so isSymLink is needed to
    // notice a dangling link, which still means enabled.
    if (QFileInfo(wanted).isSymLink() || QFileInfo::exists(wanted))
        throw AppError(QStringLiteral("brontide.socket 仍处于启用状态（%1）。").arg(wanted) + stopFirst);
    // For a folder given by the caller, systemctl would answer for units of the same names from
    // elsewhere, so it is not asked.
    if (plan.systemdReads) {
        if (const QStringList active = activeUnits(plan); !active.isEmpty())
            throw AppError(QStringLiteral("%1 仍在运行。").arg(active.join(QStringLiteral("、"))) + stopFirst);
    }
    // Deleting a file takes write and search permission on its folder, not on the file. Asking
    // beforehand avoids finding out halfway, with one unit already gone.
    if (::access(QFile::encodeName(plan.directory).constData(), W_OK | X_OK) != 0)
        throw AppError(QStringLiteral("没有权限删除 %1 中的单元文件（需要对这个文件夹的写权限）；什么也没有删除").arg(plan.directory));
    QStringList removed;
    for (const QString &unitName : kUnitNames) {
        const QString path = QDir(plan.directory).filePath(unitName);
        // One unit may be there without the other; the result lists only files that were deleted.
        if (!QFile::exists(path))
            continue;
        if (!QFile::remove(path))
            throw AppError(QStringLiteral("无法删除 %1").arg(path));
        removed << path;
    }
    return removed;
}
