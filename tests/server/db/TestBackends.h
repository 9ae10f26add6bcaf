#pragma once
// The backends every shared database test runs over, as Qt Test data: a column
// "backend" ("sqlite" or "postgresql") and a fresh empty database of it per row.
#include "Database.h"
#include "PgCluster.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

inline const QStringList &testBackends()
{
    static const QStringList names{QStringLiteral("sqlite"), QStringLiteral("postgresql")};
    return names;
}

// Adds the global column "backend" with one row per backend (for initTestCase_data).
inline void addBackendRows()
{
    QTest::addColumn<QString>("backend");
    for (const QString &name : testBackends())
        QTest::newRow(qPrintable(name)) << name;
}

// A new empty database of one backend; an SQLite file lives in a folder of its own.
class TestLocation {
public:
    explicit TestLocation(const QString &backend) : m_backend(backend)
    {
        if (backend == u"postgresql")
            m_location = PgCluster::shared().createDatabase();
        else
            m_location = m_dir.filePath(QStringLiteral("sale.db"));
    }
    // A copy of `seeded` (which no connection may hold open on PostgreSQL).
    static std::unique_ptr<TestLocation> copyOf(const TestLocation &seeded)
    {
        auto copy = std::unique_ptr<TestLocation>(new TestLocation(seeded.m_backend, 0));
        if (seeded.isPostgres()) {
            copy->m_location = PgCluster::shared().createDatabase(PgCluster::databaseName(seeded.m_location));
        } else {
            copy->m_location = copy->m_dir.filePath(QStringLiteral("sale.db"));
            if (!QFile::copy(seeded.m_location, copy->m_location))
                throw std::runtime_error("cannot copy the seeded database");
        }
        return copy;
    }

    const QString &backend() const { return m_backend; }
    bool isPostgres() const { return m_backend == u"postgresql"; }
    const QString &location() const { return m_location; }
    std::unique_ptr<Database> open() const { return Database::open(m_location); }

private:
    TestLocation(const QString &backend, int) : m_backend(backend) {}
    QString m_backend;
    QTemporaryDir m_dir;
    QString m_location;
};
