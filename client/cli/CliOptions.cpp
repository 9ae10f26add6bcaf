#include "CliOptions.h"
#include "Error.h"

QString cliUsage()
{
    return QStringLiteral(
        "用法：\n"
        "  quenby-cli --server 主机[:端口] --user 操作员 fetch 提供者 [命令文本] [--param 名称=值 ...]\n"
        "  quenby-cli --server 主机[:端口] --user 操作员 execute 提供者 命令文本 [--param 名称=值 ...]\n"
        "  quenby-cli --server 主机[:端口] --user 操作员 call 方法 [参数 ...]\n"
        "口令取自环境变量 QUENBY_PASSWORD，未设置时在终端上询问。");
}

static AppError usageError(const QString &what)
{
    return AppError(what + u'\n' + cliUsage());
}

CliOptions parseCliOptions(const QStringList &arguments)
{
    CliOptions options;
    QStringList positional;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &a = arguments[i];
        auto value = [&]() -> QString {
            if (i + 1 >= arguments.size())
                throw usageError(QStringLiteral("选项 %1 缺少取值").arg(a));
            return arguments[++i];
        };
        if (!positional.isEmpty() && positional.first() == QLatin1String("call")) {
            // Everything after the method name is an argument, even when it starts with "--".
            positional.append(a);
        } else if (a == QLatin1String("--server")) {
            options.server = value();
        } else if (a == QLatin1String("--user")) {
            options.user = value();
        } else if (a == QLatin1String("--param")) {
            const QString pair = value();
            const qsizetype eq = pair.indexOf(u'=');
            if (eq <= 0)
                throw usageError(QStringLiteral("参数应写成 名称=值：%1").arg(pair));
            options.params.append(Param{pair.left(eq), pair.mid(eq + 1)});
        } else if (a == QLatin1String("--password")) {
            throw usageError(QStringLiteral("口令不能写在命令行上，请用环境变量 QUENBY_PASSWORD 或在提示时输入"));
        } else if (a.startsWith(QLatin1String("--"))) {
            throw usageError(QStringLiteral("未知选项：%1").arg(a));
        } else {
            positional.append(a);
        }
    }
    if (options.server.isEmpty())
        throw usageError(QStringLiteral("缺少 --server"));
    if (options.user.isEmpty())
        throw usageError(QStringLiteral("缺少 --user"));
    if (positional.isEmpty())
        throw usageError(QStringLiteral("缺少命令（fetch、execute 或 call）"));
    const QString command = positional.takeFirst();
    if (positional.isEmpty())
        throw usageError(QStringLiteral("命令 %1 缺少提供者或方法名").arg(command));
    options.target = positional.takeFirst();
    if (command == QLatin1String("fetch")) {
        options.command = CliOptions::Command::Fetch;
        if (positional.size() > 1)
            throw usageError(QStringLiteral("fetch 只接受一个命令文本"));
        options.commandText = positional.value(0);
    } else if (command == QLatin1String("execute")) {
        options.command = CliOptions::Command::Execute;
        if (positional.size() != 1)
            throw usageError(QStringLiteral("execute 需要一个命令文本"));
        options.commandText = positional.first();
    } else if (command == QLatin1String("call")) {
        options.command = CliOptions::Command::Call;
        options.args = positional;
        if (!options.params.isEmpty())
            throw usageError(QStringLiteral("call 不接受 --param"));
    } else {
        throw usageError(QStringLiteral("未知命令：%1").arg(command));
    }
    return options;
}
