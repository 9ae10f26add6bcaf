// quenby-cli: fetch, execute and call against a Brontide server from a shell, and
// audit invoices and read the change history.
#include "ClientDataSet.h"
#include "CliOptions.h"
#include "CsvWriter.h"
#include "Error.h"
#include "FieldValue.h"
#include "HistoryQuery.h"
#include "InvoiceAuditCall.h"
#include "InvoiceDocument.h"
#include "InvoiceSource.h"
#include "PasswordInput.h"
#include "SocketConnection.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <algorithm>
#include <cstdio>
#include <memory>

namespace {

void printLine(FILE *out, const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), out);
    std::fputc('\n', out);
}

// The --param values bound to the command text's markers; a name without a marker
// is refused in the user's words before anything is sent.
void bindParams(ClientDataSet &data, const CliOptions &options)
{
    for (const Param &p : options.params) {
        const ParamList &markers = data.params();
        const bool marked = std::any_of(markers.cbegin(), markers.cend(), [&p](const Param &marker) {
            return marker.name.compare(p.name, Qt::CaseInsensitive) == 0;
        });
        if (!marked)
            throw AppError(QStringLiteral("命令文本中没有参数标记 :%1，--param %1 无处可用").arg(p.name));
        data.setParam(p.name, p.value);
    }
}

// Every row of an open set as CSV with a header row; a nested field shows how many
// detail rows the record holds.
void writeCsv(const ClientDataSet &data)
{
    CsvWriter csv(stdout);
    QStringList row;
    for (int i = 0; i < data.fieldCount(); ++i)
        row << data.field(i)->fieldName();
    csv.writeRow(row);
    const int rows = data.visibleRowCount();
    for (int r = 0; r < rows; ++r) {
        row.clear();
        for (int i = 0; i < data.fieldCount(); ++i) {
            const FieldType type = data.field(i)->dataType();
            const QVariant v = data.valueAt(r, i);
            row << (type == FieldType::Nested ? QString::number(v.toInt()) : fieldvalue::toText(v, type));
        }
        csv.writeRow(row);
    }
}

void fetch(SocketConnection &connection, const CliOptions &options)
{
    ClientDataSet data;
    data.setRemoteServer(&connection);
    data.setProviderName(options.target);
    data.setCommandText(options.commandText);
    bindParams(data, options);
    data.open();
    writeCsv(data);
}

// The invoice as stored now (header with its lines, as the invoice window fetches it)
// is audited or un-audited; a refusal is an error with the server's word.
void audit(SocketConnection &connection, const CliOptions &options, InvoiceAudit::Action action)
{
    ClientDataSet headers;
    headers.setRemoteServer(&connection);
    headers.setProviderName(QStringLiteral("DataSetProviderxsdtb"));
    headers.setCommandText(QStringLiteral("select * from xsdtb where xsdid=:xsdid"));
    headers.setParam(QStringLiteral("xsdid"), options.target);
    headers.open();
    if (headers.isEmpty())
        throw AppError(QStringLiteral("没有这张销售发票：%1").arg(options.target));
    const AuditAnswer answer = InvoiceAudit::run(headers, action);
    if (!answer.done)
        throw AppError(answer.refusal);
    if (answer.ischeck)
        printLine(stdout, QStringLiteral("%1 已审核，审核人：%2").arg(options.target, answer.shrname.toString()));
    else
        printLine(stdout, QStringLiteral("%1 已弃审").arg(options.target));
}

void history(SocketConnection &connection, const CliOptions &options)
{
    HistoryQuery::Conditions conditions;
    conditions.xsdid = options.invoice;
    conditions.from = options.from;
    conditions.to = options.to;
    ClientDataSet rows;
    rows.setRemoteServer(&connection);
    rows.setProviderName(HistoryQuery::provider());
    HistoryQuery::select(conditions).reopen(rows);
    writeCsv(rows);
}

void execute(SocketConnection &connection, const CliOptions &options)
{
    ClientDataSet data;
    data.setRemoteServer(&connection);
    data.setProviderName(options.target);
    data.setCommandText(options.commandText);
    bindParams(data, options);
    printLine(stdout, QString::number(data.execute()));
}

void call(SocketConnection &connection, const CliOptions &options)
{
    QVariantList args;
    for (const QString &a : options.args)
        args << a;
    const QVariant result = connection.call(options.target, args);
    printLine(stdout, QStringLiteral("result: %1").arg(result.toString()));
    for (qsizetype i = 0; i < args.size(); ++i)
        printLine(stdout, QStringLiteral("arg%1: %2").arg(i + 1).arg(args[i].toString()));
}

// The invoices into one PDF; prints the number of invoices and pages.
void printInvoices(SocketConnection &connection, const CliOptions &options)
{
    const QList<Invoice> invoices = InvoiceSource::fetch(&connection, options.args);
    const int pages = InvoiceDocument::writePdf(invoices, options.pdfPath);
    printLine(stdout, QStringLiteral("%1 张发票，%2 页：%3").arg(invoices.size()).arg(pages).arg(options.pdfPath));
}

// Printing needs fonts, so a GUI application object, but never a display: it draws
// on the offscreen platform.
std::unique_ptr<QCoreApplication> makeApplication(int &argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        if (QByteArray(argv[i]) == "print-invoice") {
            qputenv("QT_QPA_PLATFORM", "offscreen");
            return std::make_unique<QGuiApplication>(argc, argv);
        }
    }
    return std::make_unique<QCoreApplication>(argc, argv);
}

} // namespace

int main(int argc, char *argv[])
{
    const std::unique_ptr<QCoreApplication> app = makeApplication(argc, argv);
    CliOptions options;
    if (const std::optional<int> status = readCliOptions(app->arguments().mid(1), options))
        return *status;
    try {
        SocketConnection connection;
        connection.setAddress(options.server);
        connection.setTls(options.tls);
        const QString password = readPassword(options.user);
        connection.open();
        connection.call(QStringLiteral("Login"), QVariantList{options.user, password});
        switch (options.command) {
        case CliOptions::Command::Fetch: fetch(connection, options); break;
        case CliOptions::Command::Execute: execute(connection, options); break;
        case CliOptions::Command::Call: call(connection, options); break;
        case CliOptions::Command::PrintInvoice: printInvoices(connection, options); break;
        case CliOptions::Command::Audit: audit(connection, options, InvoiceAudit::Action::Audit); break;
        case CliOptions::Command::Unaudit: audit(connection, options, InvoiceAudit::Action::Unaudit); break;
        case CliOptions::Command::History: history(connection, options); break;
        }
        std::fflush(stdout);
        return 0;
    } catch (const AppError &e) {
        std::fflush(stdout);
        printLine(stderr, e.message());
        return 1;
    }
}
