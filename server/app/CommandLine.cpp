#include "CommandLine.h"
#include "Error.h"

namespace {
// "-regserver", "/RegServer", "--regserver": the switches of the start protocol.
bool isSwitch(const QString &argument, const char *name)
{
    QStringView word(argument);
    if (word.startsWith(u"--"))
        word = word.mid(2);
    else if (word.startsWith(u'-') || word.startsWith(u'/'))
        word = word.mid(1);
    else
        return false;
    return word.compare(QLatin1StringView(name), Qt::CaseInsensitive) == 0;
}

class ArgumentCursor {
public:
    explicit ArgumentCursor(const QStringList &arguments) : m_arguments(arguments) {}
    bool atEnd() const { return m_index >= m_arguments.size(); }
    QString take() { return m_arguments.at(m_index++); }
    // The value of "--name VALUE" or "--name=VALUE".
    QString valueOf(const QString &argument, const QString &name)
    {
        const qsizetype equals = argument.indexOf(u'=');
        if (equals >= 0)
            return argument.mid(equals + 1);
        if (atEnd())
            throw AppError(QStringLiteral("选项 %1 缺少取值").arg(name));
        return take();
    }

private:
    const QStringList &m_arguments;
    qsizetype m_index = 0;
};

int numberIn(const QString &text, const QString &option, int low, int high)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok || value < low || value > high)
        throw AppError(QStringLiteral("选项 %1 的取值“%2”无效，应为 %3 到 %4 之间的整数").arg(option, text).arg(low).arg(high));
    return value;
}

QHostAddress addressIn(const QString &text)
{
    if (text.compare(QLatin1StringView("any"), Qt::CaseInsensitive) == 0)
        return QHostAddress(QHostAddress::Any);
    if (text.compare(QLatin1StringView("localhost"), Qt::CaseInsensitive) == 0)
        return QHostAddress(QHostAddress::LocalHost);
    QHostAddress address;
    if (!address.setAddress(text))
        throw AppError(QStringLiteral("监听地址“%1”无效，应为 IP 地址、any 或 localhost").arg(text));
    return address;
}
} // namespace

CommandLine parseCommandLine(const QStringList &arguments)
{
    CommandLine line;
    ArgumentCursor cursor(arguments);
    auto setAction = [&line](CommandLine::Action action, const QString &argument) {
        if (line.action != CommandLine::Action::Run && line.action != action)
            throw AppError(QStringLiteral("“%1”不能与其他一次性命令同时使用").arg(argument));
        line.action = action;
    };
    while (!cursor.atEnd()) {
        const QString argument = cursor.take();
        const QString name = argument.section(u'=', 0, 0);
        if (name == u"--help" || name == u"-h" || argument == u"/?") {
            line.action = CommandLine::Action::Help;
        } else if (name == u"--port") {
            line.options.port = quint16(numberIn(cursor.valueOf(argument, name), name, 0, 65535));
        } else if (name == u"--listen") {
            line.options.listenAddress = addressIn(cursor.valueOf(argument, name));
        } else if (name == u"--database") {
            line.options.databasePath = cursor.valueOf(argument, name);
            if (line.options.databasePath.isEmpty())
                throw AppError(QStringLiteral("选项 --database 的取值不能为空"));
        } else if (name == u"--headless") {
            line.options.headless = true;
        } else if (name == u"--add-operator") {
            setAction(CommandLine::Action::AddOperator, argument);
            line.operatorName = cursor.valueOf(argument, name);
        } else if (name == u"--generate-demo") {
            setAction(CommandLine::Action::GenerateDemo, argument);
            line.demoInvoices = numberIn(cursor.valueOf(argument, name), name, 0, 10'000'000);
        } else if (name == u"--unit-dir") {
            line.unitDir = cursor.valueOf(argument, name);
        } else if (isSwitch(argument, "regserver")) {
            setAction(CommandLine::Action::RegisterUnits, argument);
        } else if (isSwitch(argument, "unregserver")) {
            setAction(CommandLine::Action::UnregisterUnits, argument);
        } else if (isSwitch(argument, "automation") || isSwitch(argument, "embedding")) {
            line.options.onDemand = true;
            line.options.headless = true;
        } else {
            throw AppError(QStringLiteral("无法识别的参数“%1”（--help 显示用法）").arg(argument));
        }
    }
    return line;
}

QString usageText()
{
    return QStringLiteral(
        "用法：Brontide [选项]\n"
        "三层销售服务器：为客户端提供销售数据库。\n"
        "\n"
        "  --port N              监听的 TCP 端口（默认 211）\n"
        "  --listen ADDRESS      监听的地址（默认 any，即所有地址）\n"
        "  --database PATH       数据库文件（默认为程序所在目录下的 sale.db）\n"
        "  --headless            不显示控制台窗口；连接列表的变化输出到标准输出\n"
        "  --add-operator NAME   添加操作员（已存在则重设口令）后退出；口令取自环境变量\n"
        "                        BRONTIDE_PASSWORD，未设置时在终端上输入\n"
        "  --generate-demo N     向数据库写入 N 张演示销售单后退出\n"
        "  -regserver            安装 systemd 的 socket 与 service 单元（按需启动）后退出\n"
        "  -unregserver          删除这些单元后退出\n"
        "  --unit-dir DIR        单元文件所在目录（默认：root 为 /etc/systemd/system，\n"
        "                        其他用户为 ~/.config/systemd/user）\n"
        "  -automation, -embedding\n"
        "                        按需启动：接管 systemd 传入的监听套接字，\n"
        "                        最后一个连接关闭后自动退出\n"
        "  --help                显示本说明\n");
}
