#include "ServerObject.h"
#include "ApplyEngine.h"
#include "PacketQuery.h"
#include "PacketWriter.h"
#include "ProviderCatalogue.h"
#include "SaveBatcher.h"
#include "SqlTable.h"

#include <QList>

struct ServerObject::Impl {
    explicit Impl(Database &database) : db(database)
    {
        for (const ProviderInfo &provider : catalogue::providers())
            statements.append(provider.statement);
    }

    int providerIndex(const QString &provider) const
    {
        const int index = catalogue::indexOf(provider);
        if (index < 0)
            throw AppError(QStringLiteral("没有名为 %1 的数据提供者").arg(provider));
        return index;
    }

    // A non-empty command text becomes the provider's statement for this connection,
    // whether or not it then runs.
    const QString &statementFor(int index, const QString &commandText)
    {
        if (!commandText.isEmpty())
            statements[index] = commandText;
        if (statements[index].trimmed().isEmpty())
            throw AppError(QStringLiteral("%1 没有可执行的语句").arg(catalogue::providers()[index].name));
        return statements[index];
    }

    Database &db;
    SaveBatcher *saves = nullptr;
    QString operatorName;
    QString clientAddress;
    QStringList statements; // current statement per provider, in catalogue order
};

ServerObject::ServerObject(Database &db) : d(std::make_unique<Impl>(db)) {}

ServerObject::~ServerObject() = default;

QStringList ServerObject::providerNames() const
{
    QStringList names;
    for (const ProviderInfo &provider : catalogue::providers())
        names.append(provider.name);
    return names;
}

void ServerObject::fetch(const QString &provider, const QString &commandText, const ParamList &params,
                         const FrameSink &sink)
{
    const int index = d->providerIndex(provider);
    const ProviderInfo &info = catalogue::providers()[index];
    const QString &statement = d->statementFor(index, commandText);
    const std::unique_ptr<Statement> rows = d->db.prepare(statement);
    // Stepping a statement without result columns would run it: refuse before that.
    if (rows->columnCount() == 0)
        throw AppError(QStringLiteral("%1 的语句不返回记录，不能用来读取数据").arg(info.name));
    rows->bind(params);

    PacketWriter writer(sink);
    std::unique_ptr<Statement> lines, allLines;
    if (info.nestedLines) {
        lines = d->db.prepare(catalogue::kLinesStatement);
        writer.nestLines(*lines, catalogue::kLinesField, catalogue::kLinkColumn);
        // The provider's own statement fetches every header: read every line once
        // rather than looking each header's lines up.
        if (statement == info.statement) {
            allLines = d->db.prepare(catalogue::kAllLinesStatement);
            writer.groupLinesFrom(*allLines);
        }
    }
    writer.writeAll(*rows);
}

void ServerObject::fetchPacket(const QString &provider, const QString &commandText, const ParamList &params,
                               const PacketSpec &packet, const FrameSink &sink)
{
    const int index = d->providerIndex(provider);
    const ProviderInfo &info = catalogue::providers()[index];
    const QString &statement = d->statementFor(index, commandText);
    // The key goes into the statement as a quoted name: at worst it names no column,
    // and the database refuses the statement.
    if (packet.keyField.size() > 128)
        throw AppError(QStringLiteral("分批读取所按的字段名太长"));
    const QString &keyColumn = packet.keyField;
    const PacketQuery query = packetQuery(statement, params, keyColumn, packet);
    const std::unique_ptr<Statement> rows = d->db.prepare(query.text);
    rows->bind(query.params);
    PacketWriter writer(sink);
    std::unique_ptr<Statement> lines, packetLines;
    if (info.nestedLines) {
        lines = d->db.prepare(catalogue::kLinesStatement);
        writer.nestLines(*lines, catalogue::kLinesField, catalogue::kLinkColumn);
        // The provider's own statement: the lines of the packet's headers in one query
        // rather than one look-up per header (on a database server, one round trip
        // instead of one per invoice). A client's own text keeps the look-ups.
        if (statement == info.statement) {
            packetLines = d->db.prepare(QStringLiteral("select * from %1 where %2 in (select %2 from (%3) as packet)")
                                            .arg(catalogue::kLinesTable, catalogue::kLinkColumn, query.text));
            packetLines->bind(query.params);
            writer.groupLinesFrom(*packetLines);
        }
    }
    writer.writeAll(*rows);
}

qint64 ServerObject::execute(const QString &provider, const QString &commandText, const ParamList &params)
{
    const int index = d->providerIndex(provider);
    return d->db.execute(d->statementFor(index, commandText), params);
}

ApplyResult ServerObject::apply(const QString &provider, const Delta &delta, int maxErrors)
{
    const int index = d->providerIndex(provider);
    const ProviderInfo &info = catalogue::providers()[index];
    ApplyTarget target;
    target.provider = info.name;
    target.table = firstTableAfterFrom(d->statementFor(index, QString()));
    if (target.table.isEmpty())
        throw AppError(QStringLiteral("无法从 %1 的语句中确定要写回的表").arg(info.name));
    if (info.nestedLines)
        target.lines = {catalogue::kLinesField, catalogue::kLinesTable, catalogue::kLinkColumn};
    // A cascade option acts on the lines a provider nests, and only while it writes
    // the headers; DataSetProviderxsdtb2 announces cascading deletes but nests nothing,
    // so there it changes nothing.
    const bool writesHeaders = info.nestedLines && target.table.compare(catalogue::kHeaderTable, Qt::CaseInsensitive) == 0;
    target.cascadeDeletes = writesHeaders && info.cascadeDeletes;
    target.cascadeUpdates = writesHeaders && info.cascadeUpdates;
    target.operatorName = d->operatorName;
    target.clientAddress = d->clientAddress;
    if (d->saves)
        return d->saves->apply(target, delta, maxErrors);
    return ApplyEngine(d->db).apply(target, delta, maxErrors);
}

void ServerObject::setChangeAuthor(const QString &operatorName, const QString &clientAddress)
{
    d->operatorName = operatorName;
    d->clientAddress = clientAddress;
    d->db.setChangeAuthor(operatorName, clientAddress);
}

void ServerObject::commitSavesThrough(SaveBatcher *saves)
{
    d->saves = saves;
}

ParamList ServerObject::params(const QString &provider) const
{
    const int index = d->providerIndex(provider);
    ParamList params;
    for (const QString &name : parameterNames(d->statements[index]))
        params.append({name, QVariant()});
    return params;
}
