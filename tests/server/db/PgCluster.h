#pragma once
// A throwaway PostgreSQL cluster for the tests of one test program: initdb into a
// temporary folder, the server on a unix socket in that folder (no TCP port at all),
// stopped and removed when the program ends, also when it dies: a watchdog shell
// stops the cluster once the test process is gone.
//
// PostgreSQL refuses to run as root; under root the cluster runs as the system user
// `postgres` (created by Debian's postgresql package).
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QString>

#include <libpq-fe.h>
#include <pwd.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

class PgCluster {
public:
    // The cluster of this program, started on first use. Throws std::runtime_error
    // with the reason when it cannot start.
    static PgCluster &shared()
    {
        static PgCluster cluster;
        return cluster;
    }

    // A new empty database (or a copy of `templateName`, which nobody may be
    // connected to); returns its URI.
    QString createDatabase(const QString &templateName = {})
    {
        const QString name = QStringLiteral("t%1").arg(++m_databases);
        QString sql = QStringLiteral("CREATE DATABASE %1").arg(name);
        if (!templateName.isEmpty())
            sql += QStringLiteral(" TEMPLATE %1").arg(templateName);
        adminExec(sql);
        return uri(name);
    }
    QString uri(const QString &database) const
    {
        return QStringLiteral("postgresql:///%1?host=%2&port=%3&user=%4")
            .arg(database, m_dir.path(), QString::number(kPort), m_superuser);
    }
    static QString databaseName(const QString &uri)
    {
        return uri.section(u'/', 3).section(u'?', 0, 0);
    }

    // The folder of the server's socket, and the name of the cluster's superuser: what
    // psql or a URI needs besides the port (5432).
    QString socketDir() const { return m_dir.path(); }
    const QString &superuser() const { return m_superuser; }

    // The first column of the first row of a query run as the cluster's superuser.
    QString adminValue(const QString &sql, const QString &database) const
    {
        PGconn *conn = PQconnectdb(uri(database).toUtf8().constData());
        PGresult *result = PQexec(conn, sql.toUtf8().constData());
        const bool ok = PQresultStatus(result) == PGRES_TUPLES_OK;
        const QString value = ok && PQntuples(result) > 0 ? QString::fromUtf8(PQgetvalue(result, 0, 0)) : QString();
        const std::string message = PQresultErrorMessage(result);
        PQclear(result);
        PQfinish(conn);
        if (!ok)
            throw std::runtime_error(sql.toStdString() + ": " + message);
        return value;
    }

    // Runs a statement as the cluster's superuser on the maintenance database.
    void adminExec(const QString &sql, const QString &database = QStringLiteral("postgres")) const
    {
        PGconn *conn = PQconnectdb(uri(database).toUtf8().constData());
        if (PQstatus(conn) != CONNECTION_OK) {
            const std::string message = PQerrorMessage(conn);
            PQfinish(conn);
            throw std::runtime_error("cannot reach the test cluster: " + message);
        }
        PGresult *result = PQexec(conn, sql.toUtf8().constData());
        const bool ok = PQresultStatus(result) == PGRES_COMMAND_OK || PQresultStatus(result) == PGRES_TUPLES_OK;
        const std::string message = PQresultErrorMessage(result);
        PQclear(result);
        PQfinish(conn);
        if (!ok)
            throw std::runtime_error(sql.toStdString() + ": " + message);
    }

    // Stops the server at once, as a crash or an administrator would.
    void stop() { run(pgCtl(), {"-D", dataDir(), "-m", "immediate", "-s", "stop"}); }
    void start()
    {
        run(pgCtl(), {"-D", dataDir(), "-w", "-s", "-l", m_dir.filePath("server.log"), "-o", serverOptions(), "start"});
    }

    PgCluster(const PgCluster &) = delete;
    PgCluster &operator=(const PgCluster &) = delete;

private:
    static constexpr int kPort = 5432; // names the socket file only: no TCP listener

