#include "SchemaVersion.h"
#include "AuditRules.h"
#include "DataRules.h"

namespace {

// Version 1 is the first numbered schema. Databases from before the number carry every
// table; the indexes that reading by date, customer, invoice and goods relies on are
// added where an early database lacks them.
constexpr const char *kVersion1Indexes = "CREATE INDEX IF NOT EXISTS ch_chflid ON ch (chflid);"
                                         "CREATE INDEX IF NOT EXISTS xsdtb_rq ON xsdtb (rq);"
                                         "CREATE INDEX IF NOT EXISTS xsdtb_khid ON xsdtb (khid);"
                                         "CREATE INDEX IF NOT EXISTS xsdzb_xsdid ON xsdzb (xsdid);"
                                         "CREATE INDEX IF NOT EXISTS xsdzb_chid ON xsdzb (chid);";

// Version 2: the rules of classifications, goods and invoice codes kept by the
// database itself (DataRules.h). Rows stored before stay as they are.
// Version 3: the audit right of operators, the change history and its view vhistory,
// and the lock of audited invoices (AuditRules.h).
// Version 4: the history view reads entries that hold several rows.
constexpr int kStepCount = 4;

constexpr const char *kSystemTables[] = {"chfl", "ch", "kh", "ywy", "xsdtb", "xsdzb", "user1", "xsdview"};

} // namespace

std::span<const SchemaStep> schemaSteps()
{
    static const SchemaStep steps[kStepCount] = {
        {1, kVersion1Indexes, kVersion1Indexes},
        {2, datarules::sqliteRules(), datarules::postgresqlRules()},
        {3, auditrules::sqliteStep(), auditrules::postgresqlStep()},
        {4, auditrules::sqliteStep4(), auditrules::postgresqlStep4()},
    };
    static_assert(kStepCount == kSchemaVersion, "one step per version; the last one is the current version");
    return steps;
}

std::span<const char *const> systemTables()
{
    return kSystemTables;
}

DatabaseError startupRefusal(const QString &message)
{
    qCCritical(lcDatabase).noquote() << message;
    return DatabaseError(message);
}

void refuseForeignSchema(const QString &location, int version, const QStringList &tablesAndViews)
{
    if (version > kSchemaVersion)
        throw startupRefusal(QStringLiteral("数据库“%1”的结构版本为 %2，比本程序支持的版本 %3 新：请使用更新版本的 Brontide")
                                 .arg(location)
                                 .arg(version)
                                 .arg(kSchemaVersion));
    QStringList missing;
    for (const char *table : kSystemTables)
        if (!tablesAndViews.contains(QLatin1StringView(table), Qt::CaseInsensitive))
            missing << QString::fromLatin1(table);
    if (missing.size() == qsizetype(std::size(kSystemTables)))
        throw startupRefusal(
            QStringLiteral("“%1”不是销售数据库：其中没有本系统的表（chfl、ch、kh、ywy、xsdtb、xsdzb、user1）").arg(location));
    if (!missing.isEmpty())
        throw startupRefusal(QStringLiteral("数据库“%1”缺少本系统的表或视图：%2").arg(location, missing.join(QStringLiteral("、"))));
}
