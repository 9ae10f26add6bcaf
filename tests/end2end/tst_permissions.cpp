// What Brontide says when the user it runs as lacks a permission, run as that user
// (as root the test runs the program as nobody): a TLS key it may not read names
// the user, the file's owner and the chown that helps, before the database is
// touched; a backup into a folder it may not write names the user and the folder.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <pwd.h>
#include <sqlite3.h>
#include <unistd.h>

namespace {
// Runs the real Brontide program as an unprivileged user against files and folders whose modes
// refuse it, and checks the exit code, the text on standard error and that nothing was created.
// brontide() starts the process and programUser() names the account it runs under, so both branch
// on geteuid() and must agree for the expected messages to match. The tests build their files in
// one shared temporary folder, which initTestCase() opens to that account before either test runs.
struct Outcome {
    int exitCode = -1;
    QString err;
    QByteArray describe() const { return ("exit " + QByteArray::number(exitCode) + "\nstderr: " + err).toUtf8(); }
};

// The user the program runs as: nobody when the test runs as root.
QString programUser()
{
    if (::geteuid() == 0)
        return QStringLiteral("nobody");
    // getpwuid() returns null for a uid without an account entry. That becomes an empty name, on
    // which initTestCase() stops the run.
    const passwd *entry = ::getpwuid(::geteuid());
    return entry ? QString::fromLocal8Bit(entry->pw_name) : QString();
}

Outcome brontide(const QStringList &arguments)
{
    QString program = QStringLiteral(BRONTIDE_PATH);
    QStringList all = arguments;
    // setpriv changes the ids and then executes the program. Root's supplementary groups are
    // dropped because they could still grant access, and the bare "--" keeps the program's own
    // options from being read by setpriv.
    if (::geteuid() == 0) {
        all = QStringList{QStringLiteral("--reuid=nobody"), QStringLiteral("--regid=nogroup"), QStringLiteral("--clear-groups"),
                          QStringLiteral("--"), program}
            + arguments;
        program = QStringLiteral("setpriv");
    }
    QProcess process;
    process.start(program, all);
    process.closeWriteChannel();
    Outcome outcome;
    if (!process.waitForFinished(60000))
        process.kill();
    // A crash counts as -1, so it cannot pass for the exit code 1 that the tests expect.
    outcome.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    outcome.err = QString::fromUtf8(process.readAllStandardError());
    return outcome;
}

bool writeFile(const QString &path, const QByteArray &bytes, QFileDevice::Permissions permissions)
{
    QFile file(path);
    // The mode is set last and explicitly: it does not depend on the umask, and it may even deny
    // the owner, as 000 does, because the bytes went through a file already open.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.setPermissions(permissions);
}

const QFileDevice::Permissions kOpenFolder = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
    | QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther;
// 0755 without the owner's write bit is 0555, which refuses new files to an ordinary owner as well
// as to other users.
const QFileDevice::Permissions kReadOnlyFolder = kOpenFolder & ~QFileDevice::Permissions(QFileDevice::WriteOwner);
} // namespace

class tst_Permissions : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void tlsKeyNamesWhoseReadIsMissing();
    void backupNamesTheFolderItMayNotWrite();

private:
    QTemporaryDir m_dir;
};

void tst_Permissions::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // The program's user must reach what the test puts here.
    QVERIFY(QFile::setPermissions(m_dir.path(), kOpenFolder));
    QVERIFY(!programUser().isEmpty());
}

void tst_Permissions::tlsKeyNamesWhoseReadIsMissing()
{
    const QString folder = m_dir.filePath(QStringLiteral("tls"));
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(QFile::setPermissions(folder, kOpenFolder));
    const QString certificate = QDir(folder).filePath(QStringLiteral("server.pem"));
    const QString key = QDir(folder).filePath(QStringLiteral("server.key"));
    QVERIFY(writeFile(certificate, "a certificate\n", QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther));
    // As the README first had it: chmod 600, still the owner's who made it (root).
    const QFileDevice::Permissions ownerOnly = ::geteuid() == 0 ? QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                                : QFileDevice::Permissions();
    // As root the mode is 0600 and the program, running as nobody, is shut out. Otherwise the
    // program runs as the file's owner and could read a 0600 key, so the mode has to be 000.
    QVERIFY(writeFile(key, "a key\n", ownerOnly));

    const Outcome refused = brontide({QStringLiteral("--tls-cert"), certificate, QStringLiteral("--tls-key"), key,
                                      QStringLiteral("--database"), QDir(folder).filePath(QStringLiteral("sale.db")),
                                      QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--listen"),
                                      QStringLiteral("127.0.0.1"), QStringLiteral("--headless")});
    QVERIFY2(refused.exitCode == 1, refused.describe().constData());
    // The test created the key, so its own uid is the owner. getpwuid() may reuse one static
    // record, but programUser() below either skips the call or asks for the same uid, so owner
    // keeps its meaning.
    const passwd *owner = ::getpwuid(::geteuid());
    QVERIFY(owner);
    const QString user = programUser();
    for (const QString &part :
         {QStringLiteral("Brontide：无法读取 TLS 私钥文件 %1：服务器以用户“%2”运行，这个用户没有读取它的权限").arg(key, user),
          QStringLiteral("文件属于 %1:").arg(QString::fromLocal8Bit(owner->pw_name)),
          QStringLiteral("权限 %1").arg(::geteuid() == 0 ? QStringLiteral("600") : QStringLiteral("000")),
          QStringLiteral("chown %1: %2").arg(user, key)})
        QVERIFY2(refused.err.contains(part), qPrintable(part + u'\n' + refused.err));
    // Refused before the database: nothing was created.
    QCOMPARE(QDir(folder).entryList(QDir::Files), (QStringList{QStringLiteral("server.key"), QStringLiteral("server.pem")}));
}

void tst_Permissions::backupNamesTheFolderItMayNotWrite()
{
    const QString source = m_dir.filePath(QStringLiteral("sale.db"));
    sqlite3 *db = nullptr;
    QCOMPARE(sqlite3_open(QFile::encodeName(source).constData(), &db), SQLITE_OK);
    QCOMPARE(sqlite3_exec(db, "CREATE TABLE xsdtb (xsdid TEXT); CREATE TABLE xsdzb (xsdid TEXT); CREATE TABLE user1 (username TEXT);",
                          nullptr, nullptr, nullptr),
             SQLITE_OK);
    sqlite3_close(db);
    // The source must be readable by the program's user whatever the umask was, or the refusal
    // would concern the source instead of the folder.
    QVERIFY(QFile::setPermissions(source, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                                              | QFileDevice::ReadOther));
    const QString locked = m_dir.filePath(QStringLiteral("locked"));
    QVERIFY(QDir().mkpath(locked));
    QVERIFY(QFile::setPermissions(locked, kReadOnlyFolder));

    const Outcome refused = brontide({QStringLiteral("--database"), source, QStringLiteral("--backup"), locked});
    QVERIFY2(refused.exitCode == 1, refused.describe().constData());
    const QString expected = QStringLiteral("Brontide：备份失败：用户“%1”没有在文件夹“%2”中创建文件的权限").arg(programUser(), locked);
    QVERIFY2(refused.err.contains(expected), qPrintable(expected + u'\n' + refused.err));
    // SQLite's own wording for a file it cannot open must not reach the user in place of the
    // message above.
    QVERIFY2(!refused.err.contains(QStringLiteral("unable to open")), refused.describe().constData());
    QCOMPARE(QDir(locked).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
}

QTEST_GUILESS_MAIN(tst_Permissions)
#include "tst_permissions.moc"
