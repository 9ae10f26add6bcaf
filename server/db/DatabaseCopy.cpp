/*
 * Copies the listed tables from one database to another and proves the copy before keeping it.
 * copyDatabase first requires every target table to be empty, then opens one transaction on the
 * target and streams each table row by row into a prepared INSERT. After each table, tableChecksum
 * reads both sides back through the same cell encoding, and a difference throws before the commit.
 * Column names come from the databases themselves, so the table list is the only fixed knowledge
 * of the schema here.
 */
#include "DatabaseCopy.h"

#include <QCryptographicHash>
#include <QLocale>
#include <QtEndian>

namespace {

// One canonical text per cell, so that the checksum compares values, not storage.
void appendCell(QByteArray &row, const QVariant &value)
{
    if (!value.isValid() || value.isNull()) {
        // NULL becomes N and a text N becomes SN, so the two never hash alike; an empty text is a
        // bare S.
        row += "\x01N";
        return;
    }
    // The leading byte marks where a cell starts: the cells "ab", "c" must not read the same as
    // "a", "bc".
    row += '\x01';
    switch (value.typeId()) {
    case QMetaType::Bool:
        row += value.toBool() ? "true" : "false";
        break;
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        // Every numeric type goes through double, so an integer 5 from one backend and a 5.0 from
        // the other both give "5".
        row += QByteArray::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
        break;
    default:
        row += "S" + value.toString().toUtf8();
        break;
    }
}

QStringList columnsOf(Database &db, const QString &table)
{
    // The names come from the prepared statement's column descriptions; no row is fetched.
    auto probe = db.prepare(db.dialect().columnProbe(table));
    QStringList names;
    for (const ColumnInfo &column : probe->columns())
        names.append(column.name);
    return names;
}

// Columns are named rather than selected with *, so that result position i matches the i-th name,
// which the INSERT relies on. No ordering is asked for, since the checksum does not depend on it.
QString selectAll(const QString &table, const QStringList &columns)
{
    QStringList quoted;
    for (const QString &c : columns)
        quoted.append(SqlDialect::quoteIdentifier(c));
    return QStringLiteral("SELECT %1 FROM %2").arg(quoted.join(u", "), SqlDialect::quoteIdentifier(table));
}

} // namespace

const QStringList &copiedTables()
{
    static const QStringList tables{QStringLiteral("chfl"), QStringLiteral("ch"),    QStringLiteral("kh"),
                                    QStringLiteral("ywy"),  QStringLiteral("xsdtb"), QStringLiteral("xsdzb"),
                                    QStringLiteral("user1"), QStringLiteral("user"), QStringLiteral("brontide_history")};
    return tables;
}

// Fills only the source fields, whichever database is read; copyDatabase moves them to the target
// fields for the other side.
TableCopy tableChecksum(Database &db, const QString &table)
{
    const QStringList columns = columnsOf(db, table);
    auto rows = db.prepare(selectAll(table, columns));
    // Sums of per-row digests: the same rows in any order give the same sums.
    quint64 sum[4] = {0, 0, 0, 0};
    TableCopy result;
    result.table = table;
    QByteArray row;
    while (rows->next()) {
        row.clear();
        for (int i = 0; i < rows->columnCount(); ++i)
            appendCell(row, rows->value(i));
        const QByteArray digest = QCryptographicHash::hash(row, QCryptographicHash::Sha256);
        // The 32-byte digest is added as four 64-bit words that wrap on overflow. Adding, unlike
        // XOR, keeps duplicate rows visible: two equal rows would cancel out under XOR.
        for (int part = 0; part < 4; ++part)
            sum[part] += qFromBigEndian<quint64>(digest.constData() + 8 * part);
        ++result.sourceRows;
    }
    QByteArray checksum;
    for (quint64 part : sum) {
        char bytes[8];
        qToBigEndian(part, bytes);
        checksum.append(bytes, 8);
    }
    result.sourceChecksum = checksum.toHex();
    return result;
}

