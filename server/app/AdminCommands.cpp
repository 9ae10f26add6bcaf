/*
 * Carries out the administrative commands of the server program, each taking the parsed command
 * line and returning the process exit status. Commands that work on an open database run
 * prepareDatabase on its path first and only then open it; the backup passes the path on instead,
 * and the systemd commands work on unit files. The real work is done by the called modules, while
 * the code here orders the steps, asks for confirmation and reports. Results go to standard
 * output, and the failures reported here by status go to standard error.
 */
#include "AdminCommands.h"
#include "Database.h"
#include "DatabaseBackup.h"
#include "DatabaseCopy.h"
#include "DatabaseStartup.h"
#include "DemoData.h"
#include "HistoryChain.h"
#include "InterruptCleanup.h"
#include "Operators.h"
#include "PasswordPrompt.h"
#include "SystemdUnits.h"

#include <QElapsedTimer>
#include <QFileInfo>

#include <cstdio>
#include <pwd.h>

namespace {
// Flushing after each line shows progress at once, even when standard output is a pipe and would
// be buffered in blocks.
void print(const QString &text)
{
    std::fputs(qPrintable(text + u'\n'), stdout);
    std::fflush(stdout);
}

// The command string for systemctl in the unit's scope.
QString systemctl(const UnitPlan &plan)
{
    return plan.userUnits ? QStringLiteral("systemctl --user") : QStringLiteral("systemctl");
}
} // namespace

int addOperatorCommand(const CommandLine &line)
{
    prepareDatabase(line.options.databasePath, {line.options.quickCheck});
    auto db = Database::open(line.options.databasePath);
    // A name given again is more often a slip than a reset: a reset is asked for.
    if (!line.resetPassword && operators::exists(*db, line.operatorName)
        && !confirmAtTerminal(QStringLiteral("操作员“%1”已存在。要重设其口令吗？输入 y 确认：").arg(line.operatorName)))
        throw AppError(QStringLiteral("操作员“%1”已存在，口令未改动；要重设其口令，请加上 --reset-password")
                           .arg(line.operatorName));
    // Asked for only after the check above, so nobody types a password for a reset that is then
    // refused.
    const QString password = readNewPassword(line.operatorName);
    const operators::AddResult result = operators::addOrReset(*db, line.operatorName, password);
    // The wording follows what addOrReset reports, not the earlier lookup: with --reset-password
    // that lookup is skipped, and the name may still turn out to be new.
    print(result == operators::AddResult::Added
              ? QStringLiteral("已添加操作员“%1”（%2）").arg(line.operatorName, displayLocation(line.options.databasePath))
              : QStringLiteral("操作员“%1”已存在，口令已重设（%2）").arg(line.operatorName, displayLocation(line.options.databasePath)));
    return 0;
}

int generateDemoCommand(const CommandLine &line)
{
    prepareDatabase(line.options.databasePath, {line.options.quickCheck});
    auto db = Database::open(line.options.databasePath);
    // Started after the database is open, so the time shown covers the generation alone. Dividing
    // by 1000.0 keeps the fraction: 2340 ms prints as 2.3.
    QElapsedTimer timer;
    timer.start();
    generateDemo(*db, line.demoInvoices);
    print(QStringLiteral("已向 %1 写入 %2 张演示销售单（%3 秒）")
              .arg(displayLocation(line.options.databasePath))
              .arg(line.demoInvoices)
              .arg(timer.elapsed() / 1000.0, 0, 'f', 1));
    return 0;
}

int registerUnitsCommand(const CommandLine &line, const QString &program)
{
    // The plan settles both the directory and whether these are user or system units; the hints
    // below depend on that scope.
    const UnitPlan plan = unitPlan(line.unitDir);
    const QStringList files = installUnits(plan, program, line.options);
    print(QStringLiteral("已安装 systemd 单元：\n  %1").arg(files.join(QStringLiteral("\n  "))));
    if (!plan.userUnits) {
        // A missing account only prints a hint, and the command still succeeds, because the units
        // are already installed and the account can be created before they are enabled.
        if (!::getpwnam("brontide"))
            print(QStringLiteral("服务以系统用户 brontide 运行，这个用户还不存在；请先创建："
                                 "adduser --system --group --home /var/lib/brontide --no-create-home brontide"));
        // The ownership hint makes sense only for a database that is a local file. The inner
        // QFileInfo makes the path absolute and the outer one drops the file name: data/q.db, run
        // from /srv, gives /srv/data.
        if (isLocalFile(line.options.databasePath))
            print(QStringLiteral("服务只能写数据库所在的文件夹，它须属于用户 brontide：chown brontide: %1")
                      .arg(QFileInfo(QFileInfo(line.options.databasePath).absoluteFilePath()).absolutePath()));
    }
    print(QStringLiteral("启用按需启动：%1 daemon-reload && %1 enable --now brontide.socket").arg(systemctl(plan)));
    // Ports below 1024 normally need privileges that a user's own systemd lacks. Port 1023 gets
    // the warning, 1024 does not; either way the units stay installed.
    if (plan.userUnits && line.options.port < 1024)
        print(QStringLiteral("注意：端口 %1 低于 1024，用户单元无权监听；请用 --port 选择其他端口，或以 root 安装。")
                  .arg(line.options.port));
    return 0;
}

