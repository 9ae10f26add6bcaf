/*
 * Turns the program's arguments and an INI settings file into one filled CommandLine. makeParser
 * builds an option table whose callbacks write straight into the caller's CommandLine and Given,
 * so parsing and filling are one step. Given remembers which settings came as options;
 * applySettingsFile runs afterwards and uses that record to let the command line win. A bad value
 * becomes a UsageError, which parseCommandLine lets out to its caller, while readCommandLine
 * reports those of the settings file itself and hands back an exit status.
 */
#include "CommandLine.h"
#include "Database.h"
#include "OptionParser.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <cstdio>
#include <memory>

namespace {
// Both bounds are inclusive. Text that is empty, not a decimal integer or too large for int leaves
// ok false and is refused with the same message as a value out of range.
int numberIn(const QString &text, const QString &option, int low, int high)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok || value < low || value > high)
        throw UsageError(QStringLiteral("选项 %1 的取值“%2”无效，应为 %3 到 %4 之间的整数").arg(option, text).arg(low).arg(high));
    return value;
}

// Takes a literal IPv4 or IPv6 address or one of two words in any letter case. No name is looked
// up, so a host name other than localhost is refused.
QHostAddress addressIn(const QString &text)
{
    if (text.compare(QLatin1StringView("any"), Qt::CaseInsensitive) == 0)
        return QHostAddress(QHostAddress::Any);
    if (text.compare(QLatin1StringView("localhost"), Qt::CaseInsensitive) == 0)
        return QHostAddress(QHostAddress::LocalHost);
    QHostAddress address;
    if (!address.setAddress(text))
        throw UsageError(QStringLiteral("监听地址“%1”无效，应为 IP 地址、any 或 localhost").arg(text));
    return address;
}

// Anyone on the machine can read a command line: the database password comes from
// libpq's own sources instead.
void refusePassword(const QString &location, const QString &option)
{
    if (locationCarriesPassword(location))
        throw UsageError(QStringLiteral("选项 %1 的地址中不能写口令：请把口令放在 ~/.pgpass（或 PGPASSFILE 指定的文件）、"
                                        "PostgreSQL 服务文件或环境变量 PGPASSWORD 中")
                             .arg(option));
}

// A yes-or-no setting: true/false, yes/no, on/off or 1/0.
bool flagIn(const QString &text, const QString &option)
{
    // Blanks around the word and its letter case do not matter: " Yes " counts as true. An empty
    // value matches neither list and is refused, not read as false.
    const QString word = text.trimmed().toLower();
    if (word == u"true" || word == u"yes" || word == u"on" || word == u"1")
        return true;
    if (word == u"false" || word == u"no" || word == u"off" || word == u"0")
        return false;
    throw UsageError(QStringLiteral("选项 %1 的取值“%2”无效，应为 true 或 false").arg(option, text));
}

// The settings that the command line and the settings file both give: the same
// checks and messages for either.
struct Setting {
    const char *key;
    const char *valueName;
    const char *help;
    // A plain function pointer, so the lambdas in the table can capture nothing: what they store
    // must go through line. Throws UsageError for a value it refuses.
    void (*apply)(CommandLine &line, const QString &value);
};

