// Operator passwords: Argon2id hashes only, exact names, one row per change, and the
// connection's access policy put back after the server's own work on user1.
#include "Database.h"
#include "Operators.h"
#include "Passwords.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// Tests password hashing, logins and password changes against a real database file. initTestCase()
// fills a seed file with two operators, init() opens a fresh copy of it for the test about to run,
// and cleanup() closes and deletes that copy, so a password changed in one test is not seen by the
// next. The functions ending in _data() feed rows to the test of the same name. The user1 table is
// also read directly, once to compare stored hashes and once to see that the access policy keeps
// them hidden.
class tst_Operators : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void hashesVerifyOnlyTheirPassword_data();
    void hashesVerifyOnlyTheirPassword();
    void loginNeedsExactNameAndPassword_data();
    void loginNeedsExactNameAndPassword();
    void changeAndResetTouchOnlyTheirRow();
    void accessPolicyIsRestored_data();
    void accessPolicyIsRestored();

private:
    // Reads the stored hash with plain SQL instead of through the operators functions. It needs
    // the policy of a freshly opened connection, because both policies tried in
    // accessPolicyIsRestored() refuse this column. A null string means that no row has the name.
    QString stored(const QString &name);
    QTemporaryDir m_seedDir;
    // Declared before m_db, so that on destruction the connection goes before the directory its
    // file lies in.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<Database> m_db;
};

// Hashing is slow on purpose: the two operators are added once, each test gets a copy.
void tst_Operators::initTestCase()
{
    // A local connection: it closes when this function returns, so init() copies a file this test
    // no longer holds open.
    auto seed = Database::open(m_seedDir.filePath(QStringLiteral("seed.db")));
    QCOMPARE(operators::addOrReset(*seed, QStringLiteral("Admin"), QStringLiteral("pw-admin")), operators::AddResult::Added);
    QCOMPARE(operators::addOrReset(*seed, QStringLiteral("张三"), QStringLiteral("pw-张三")), operators::AddResult::Added);
}

void tst_Operators::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    const QString path = m_dir->filePath(QStringLiteral("sale.db"));
    QVERIFY(QFile::copy(m_seedDir.filePath(QStringLiteral("seed.db")), path));
    m_db = Database::open(path);
}

void tst_Operators::cleanup()
{
    // The connection goes first, because destroying the QTemporaryDir deletes the database file.
    m_db.reset();
    m_dir.reset();
}

QString tst_Operators::stored(const QString &name)
{
    auto statement = m_db->prepare(QStringLiteral("select password1 from user1 where username = :n"));
    statement->bind({{QStringLiteral("n"), name}});
    return statement->next() ? statement->value(0).toString() : QString();
}

void tst_Operators::hashesVerifyOnlyTheirPassword_data()
{
    QTest::addColumn<QString>("storedValue");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("matches");
    const QString hash = passwords::hash(QStringLiteral("口令 123"));
    QTest::newRow("same password") << hash << QStringLiteral("口令 123") << true;
    QTest::newRow("other password") << hash << QStringLiteral("口令 124") << false;
    QTest::newRow("prefix of it") << hash << QStringLiteral("口令") << false;
    QTest::newRow("empty typed") << hash << QString() << false;
    // Typed and stored texts are equal here, so a fallback to comparing plain text would show up
    // as a match.
    QTest::newRow("clear text stored") << QStringLiteral("secret") << QStringLiteral("secret") << false;
    QTest::newRow("empty stored") << QString() << QString() << false;
    // Only the last four characters are cut, so the start still looks like a proper hash and the
    // refusal must come from the damaged end.
    QTest::newRow("damaged hash") << hash.left(hash.size() - 4) << QStringLiteral("口令 123") << false;
    QTest::newRow("hash of the empty password") << passwords::hash(QString()) << QString() << true;
}

void tst_Operators::hashesVerifyOnlyTheirPassword()
{
    QFETCH(QString, storedValue);
    QFETCH(QString, typed);
    QFETCH(bool, matches);
    // The typed password comes first and the stored value second. Both are QString, so swapping
    // them would still compile.
    QCOMPARE(passwords::verify(typed, storedValue), matches);
}

