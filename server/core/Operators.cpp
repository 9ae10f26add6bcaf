/*
 * Checks, changes and creates the operators' passwords in table user1, storing hashes rather than
 * the passwords themselves. Functions that read or write password1 lift the connection's access
 * policy through UnrestrictedScope, and its destructor restores the policy even when a statement
 * throws. A login reads the stored hashes first and verifies after the policy is back.
 */
#include "Operators.h"
#include "Passwords.h"

namespace {
// Lifts the access policy for the server's own work on user1, then restores it.
class UnrestrictedScope {
public:
    // The policy found on entry is saved before the body replaces it, so a scope inside another
    // hands back what the outer one had set.
    explicit UnrestrictedScope(Database &db) : m_db(db), m_saved(db.accessPolicy())
    {
        m_db.setAccessPolicy(AccessPolicy::Unrestricted);
    }
    ~UnrestrictedScope() { m_db.setAccessPolicy(m_saved); }
    UnrestrictedScope(const UnrestrictedScope &) = delete;
    UnrestrictedScope &operator=(const UnrestrictedScope &) = delete;

private:
    Database &m_db;
    AccessPolicy m_saved;
};

QStringList storedHashes(Database &db, const QString &username)
{
    auto statement = db.prepare(QStringLiteral("select username, password1 from user1 where username = :username"));
    statement->bind({{QStringLiteral("username"), username}});
    QStringList hashes;
    // Several rows may match. A row whose password is null adds nothing, so a name with only such
    // rows is treated like an unknown one.
    while (statement->next()) {
        // The comparison in SQL follows the column's collation; the name must match exactly.
        if (statement->value(0).toString() == username && !statement->isNull(1))
            hashes.append(statement->value(1).toString());
    }
    return hashes;
}

const QString &unknownNameHash()
{
    // Hashed once, on the first call, and shared by all threads. If hashing throws, the static
    // stays unset and the next call tries again.
    static const QString unmatchable = passwords::hash(QStringLiteral("没有这个操作员"));
    return unmatchable;
}
} // namespace

namespace operators {

bool checkLogin(Database &db, const QString &username, const QString &password)
{
    QStringList hashes;
    {
        // The inner block ends the scope before the slow verification, so the policy is lifted for
        // the query alone.
        UnrestrictedScope scope(db);
        hashes = storedHashes(db, username);
    }
    if (hashes.isEmpty()) {
        // An unknown name costs the same verification as a known one, so the time of
        // the answer does not tell which names exist.
        passwords::verify(password, unknownNameHash());
        return false;
    }
    for (const QString &stored : hashes) {
        if (passwords::verify(password, stored))
            return true;
    }
    return false;
}

void prepareLoginChecks()
{
    unknownNameHash();
}

void changePassword(Database &db, const QString &username, const QString &newPassword)
{
    // Hashed before the scope opens, which keeps the slow step out of the time the policy is
    // lifted.
    const QString hashed = passwords::hash(newPassword);
    UnrestrictedScope scope(db);
    const qint64 changed = db.execute(QStringLiteral("update user1 set password1 = :password1 where username = :username"),
                                      {{QStringLiteral("password1"), hashed}, {QStringLiteral("username"), username}});
    if (changed == 0)
        throw AppError(QStringLiteral("操作员“%1”已不存在，口令未更改").arg(username));
}

void requirePassword(const QString &password)
{
    if (password.isEmpty())
        throw AppError(QStringLiteral("操作员的口令不能为空：没有口令，任何人都能以这个操作员登录"));
}

bool exists(Database &db, const QString &username)
{
    auto statement = db.prepare(QStringLiteral("select count(*) from user1 where username = :username"));
    statement->bind({{QStringLiteral("username"), username}});
    return statement->next() && statement->value(0).toLongLong() > 0;
}

AddResult addOrReset(Database &db, const QString &username, const QString &password)
{
    // Trimming serves this test only: a name of blanks is refused, but " anna" is stored with its
    // space.
    if (username.trimmed().isEmpty())
        throw AppError(QStringLiteral("操作员名称不能为空"));
    requirePassword(password);
    const QString hashed = passwords::hash(password);
    UnrestrictedScope scope(db);
    // Declared after the scope and so destroyed before it: the transaction is over by the time the
    // policy is restored.
    Transaction transaction(db);
    const ParamList params{{QStringLiteral("password1"), hashed}, {QStringLiteral("username"), username}};
    AddResult result = AddResult::PasswordReplaced;
    // The update doubles as the test for existence: only when it changes no row is the operator
    // inserted.
    if (db.execute(QStringLiteral("update user1 set password1 = :password1 where username = :username"), params) == 0) {
        db.execute(QStringLiteral("insert into user1 (username, password1) values (:username, :password1)"), params);
        result = AddResult::Added;
    }
    transaction.commit();
    return result;
}

} // namespace operators