// One entry serves twice: its key is the option's name after "--" and the key in the [server]
// group. A new entry is therefore accepted in both places at once, but the epilogue in makeParser
// lists the keys by hand and has to be extended with it.
const Setting kSettings[] = {
    {"port", "N", "监听的 TCP 端口（默认 211；0 为任一空闲端口）",
     [](CommandLine &line, const QString &v) { line.options.port = parsePort(v, QStringLiteral("--port"), true); }},
    {"listen", "ADDRESS", "监听的地址（默认 any，即所有地址）",
     [](CommandLine &line, const QString &v) { line.options.listenAddress = addressIn(v); }},
    {"database", "PATH", "数据库文件（默认：安装的程序为 /var/lib/brontide/sale.db，构建目录中的程序为它旁边的 sale.db），"
                         "或 PostgreSQL 数据库：postgresql://用户@主机/库名",
     [](CommandLine &line, const QString &v) {
         // An empty databasePath stands for the default database, so an empty value here would
         // quietly select that one instead of being noticed.
         if (v.isEmpty())
             throw UsageError(QStringLiteral("选项 --database 的取值不能为空"));
         refusePassword(v, QStringLiteral("--database"));
         line.options.databasePath = v;
     }},
    {"log-level", "LEVEL", "写入日志（标准错误输出）的最低级别：debug、info（默认）、warning 或 error",
     [](CommandLine &line, const QString &v) {
         // An unknown name comes back as an empty optional; the level already in line is left
         // alone and the value is refused.
         const std::optional<LogLevel> level = logLevelFromName(v);
         if (!level)
             throw UsageError(QStringLiteral("选项 --log-level 的取值“%1”无效，应为 debug、info、warning 或 error").arg(v));
         line.logLevel = *level;
     }},
    {"statement-timeout", "SECONDS", "客户端的一条语句最多执行的秒数，超过即中止（默认 30；0 为不限）",
     [](CommandLine &line, const QString &v) {
         // Given in seconds, stored in milliseconds: 30 becomes 30000 and 0 stays 0. The limit of
         // one day also keeps the product within int, as 86400 * 1000 is 86,400,000.
         line.options.statementTimeoutMs = numberIn(v, QStringLiteral("--statement-timeout"), 0, 24 * 3600) * 1000;
     }},
    {"audit-own-invoices", "true|false", "制单人可以审核自己开的销售单（默认 false；只有一个操作员的企业用 true）",
     [](CommandLine &line, const QString &v) { line.options.auditOwnInvoices = flagIn(v, QStringLiteral("--audit-own-invoices")); }},
    {"delete-audited", "true|false", "已审核的销售单可以删除（默认 true；false 时数据库拒绝删除）",
     [](CommandLine &line, const QString &v) { line.options.deleteAudited = flagIn(v, QStringLiteral("--delete-audited")); }},
    {"tls-cert", "FILE", "服务器证书（PEM，可含中间证书）；与 --tls-key 一起给出时只接受 TLS 加密连接",
     [](CommandLine &line, const QString &v) { line.options.tlsCertificatePath = v; }},
    {"tls-key", "FILE", "服务器证书的私钥（未加密的 PEM）",
     [](CommandLine &line, const QString &v) { line.options.tlsKeyPath = v; }},
};

// What the command line itself said, beyond the CommandLine it fills.
struct Given {
    QSet<QString> settings; // keys of kSettings given as options
    QString configFile;     // --config
};