int unregisterUnitsCommand(const CommandLine &line)
{
    const UnitPlan plan = unitPlan(line.unitDir);
    const QStringList files = removeUnits(plan);
    // Finding nothing to remove counts as success, so the command can be repeated.
    if (files.isEmpty()) {
        print(QStringLiteral("%1 中没有 Brontide 的 systemd 单元").arg(plan.directory));
        return 0;
    }
    print(QStringLiteral("已删除 systemd 单元：\n  %1").arg(files.join(QStringLiteral("\n  "))));
    // systemd keeps loaded units in memory after their files are gone, hence the reload, in the
    // same scope they were installed for.
    print(QStringLiteral("请执行 %1 daemon-reload，让 systemd 忘掉它们").arg(systemctl(plan)));
    return 0;
}

int copyToCommand(const CommandLine &line)
{
    prepareDatabase(line.options.databasePath, {line.options.quickCheck});
    auto source = Database::open(line.options.databasePath);
    auto target = Database::open(line.copyTarget);
    QElapsedTimer timer;
    timer.start();
    // No comparison is made here. The closing message says that counts and checksums agree, so it
    // holds only as long as copyDatabase does not return normally after a mismatch.
    const QList<TableCopy> report = copyDatabase(*source, *target);
    qint64 rows = 0;
    for (const TableCopy &table : report) {
        print(QStringLiteral("表 %1：%2 行，校验和 %3").arg(table.table).arg(table.targetRows).arg(QString::fromLatin1(table.targetChecksum)));
        rows += table.targetRows;
    }
    print(QStringLiteral("已把 %1 复制到 %2：共 %3 行，行数与校验和一致（%4 秒）")
              .arg(displayLocation(line.options.databasePath), displayLocation(line.copyTarget))
              .arg(rows)
              .arg(timer.elapsed() / 1000.0, 0, 'f', 1));
    return 0;
}

int backupCommand(const CommandLine &line)
{
    QElapsedTimer timer;
    timer.start();
    // Stopped half-way, the backup leaves no partial copy behind.
    InterruptCleanup cleanup;
    // The callback arms the cleanup with the file names that backupDatabase reports. It captures
    // cleanup by reference, so that object must be declared before this call and outlive it.
    const BackupReport report = backupDatabase(line.options.databasePath, line.backupTarget,
                                               [&cleanup](const QString &target, const QStringList &files) {
                                                   cleanup.arm(files, QStringLiteral("Brontide：备份被中断，未完成的备份文件已删除，"
                                                                                     "“%1”没有写成").arg(target));
                                               });
    // From here on the backup is complete, and an interrupt must no longer delete its files.
    cleanup.disarm();
    print(QStringLiteral("已把 %1 备份到 %2：%3 张销售单，%4 字节，完整性检查通过（%5 秒）")
              .arg(line.options.databasePath, report.target)
              .arg(report.invoices)
              .arg(report.bytes)
              .arg(timer.elapsed() / 1000.0, 0, 'f', 1));
    return 0;
}

int auditRightCommand(const CommandLine &line, bool grant)
{
    prepareDatabase(line.options.databasePath, {line.options.quickCheck});
    auto db = Database::open(line.options.databasePath);
    // The name is bound as a parameter, so quotes in it cannot alter the statement. The number of
    // affected rows doubles as the check that the operator exists, with no separate lookup.
    const qint64 changed = db->execute(QStringLiteral("UPDATE user1 SET canaudit = :c WHERE username = :u"),
                                       {{QStringLiteral("c"), grant}, {QStringLiteral("u"), line.operatorName}});
    if (changed == 0) {
        std::fputs(qPrintable(QStringLiteral("Brontide：没有名为“%1”的操作员（%2），审核权未改动\n")
                                  .arg(line.operatorName, displayLocation(line.options.databasePath))),
                   stderr);
        return 2;
    }
    print(grant ? QStringLiteral("操作员“%1”已有审核权（%2）").arg(line.operatorName, displayLocation(line.options.databasePath))
                : QStringLiteral("操作员“%1”的审核权已收回（%2）").arg(line.operatorName, displayLocation(line.options.databasePath)));
    return 0;
}

int verifyHistoryCommand(const CommandLine &line)
{
    prepareDatabase(line.options.databasePath, {line.options.quickCheck});
    auto db = Database::open(line.options.databasePath);
    QElapsedTimer timer;
    timer.start();
    const history::Verification result = history::verify(*db);
    // A broken chain comes back as a result, not as an exception. Status 1 lets a script tell it
    // from an intact history.
    if (!result.intact) {
        std::fputs(qPrintable(QStringLiteral("Brontide：%1\n").arg(result.problem)), stderr);
        return 1;
    }
    print(QStringLiteral("修改记录完好：共 %1 条，哈希链校验通过（%2，%3 秒）")
              .arg(result.entries)
              .arg(displayLocation(line.options.databasePath))
              .arg(timer.elapsed() / 1000.0, 0, 'f', 1));
    return 0;
}