    PgCluster()
    {
        if (!m_dir.isValid())
            throw std::runtime_error("no temporary folder for the test cluster");
        m_bin = findBinDir();
        if (geteuid() == 0) {
            const passwd *pw = getpwnam("postgres");
            if (!pw)
                throw std::runtime_error("running as root and there is no user postgres to run the test cluster");
            m_runAs = QStringLiteral("postgres");
            m_superuser = QStringLiteral("postgres");
            if (chown(QFile::encodeName(m_dir.path()).constData(), pw->pw_uid, pw->pw_gid) != 0)
                throw std::runtime_error("cannot hand the test cluster's folder to postgres");
        } else {
            const passwd *pw = getpwuid(geteuid());
            m_superuser = pw ? QString::fromLocal8Bit(pw->pw_name) : QStringLiteral("postgres");
        }
        chmod(QFile::encodeName(m_dir.path()).constData(), 0700);
        run(m_bin + QStringLiteral("/initdb"), {"-D", dataDir(), "-A", "trust", "-E", "UTF8", "--locale=C.UTF-8",
                                                "--no-sync", "-U", m_superuser});
        startWatchdog();
        start();
    }

    ~PgCluster()
    {
        try {
            stop();
        } catch (...) {
        }
    }

    QString dataDir() const { return m_dir.filePath(QStringLiteral("data")); }
    QString pgCtl() const { return m_bin + QStringLiteral("/pg_ctl"); }
    QString serverOptions() const
    {
        // fsync off: a stopped server loses nothing while the machine runs. Commits
        // still wait for their WAL write, so an immediate stop keeps every commit.
        return QStringLiteral("-k %1 -p %2 -c listen_addresses='' -c fsync=off "
                              "-c full_page_writes=off -c max_connections=300")
            .arg(m_dir.path())
            .arg(kPort);
    }

    static QString findBinDir()
    {
        QStringList candidates;
        QDir lib(QStringLiteral("/usr/lib/postgresql"));
        QStringList versions = lib.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        std::sort(versions.begin(), versions.end(), [](const QString &a, const QString &b) { return a.toInt() > b.toInt(); });
        for (const QString &v : versions)
            candidates.append(lib.filePath(v + QStringLiteral("/bin")));
        const QString onPath = QStandardPaths::findExecutable(QStringLiteral("initdb"));
        if (!onPath.isEmpty())
            candidates.append(QFileInfo(onPath).canonicalPath());
        for (const QString &dir : candidates)
            if (QFileInfo::exists(dir + QStringLiteral("/initdb")) && QFileInfo::exists(dir + QStringLiteral("/pg_ctl")))
                return dir;
        throw std::runtime_error("initdb not found: install the postgresql package");
    }

    // A detached shell that stops the cluster and removes its folder once this
    // process is gone, however it ended.
    void startWatchdog()
    {
        const QString script = QStringLiteral("while kill -0 %1 2>/dev/null; do sleep 1; done; "
                                              "%2 %3 -D '%4' -m immediate -s stop >/dev/null 2>&1; rm -rf '%5'")
                                   .arg(QString::number(getpid()), runAsPrefix(), pgCtl(), dataDir(), m_dir.path());
        QProcess::startDetached(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script});
    }

    QString runAsPrefix() const
    {
        return m_runAs.isEmpty() ? QString() : QStringLiteral("runuser -u %1 --").arg(m_runAs);
    }

    void run(const QString &program, const QStringList &arguments) const
    {
        QProcess process;
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.setWorkingDirectory(m_dir.path());
        if (m_runAs.isEmpty())
            process.start(program, arguments);
        else
            process.start(QStringLiteral("runuser"), QStringList{"-u", m_runAs, "--", program} + arguments);
        if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
            throw std::runtime_error(QStringLiteral("%1 failed: %2")
                                         .arg(QFileInfo(program).fileName(),
                                              QString::fromLocal8Bit(process.readAll()))
                                         .toStdString());
    }

    QTemporaryDir m_dir;
    QString m_bin;
    QString m_runAs;
    QString m_superuser;
    int m_databases = 0;
};