// The option table, writing into line and given.
std::unique_ptr<OptionParser> makeParser(CommandLine &line, Given &given)
{
    // The callbacks keep references to line and given and run later, while the parser reads the
    // arguments. Both objects must outlive the parser; the callers declare them before it.
    auto parser = std::make_unique<OptionParser>(
        QStringLiteral("Brontide"), QStringLiteral("Brontide [选项]"),
        QStringLiteral("三层销售服务器：为客户端提供销售数据库。"));
    // Callbacks below capture this lambda by copy, because it is a local that is gone once
    // makeParser returns; the reference to line inside the copy stays good.
    auto setAction = [&line](CommandLine::Action action, const QString &argument) {
        // Repeating the same command passes, a second different one does not: --grant-audit A
        // --revoke-audit B stops at the second option.
        if (line.action != CommandLine::Action::Run && line.action != action)
            throw UsageError(QStringLiteral("“%1”不能与其他一次性命令同时使用").arg(argument));
        line.action = action;
    };
    parser->value({QStringLiteral("config")}, QStringLiteral("FILE"),
                  QStringLiteral("设置文件（默认 %1，不存在时不读）").arg(kDefaultSettingsFile), [&given](const QString &v) {
                      // An empty configFile means that --config was not given; letting one through
                      // would make applySettingsFile fall back to the default file without a word.
                      if (v.isEmpty())
                          throw UsageError(QStringLiteral("选项 --config 的取值不能为空"));
                      given.configFile = v;
                  });
    for (const Setting &setting : kSettings) {
        const QString key = QString::fromLatin1(setting.key);
        // apply and key are captured by value, since the loop variables end with each pass, long
        // before the callback runs.
        parser->value({key}, QString::fromLatin1(setting.valueName), QString::fromUtf8(setting.help),
                      [&line, &given, apply = setting.apply, key](const QString &v) {
                          apply(line, v);
                          // Reached when apply has accepted the value. The key makes
                          // applySettingsFile keep its hands off this setting, even if the option
                          // merely repeated the default.
                          given.settings.insert(key);
                      });
    }
    // Not in kSettings, like the options that follow, so the settings file has no key for it.
    parser->flag({QStringLiteral("skip-quick-check")},
                 QStringLiteral("启动时不做数据库完整性检查（PRAGMA quick_check）；用于读完很费时的大文件"),
                 [&line] { line.options.quickCheck = false; });
    parser->flag({QStringLiteral("headless")}, QStringLiteral("不显示控制台窗口；连接列表的变化输出到标准输出"),
                 [&line] { line.options.headless = true; });
    parser->value({QStringLiteral("add-operator")}, QStringLiteral("NAME"),
                  QStringLiteral("添加操作员后退出；口令取自环境变量 BRONTIDE_PASSWORD，未设置时在终端上输入，不能为空。"
                                 "操作员已存在时，在终端上先询问是否重设其口令，否则需要 --reset-password"),
                  [&line, setAction](const QString &v) {
                      // The action is claimed before the name is stored. operatorName is shared
                      // with --grant-audit and --revoke-audit, and a conflicting command must fail
                      // before it overwrites the name.
                      setAction(CommandLine::Action::AddOperator, QStringLiteral("--add-operator"));
                      line.operatorName = v;
                  });
    parser->flag({QStringLiteral("reset-password")}, QStringLiteral("与 --add-operator 一起：操作员已存在时不再询问，直接重设其口令"),
                 [&line] { line.resetPassword = true; });
    parser->value({QStringLiteral("generate-demo")}, QStringLiteral("N"), QStringLiteral("向数据库写入 N 张演示销售单后退出"),
                  [&line, setAction](const QString &v) {
                      setAction(CommandLine::Action::GenerateDemo, QStringLiteral("--generate-demo"));
                      // Both ends are allowed: 0 is accepted, 10000001 is refused.
                      line.demoInvoices = numberIn(v, QStringLiteral("--generate-demo"), 0, 10'000'000);
                  });
    parser->value({QStringLiteral("backup")}, QStringLiteral("TARGET"),
                  QStringLiteral("把数据库在线备份到文件 TARGET（或文件夹 TARGET 中的新文件）后退出；服务器可照常运行"),
                  [&line, setAction](const QString &v) {
                      setAction(CommandLine::Action::Backup, QStringLiteral("--backup"));
                      if (v.isEmpty())
                          throw UsageError(QStringLiteral("选项 --backup 的取值不能为空"));
                      line.backupTarget = v;
                  });
    parser->value({QStringLiteral("copy-to")}, QStringLiteral("TARGET"),
                  QStringLiteral("把 --database 的全部数据复制到空数据库 TARGET 后退出（SQLite 文件或 postgresql:// 地址，"
                                 "口令取自 libpq 的 PGPASSFILE、服务文件或环境变量）"),
                  [&line, setAction](const QString &v) {
                      setAction(CommandLine::Action::CopyTo, QStringLiteral("--copy-to"));
                      if (v.isEmpty())
                          throw UsageError(QStringLiteral("选项 --copy-to 的取值不能为空"));
                      // The target may be a PostgreSQL address just as --database may, so the same
                      // rule about passwords applies to it.
                      refusePassword(v, QStringLiteral("--copy-to"));
                      line.copyTarget = v;
                  });
    parser->value({QStringLiteral("grant-audit")}, QStringLiteral("NAME"), QStringLiteral("给操作员审核权后退出"),
                  [&line, setAction](const QString &v) {
                      setAction(CommandLine::Action::GrantAudit, QStringLiteral("--grant-audit"));
                      line.operatorName = v;
                  });
    parser->value({QStringLiteral("revoke-audit")}, QStringLiteral("NAME"), QStringLiteral("收回操作员的审核权后退出"),
                  [&line, setAction](const QString &v) {
                      setAction(CommandLine::Action::RevokeAudit, QStringLiteral("--revoke-audit"));
                      line.operatorName = v;
                  });
    parser->flag({QStringLiteral("verify-history")},
                 QStringLiteral("校验修改记录的哈希链后退出：完好时输出记录条数（退出码 0），否则指出第一条被改动、删除或"
                                "插错位置的记录（退出码 1）"),
                 [&line, setAction] { setAction(CommandLine::Action::VerifyHistory, QStringLiteral("--verify-history")); });
    parser->switchWord(QStringLiteral("regserver"), QStringLiteral("安装 systemd 的 socket 与 service 单元（按需启动）后退出"),
                       [setAction] { setAction(CommandLine::Action::RegisterUnits, QStringLiteral("-regserver")); });
    parser->switchWord(QStringLiteral("unregserver"), QStringLiteral("删除这些单元后退出"),
                       [setAction] { setAction(CommandLine::Action::UnregisterUnits, QStringLiteral("-unregserver")); });
    parser->value({QStringLiteral("unit-dir")}, QStringLiteral("DIR"),
                  QStringLiteral("单元文件所在目录（默认：root 为 /etc/systemd/system，其他用户为 ~/.config/systemd/user）"),
                  [&line](const QString &v) { line.unitDir = v; });
    // Leaves the action at Run: these switches change how the server runs and are no one-shot
    // command. On-demand mode implies headless, whether or not --headless is given.
    const auto onDemand = [&line] {
        line.options.onDemand = true;
        line.options.headless = true;
    };
    parser->switchWord(QStringLiteral("automation"), QStringLiteral("按需启动：接管 systemd 传入的监听套接字，最后一个连接关闭后自动退出"),
                       onDemand);
    parser->switchWord(QStringLiteral("embedding"), QStringLiteral("同 -automation"), onDemand);
    // Sets the action directly and not through setAction, so it replaces a one-shot command given
    // before it instead of clashing with it. readCommandLine looks for this action after parsing
    // and prints the help.
    parser->switchWord(QStringLiteral("?"), QStringLiteral("同 --help"), [&line] { line.action = CommandLine::Action::Help; });
    parser->epilogue(QStringLiteral(
        "设置文件为 INI 格式，可在 [server] 组中写 port、listen、database、log-level、statement-timeout、\n"
        "audit-own-invoices、delete-audited、tls-cert、tls-key，\n"
        "取值与同名选项相同，例如：\n"
        "  [server]\n"
        "  port = 2110\n"
        "  database = /var/lib/brontide/sale.db\n"
        "命令行上的选项优先于设置文件。"));
    return parser;
}

