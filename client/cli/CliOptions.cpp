/*
 * Turns the arguments of quenby-cli into a CliOptions in two passes. First the parser from
 * makeParser runs a callback for each option, which writes straight into the options, while plain
 * words are collected in order. Then interpret reads those words as a command and checks them
 * against the options given. Callers choose how errors reach them: parseCliOptions lets UsageError
 * through, while readCliOptions turns it into an exit status.
 */
#include "CliOptions.h"
#include "OptionParser.h"

#include <memory>

namespace {
const QString kUsage = QStringLiteral(
    "\n  quenby-cli --server 主机[:端口] --user 操作员 fetch 提供者 [命令文本] [--param 名称=值 ...]\n"
    "  quenby-cli --server 主机[:端口] --user 操作员 execute 提供者 命令文本 [--param 名称=值 ...]\n"
    "  quenby-cli --server 主机[:端口] --user 操作员 call 方法 [参数 ...]\n"
    "  quenby-cli --server 主机[:端口] --user 操作员 print-invoice 发票号 ... --pdf 文件\n"
    "  quenby-cli --server 主机[:端口] --user 操作员 audit|unaudit 发票号\n"
    "  quenby-cli --server 主机[:端口] --user 操作员 history [--invoice 发票号] [--from 日期] [--to 日期]");

// An unreadable date throws instead of giving a null one, so in interpret a null from or to can
// only mean that the option was not given. A day that does not exist, such as 2023-02-30, is
// refused too.
QDate dateOption(const QString &text, const QString &option)
{
    const QDate date = QDate::fromString(text.trimmed(), QStringLiteral("yyyy-MM-dd"));
    if (!date.isValid())
        throw UsageError(QStringLiteral("%1 的日期应写成 yyyy-MM-dd：%2").arg(option, text));
    return date;
}

// Options go into options, the words of the command into words.
std::unique_ptr<OptionParser> makeParser(CliOptions &options, QStringList &words)
{
    // The callbacks below keep references to options and words, so both must outlive the returned
    // parser.
    auto parser = std::make_unique<OptionParser>(QStringLiteral("quenby-cli"), kUsage,
                                                 QStringLiteral("Brontide 服务器的命令行客户端：登录后执行一个请求。"));
    parser->value({QStringLiteral("server")}, QStringLiteral("主机[:端口]"), QStringLiteral("服务器地址，端口默认 211"),
                  [&options](const QString &v) {
                      // The result of the call is dropped; what is stored is the trimmed text,
                      // port included.
                      parseHostPort(v, QStringLiteral("--server"));
                      options.server = v.trimmed();
                  });
    parser->value({QStringLiteral("user")}, QStringLiteral("操作员"), QStringLiteral("登录的操作员"),
                  [&options](const QString &v) { options.user = v; });
    parser->value({QStringLiteral("param")}, QStringLiteral("名称=值"), QStringLiteral("绑定命令文本中的 :名称 标记（可多次给出）"),
                  [&options](const QString &pair) {
                      const qsizetype eq = pair.indexOf(u'=');
                      // This refuses both a missing equals sign (-1) and an empty name (0). Only
                      // the first sign splits: a=b=c gives the name a and the value b=c, and a=
                      // gives an empty value. Repeated names are all kept, in the order given.
                      if (eq <= 0)
                          throw UsageError(QStringLiteral("参数应写成 名称=值：%1").arg(pair));
                      options.params.append(Param{pair.left(eq), pair.mid(eq + 1)});
                  });
    parser->value({QStringLiteral("pdf")}, QStringLiteral("文件"), QStringLiteral("print-invoice 写入的 PDF 文件"),
                  [&options](const QString &v) { options.pdfPath = v; });
    parser->value({QStringLiteral("invoice")}, QStringLiteral("发票号"), QStringLiteral("history 只列出这张发票的修改记录"),
                  [&options](const QString &v) { options.invoice = v; });
    parser->value({QStringLiteral("from")}, QStringLiteral("日期"), QStringLiteral("history 从这一天（yyyy-MM-dd）列起"),
                  [&options](const QString &v) { options.from = dateOption(v, QStringLiteral("--from")); });
    parser->value({QStringLiteral("to")}, QStringLiteral("日期"), QStringLiteral("history 列到这一天（yyyy-MM-dd）为止"),
                  [&options](const QString &v) { options.to = dateOption(v, QStringLiteral("--to")); });
    addClientTlsOptions(*parser, options.tls);
    parser->refuse(QStringLiteral("password"),
                   QStringLiteral("口令不能写在命令行上，请用环境变量 QUENBY_PASSWORD 或在提示时输入"));
    // The first word collected here is the command. Because the test below looks at the words
    // gathered so far, --server and --user must stand before call.
    parser->positionals(QStringLiteral("命令 提供者|方法 [...]"), [&words](const QString &w) { words.append(w); });
    // Everything after "call" is the method and its arguments, even words with "--".
    parser->positionalOnlyWhen([&words] { return !words.isEmpty() && words.first() == QLatin1String("call"); });
    parser->epilogue(QStringLiteral("口令取自环境变量 QUENBY_PASSWORD，未设置时在终端上询问。\n"
                                    "出错时退出状态为 1，命令行有误时为 2。"));
    return parser;
}

// Takes words by value because it removes the command, and then the target, from the front. It
// throws at the first rule broken, by which time options may already be partly filled in.
void interpret(CliOptions &options, QStringList words)
{
    if (options.server.isEmpty())
        throw UsageError(QStringLiteral("缺少 --server"));
    if (options.user.isEmpty())
        throw UsageError(QStringLiteral("缺少 --user"));
    if (words.isEmpty())
        throw UsageError(QStringLiteral("缺少命令（fetch、execute、call、print-invoice、audit、unaudit 或 history）"));
    const QString command = words.takeFirst();
    const bool history = command == QLatin1String("history");
    // Tested once, ahead of the branches, so that no other command silently ignores these options.
    if (!history && (!options.invoice.isEmpty() || !options.from.isNull() || !options.to.isNull()))
        throw UsageError(QStringLiteral("只有 history 接受 --invoice、--from 和 --to"));
    if (history || command == QLatin1String("audit") || command == QLatin1String("unaudit")) {
        if (!options.params.isEmpty() || !options.pdfPath.isEmpty())
            throw UsageError(QStringLiteral("%1 不接受 --param 或 --pdf").arg(command));
        if (history) {
            options.command = CliOptions::Command::History;
            if (!words.isEmpty())
                throw UsageError(QStringLiteral("history 不接受其他参数：%1").arg(words.first()));
            // Compared only when both ends are given; equal dates pass and list a single day.
            if (!options.from.isNull() && !options.to.isNull() && options.from > options.to)
                throw UsageError(QStringLiteral("--from 晚于 --to"));
            return;
        }
        options.command = command == QLatin1String("audit") ? CliOptions::Command::Audit : CliOptions::Command::Unaudit;
        if (words.size() != 1)
            throw UsageError(QStringLiteral("%1 需要一个发票号").arg(command));
        options.target = words.first();
        return;
    }
    if (command == QLatin1String("print-invoice")) {
        options.command = CliOptions::Command::PrintInvoice;
        if (words.isEmpty())
            throw UsageError(QStringLiteral("print-invoice 缺少发票号"));
        if (options.pdfPath.isEmpty())
            throw UsageError(QStringLiteral("print-invoice 需要 --pdf 文件"));
        if (!options.params.isEmpty())
            throw UsageError(QStringLiteral("print-invoice 不接受 --param"));
        options.args = words;
        return;
    }
    if (!options.pdfPath.isEmpty())
        throw UsageError(QStringLiteral("只有 print-invoice 接受 --pdf"));
    // Unknown names are turned away before the target is asked for, so a mistyped command alone is
    // reported as unknown, not as incomplete. It also means that the last branch below can only be
    // call.
    if (command != QLatin1String("fetch") && command != QLatin1String("execute") && command != QLatin1String("call"))
        throw UsageError(QStringLiteral("未知命令：%1").arg(command));
    if (words.isEmpty())
        throw UsageError(QStringLiteral("命令 %1 缺少提供者或方法名").arg(command));
    options.target = words.takeFirst();
    if (command == QLatin1String("fetch")) {
        options.command = CliOptions::Command::Fetch;
        // With the target already taken, at most the command text is left. A text with spaces must
        // therefore arrive as one argument; without any, value(0) gives an empty string.
        if (words.size() > 1)
            throw UsageError(QStringLiteral("fetch 只接受一个命令文本"));
        options.commandText = words.value(0);
    } else if (command == QLatin1String("execute")) {
        options.command = CliOptions::Command::Execute;
        if (words.size() != 1)
            throw UsageError(QStringLiteral("execute 需要一个命令文本"));
        options.commandText = words.first();
    } else {
        options.command = CliOptions::Command::Call;
        options.args = words;
        // Only a --param placed before call can get here; one placed after it is an ordinary word
        // and goes to the method as an argument.
        if (!options.params.isEmpty())
            throw UsageError(QStringLiteral("call 不接受 --param"));
    }
}
} // namespace

QString cliUsage()
{
    // Nothing is parsed here; these two only give the callbacks something to refer to while the
    // help text is built.
    CliOptions options;
    QStringList words;
    return makeParser(options, words)->helpText();
}

CliOptions parseCliOptions(const QStringList &arguments)
{
    CliOptions options;
    QStringList words;
    // When parse returns true, interpret is skipped, so a missing --server or command raises no
    // error.
    if (!makeParser(options, words)->parse(arguments))
        interpret(options, words);
    return options;
}

std::optional<int> readCliOptions(const QStringList &arguments, CliOptions &options)
{
    // Clears whatever the caller's object held; otherwise old parameters would stay in front of
    // the new ones, since --param appends.
    options = CliOptions();
    QStringList words;
    const std::unique_ptr<OptionParser> parser = makeParser(options, words);
    if (const std::optional<int> status = parser->process(arguments))
        return status;
    // Errors from interpret arise after process has returned, so they are caught here and handed
    // to the same parser to report.
    try {
        interpret(options, words);
    } catch (const UsageError &error) {
        return parser->reportUsageError(error.message());
    }
    // No status means that options passed every check and the program can go on.
    return std::nullopt;
}