QList<TableCopy> copyDatabase(Database &source, Database &target)
{
    // Both databases keep this policy after the call; only the Copying rule is switched back.
    source.setAccessPolicy(AccessPolicy::Unrestricted);
    target.setAccessPolicy(AccessPolicy::Unrestricted);
    for (const QString &table : copiedTables()) {
        auto any = target.prepare(QStringLiteral("SELECT 1 FROM %1").arg(SqlDialect::quoteIdentifier(table)));
        if (any->next())
            throw AppError(QStringLiteral("目标数据库的表 %1 中已有数据：只能复制到空数据库，未复制任何内容").arg(table));
    }
    QList<TableCopy> report;
    // Rows arrive as they were stored, audited invoices and the history's entries with
    // their numbers and hashes, so the chain verifies in the copy; nothing is re-checked
    // or recorded again.
    target.setChangeRule(ChangeRule::Copying, true);
    // Declared before the transaction, so it is destroyed after it and the rule holds until the
    // transaction has ended, also when an exception leaves the function. The destructor swallows
    // errors because throwing during unwinding would terminate the program.
    struct CopyingEnds {
        Database &db;
        ~CopyingEnds()
        {
            try {
                db.setChangeRule(ChangeRule::Copying, false);
            } catch (...) {
            }
        }
    } copyingEnds{target};
    Transaction transaction(target);
    for (const QString &table : copiedTables()) {
        const QStringList columns = columnsOf(source, table);
        const QStringList targetColumns = columnsOf(target, table);
        // An extra target column passes this check, but it alters the target's checksum as soon as
        // the table has rows, and the copy is then refused.
        for (const QString &column : columns)
            if (!targetColumns.contains(column, Qt::CaseInsensitive))
                throw AppError(QStringLiteral("目标数据库的表 %1 中没有字段 %2，未复制任何内容").arg(table, column));
        QStringList quoted;
        QStringList markers;
        for (qsizetype i = 0; i < columns.size(); ++i) {
            quoted.append(SqlDialect::quoteIdentifier(columns[i]));
            markers.append(QStringLiteral(":c%1").arg(i));
        }
        auto insert = target.prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                         .arg(SqlDialect::quoteIdentifier(table), quoted.join(u", "), markers.join(u", ")));
        QList<int> positions;
        // Looked up once per table, as the positions stay the same for every row. Three columns
        // use the markers :c0, :c1 and :c2, looked up without the colon.
        for (qsizetype i = 0; i < columns.size(); ++i)
            positions.append(insert->parameterIndex(QStringLiteral("c%1").arg(i)));
        auto rows = source.prepare(selectAll(table, columns));
        while (rows->next()) {
            for (qsizetype i = 0; i < columns.size(); ++i)
                insert->bindAt(positions[i], rows->value(int(i)));
            // Stepped until it reports no more rows, so that the INSERT has finished before
            // reset() readies it for the next row.
            while (insert->next()) {
            }
            insert->reset();
        }
        TableCopy entry = tableChecksum(source, table);
        // Read back from the target inside the open transaction, so a value changed by being
        // stored shows up here.
        const TableCopy copied = tableChecksum(target, table);
        entry.targetRows = copied.sourceRows;
        entry.targetChecksum = copied.sourceChecksum;
        report.append(entry);
        if (entry.sourceRows != entry.targetRows || entry.sourceChecksum != entry.targetChecksum)
            throw AppError(QStringLiteral("表 %1 复制后不一致（源 %2 行，目标 %3 行，校验和%4），已撤销，未复制任何内容")
                               .arg(table)
                               .arg(entry.sourceRows)
                               .arg(entry.targetRows)
                               .arg(entry.sourceChecksum == entry.targetChecksum ? QStringLiteral("相同")
                                                                                  : QStringLiteral("不同")));
    }
    transaction.commit();
    return report;
}