// The settings file fills what the command line left unset. --config must name a file
// that exists; the default file may be missing.
void applySettingsFile(CommandLine &line, const Given &given, const QString &defaultSettingsFile)
{
    // A file named with --config replaces the default one; the two are not merged.
    const QString path = given.configFile.isEmpty() ? defaultSettingsFile : given.configFile;
    // A missing default file ends here silently, and an empty defaultSettingsFile turns the
    // default off. A file named by --config goes on to readSettingsFile even when it does not
    // exist, so that its absence is not passed over.
    if (path.isEmpty() || (given.configFile.isEmpty() && !QFileInfo::exists(path)))
        return;
    QStringList keys;
    for (const Setting &setting : kSettings)
        keys << QString::fromLatin1(setting.key);
    const QList<std::pair<QString, QString>> entries = readSettingsFile(path, keys);
    // Set once reading has succeeded, so a non-empty settingsFile names a file that was really
    // read.
    line.settingsFile = path;
    // Entries are applied in order and given.settings is not changed here, so of two entries with
    // the same key the later one stands.
    for (const auto &[key, value] : entries) {
        for (const Setting &setting : kSettings) {
            if (key != QLatin1StringView(setting.key))
                continue;
            // A value the command line overrides is still checked: a broken file is
            // reported now, not on the day the option is dropped.
            CommandLine scratch;
            try {
                // With --port 2110 on the command line and port = 5000 in the file, 5000 is
                // checked and stored in scratch, which is then dropped, and line keeps 2110.
                setting.apply(given.settings.contains(key) ? scratch : line, value);
            } catch (const UsageError &error) {
                // The inner message speaks of the option, such as --port; the file and key are put
                // in front so the administrator looks in the right place.
                throw UsageError(QStringLiteral("设置文件“%1”中的 [server] %2：%3").arg(path, key, error.message()));
            }
        }
    }
}