void tst_Operators::loginNeedsExactNameAndPassword_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("right") << QStringLiteral("Admin") << QStringLiteral("pw-admin") << true;
    QTest::newRow("chinese name") << QStringLiteral("张三") << QStringLiteral("pw-张三") << true;
    QTest::newRow("name in other case") << QStringLiteral("admin") << QStringLiteral("pw-admin") << false;
    QTest::newRow("another operator's password") << QStringLiteral("Admin") << QStringLiteral("pw-张三") << false;
    QTest::newRow("unknown") << QStringLiteral("Nobody") << QStringLiteral("pw-admin") << false;
    // Spliced into the query, this name would make the condition true for each operator. Passed as
    // a value it is just a name nobody has.
    QTest::newRow("SQL in the name") << QStringLiteral("' or 1=1 --") << QStringLiteral("pw-admin") << false;
}

void tst_Operators::loginNeedsExactNameAndPassword()
{
    QFETCH(QString, name);
    QFETCH(QString, password);
    QFETCH(bool, accepted);
    QCOMPARE(operators::checkLogin(*m_db, name, password), accepted);
}

void tst_Operators::changeAndResetTouchOnlyTheirRow()
{
    const QString adminBefore = stored(QStringLiteral("Admin"));
    const QString zhangBefore = stored(QStringLiteral("张三"));
    // The prefix also proves that a row was found; without it the later comparisons could pass on
    // two null strings.
    QVERIFY(adminBefore.startsWith(QStringLiteral("$argon2id$")));
    QVERIFY(!adminBefore.contains(QStringLiteral("pw-admin")));

    operators::changePassword(*m_db, QStringLiteral("张三"), QStringLiteral("新口令"));
    QCOMPARE(stored(QStringLiteral("Admin")), adminBefore);
    QVERIFY(operators::checkLogin(*m_db, QStringLiteral("张三"), QStringLiteral("新口令")));
    QVERIFY(!operators::checkLogin(*m_db, QStringLiteral("张三"), QStringLiteral("pw-张三")));

    // Names are matched exactly: "admin" is not "Admin", so the call throws, and the next line
    // shows that Admin's row was not changed by a looser match.
    QVERIFY_THROWS_EXCEPTION(AppError, operators::changePassword(*m_db, QStringLiteral("admin"), QStringLiteral("x")));
    QCOMPARE(stored(QStringLiteral("Admin")), adminBefore);

    QCOMPARE(operators::addOrReset(*m_db, QStringLiteral("Admin"), QStringLiteral("重设")), operators::AddResult::PasswordReplaced);
    QVERIFY(operators::checkLogin(*m_db, QStringLiteral("Admin"), QStringLiteral("重设")));
    QVERIFY(stored(QStringLiteral("张三")) != zhangBefore);
    auto count = m_db->prepare(QStringLiteral("select count(*) from user1"));
    QVERIFY(count->next());
    // Still the two seeded operators: replacing a password updates a row and adds none.
    QCOMPARE(count->value(0).toInt(), 2);
    QVERIFY_THROWS_EXCEPTION(AppError, operators::addOrReset(*m_db, QStringLiteral("  "), QStringLiteral("x")));
}

void tst_Operators::accessPolicyIsRestored_data()
{
    QTest::addColumn<int>("policyValue");
    QTest::newRow("before login") << int(AccessPolicy::BeforeLogin);
    QTest::newRow("operator") << int(AccessPolicy::Operator);
}

void tst_Operators::accessPolicyIsRestored()
{
    QFETCH(int, policyValue);
    const auto policy = AccessPolicy(policyValue);
    m_db->setAccessPolicy(policy);
    // The login succeeds although the policy just set denies this connection a direct read of
    // password1, as the end of the test shows.
    QVERIFY(operators::checkLogin(*m_db, QStringLiteral("Admin"), QStringLiteral("pw-admin")));
    QCOMPARE(m_db->accessPolicy(), policy);
    operators::changePassword(*m_db, QStringLiteral("Admin"), QStringLiteral("pw-2"));
    QCOMPARE(m_db->accessPolicy(), policy);
    // The failing path counts too: the policy must be back in place when the function is left by
    // an exception.
    QVERIFY_THROWS_EXCEPTION(AppError, operators::changePassword(*m_db, QStringLiteral("gone"), QStringLiteral("x")));
    QCOMPARE(m_db->accessPolicy(), policy);
    // And the restored policy still holds: the hashes stay out of reach.
    auto readHashes = [this] { m_db->prepare(QStringLiteral("select password1 from user1"))->next(); };
    QVERIFY_THROWS_EXCEPTION(AppError, readHashes());
}

QTEST_GUILESS_MAIN(tst_Operators)
#include "tst_operators.moc"