// Help and version do without the settings file, so a broken one cannot keep them from being
// shown. One-shot commands do read it, as it may name their database.
bool readsSettings(const CommandLine &line)
{
    return line.action != CommandLine::Action::Help && line.action != CommandLine::Action::Version;
}
} // namespace

CommandLine parseCommandLine(const QStringList &arguments, const QString &defaultSettingsFile)
{
    CommandLine line;
    Given given;
    const std::unique_ptr<OptionParser> parser = makeParser(line, given);
    // A true result means that parsing ended at a request for help or version, and that request
    // replaces an action set by earlier options.
    if (parser->parse(arguments))
        line.action = parser->helpRequested() ? CommandLine::Action::Help : CommandLine::Action::Version;
    if (readsSettings(line))
        applySettingsFile(line, given, defaultSettingsFile);
    return line;
}

// An empty result means that line is complete and the program should go on, with the server or
// with the one-shot command in line.action.
std::optional<int> readCommandLine(const QStringList &arguments, CommandLine &line, const QString &defaultSettingsFile)
{
    // Drops whatever the caller had in line before the callbacks write to that same object.
    line = CommandLine();
    Given given;
    const std::unique_ptr<OptionParser> parser = makeParser(line, given);
    if (const std::optional<int> status = parser->process(arguments))
        return status;
    // The parser knows this switch as an ordinary callback and returns no status for it. Handled
    // ahead of the settings file, so a faulty file does not get in the way of the help.
    if (line.action == CommandLine::Action::Help) { // "/?"
        const QString help = parser->helpText();
        std::fputs(help.toUtf8().constData(), stdout);
        return 0;
    }
    try {
        applySettingsFile(line, given, defaultSettingsFile);
    } catch (const UsageError &error) {
        return parser->reportUsageError(error.message());
    }
    // Tested after parsing, since the two options may come in either order.
    if (line.resetPassword && line.action != CommandLine::Action::AddOperator)
        return parser->reportUsageError(QStringLiteral("--reset-password 只能与 --add-operator 一起使用"));
    // From the command line, the settings file or one from each.
    if (line.options.tlsCertificatePath.isEmpty() != line.options.tlsKeyPath.isEmpty())
        return parser->reportUsageError(QStringLiteral("--tls-cert 与 --tls-key 必须同时给出"));
    return std::nullopt;
}

// Builds the table just for its text. No callback runs, so line and given stay at their defaults.
QString usageText()
{
    CommandLine line;
    Given given;
    return makeParser(line, given)->helpText();
}

// The folder's last component decides: /usr/bin gives the fixed path, /home/u/build gives
// /home/u/build/sale.db. Pass it without a trailing slash, as fileName() of "/usr/bin/" is empty
// and would count as a build tree.
QString defaultDatabasePath(const QString &programFolder)
{
    if (QFileInfo(programFolder).fileName() == u"bin")
        return QStringLiteral("/var/lib/brontide/sale.db");
    return QDir(programFolder).filePath(QStringLiteral("sale.db"));
}
