/*
 * Keeps an in-memory copy of the operators' names and rights in two parallel lists, with a cursor
 * and one pending row beside them. Edits collect in the pending fields, and post sends them to the
 * database first and only then to the lists, so a throw leaves both lists and state as they were.
 * Moves and refresh go through checkBrowseMode, which posts a pending row before the cursor leaves
 * it. Views learn of changes through the changed signal and read the rows back by index.
 */
#include "OperatorTable.h"

#include "Database.h"
#include "Error.h"
#include "Operators.h"
#include "Passwords.h"

namespace {
const QString kUsername = QStringLiteral("username");
const QString kCanAudit = QStringLiteral("canaudit");

AppError closedDataset()
{
    return AppError(QStringLiteral("Cannot perform this operation on a closed dataset"));
}

AppError rowGone(const QString &username)
{
    return AppError(QStringLiteral("操作员“%1”已被删除或改名，请按“刷新”后再试").arg(username));
}
} // namespace

OperatorTable::OperatorTable(QObject *parent) : QObject(parent) {}

OperatorTable::~OperatorTable() = default;

void OperatorTable::open()
{
    if (m_db)
        return;
    // The connection stays in a local until its access policy is set, so a throw before that
    // leaves the table inactive.
    std::unique_ptr<Database> db = Database::open(m_location);
    // The window is the administrator's own tool: it may write user1.password1.
    db->setAccessPolicy(AccessPolicy::Unrestricted);
    m_db = std::move(db);
    m_state = State::Browse;
    reload(QString());
}

int OperatorTable::rowCount() const
{
    // A row being inserted is not in m_names yet, so it is counted separately.
    return int(m_names.size()) + (m_state == State::Insert ? 1 : 0);
}

QString OperatorTable::usernameAt(int row) const
{
    if (row < 0 || row >= rowCount())
        return QString();
    // While inserting, m_current equals m_names.size(), one past the stored names. This test
    // therefore also keeps the lookup below within range.
    const bool pendingRow = (m_state == State::Insert || m_state == State::Edit) && row == m_current;
    return pendingRow ? m_pendingUsername : m_names.at(row);
}

bool OperatorTable::canAuditAt(int row) const
{
    if (row < 0 || row >= rowCount())
        return false;
    const bool pendingRow = (m_state == State::Insert || m_state == State::Edit) && row == m_current;
    return pendingRow ? m_pendingCanAudit : m_rights.at(row);
}

void OperatorTable::first()
{
    checkBrowseMode();
    moveTo(0);
}

void OperatorTable::prior()
{
    checkBrowseMode();
    // The cursor is read after the post. With 3 stored rows and a new one pending at index 3, the
    // post stores it there and the move goes to 2.
    moveTo(m_current - 1);
}

void OperatorTable::next()
{
    checkBrowseMode();
    moveTo(m_current + 1);
}

void OperatorTable::last()
{
    checkBrowseMode();
    moveTo(rowCount() - 1);
}

void OperatorTable::append()
{
    checkBrowseMode();
    m_state = State::Insert;
    m_pendingUsername.clear();
    m_pendingPassword.clear();
    m_pendingCanAudit = false; // a new operator starts without the right
    // This is the index at which insertPending appends the name, so the cursor needs no adjustment
    // after a successful post.
    m_current = int(m_names.size());
    emit changed();
}

void OperatorTable::edit()
{
    requireActive();
    if (m_state != State::Browse)
        return;
    if (m_names.isEmpty()) {
        append();
        return;
    }
    m_state = State::Edit;
    m_pendingUsername = m_names.at(m_current);
    m_pendingPassword.clear(); // never the stored one: an empty text keeps it
    m_pendingCanAudit = m_rights.at(m_current);
    emit changed();
}

void OperatorTable::cancel()
{
    if (m_state != State::Insert && m_state != State::Edit)
        return;
    dropPending();
    emit changed();
}

void OperatorTable::post()
{
    requireActive();
    if (m_state != State::Insert && m_state != State::Edit)
        return; // nothing pending, e.g. a navigator move already posted it
    if (m_pendingUsername.isEmpty())
        throw AppError(QStringLiteral("Field 'username' must have a value"));
    if (m_state == State::Insert)
        insertPending();
    else
        updatePending();
    // Reached only when the write succeeded. An exception above skips these lines and leaves the
    // state and the typed values in place for another try.
    m_pendingPassword.clear();
    m_state = State::Browse;
    emit changed();
}

void OperatorTable::remove()
{
    requireActive();
    if (m_state == State::Insert) {
        cancel();
        return;
    }
    // Typed changes are discarded first, because the delete must use the stored name and not a new
    // one still being entered.
    if (m_state == State::Edit)
        dropPending();
    if (m_names.isEmpty())
        throw AppError(QStringLiteral("Cannot perform this operation on an empty dataset"));
    const QString username = m_names.at(m_current);
    const qint64 deleted = m_db->execute(QStringLiteral("delete from user1 where username = :username"),
                                         {{kUsername, username}});
    // No row matched, so the name is no longer in user1. The lists stay as they are until a
    // refresh, but views are told because an edit may just have been dropped.
    if (deleted == 0) {
        emit changed();
        throw rowGone(username);
    }
    m_names.removeAt(m_current);
    m_rights.removeAt(m_current);
    // The cursor keeps its index and so falls on the following row. Removing index 2 of 3 rows
    // gives min(2, 1) = 1, the new last row; removing the only row gives -1.
    m_current = m_names.isEmpty() ? -1 : qMin(m_current, int(m_names.size()) - 1);
    emit changed();
}

void OperatorTable::refresh()
{
    requireActive();
    checkBrowseMode();
    // The row is remembered by name, since its index can shift when the rows are read again in
    // sorted order.
    reload(m_current >= 0 ? m_names.at(m_current) : QString());
}

QString OperatorTable::username() const
{
    return usernameAt(m_current);
}

void OperatorTable::setUsername(const QString &username)
{
    requirePending();
    if (m_pendingUsername == username)
        return;
    m_pendingUsername = username;
    emit changed();
}

void OperatorTable::setPassword(const QString &password)
{
    requirePending();
    m_pendingPassword = password;
}

void OperatorTable::setCanAudit(bool canAudit)
{
    requirePending();
    if (m_pendingCanAudit == canAudit)
        return;
    m_pendingCanAudit = canAudit;
    emit changed();
}

void OperatorTable::requireActive() const
{
    if (!m_db)
        throw closedDataset();
}

void OperatorTable::requirePending() const
{
    requireActive();
    if (m_state != State::Insert && m_state != State::Edit)
        throw AppError(QStringLiteral("Dataset not in edit or insert mode"));
}

// An exception from post passes through to the caller, so the move, append or refresh that asked
// for it does not take place.
void OperatorTable::checkBrowseMode()
{
    requireActive();
    if (m_state == State::Insert || m_state == State::Edit)
        post();
}

void OperatorTable::moveTo(int row)
{
    // Out-of-range targets are clamped, so prior on the first row and next on the last do nothing
    // and emit no signal.
    const int bounded = rowCount() == 0 ? -1 : qBound(0, row, rowCount() - 1);
    if (bounded == m_current)
        return;
    m_current = bounded;
    emit changed();
}

// Rows are read into locals first, so a failing query leaves the current lists untouched. The
// cursor goes to keepOn if that name still exists, otherwise to the old index clamped to the new
// size. On open, the old index -1 with 3 rows becomes 0, the first row.
void OperatorTable::reload(const QString &keepOn)
{
    QStringList names;
    QList<bool> rights;
    auto statement = m_db->prepare(QStringLiteral("select username, canaudit from user1 order by username"));
    while (statement->next()) {
        names.append(statement->value(0).toString());
        rights.append(statement->value(1).toBool());
    }
    const int previous = m_current;
    m_names = names;
    m_rights = rights;
    if (m_names.isEmpty())
        m_current = -1;
    else if (const int found = int(m_names.indexOf(keepOn)); !keepOn.isEmpty() && found >= 0)
        m_current = found;
    else
        m_current = qBound(0, previous, int(m_names.size()) - 1);
    emit changed();
}

void OperatorTable::insertPending()
{
    operators::requirePassword(m_pendingPassword);
    m_db->execute(QStringLiteral("insert into user1 (username, password1, canaudit) values (:username, :password1, :canaudit)"),
                  {{kUsername, m_pendingUsername},
                   {QStringLiteral("password1"), passwords::hash(m_pendingPassword)},
                   {kCanAudit, m_pendingCanAudit}});
    // The new name goes at the end whatever its sort position; the next reload puts it in order.
    m_names.append(m_pendingUsername);
    m_rights.append(m_pendingCanAudit);
}

void OperatorTable::updatePending()
{
    // The row is found by its stored name, because the pending name may be a rename.
    const QString stored = m_names.at(m_current);
    ParamList params{{kUsername, m_pendingUsername}, {kCanAudit, m_pendingCanAudit}, {QStringLiteral("stored"), stored}};
    QString sql = QStringLiteral("update user1 set username = :username, canaudit = :canaudit where username = :stored");
    if (!m_pendingPassword.isEmpty()) {
        sql = QStringLiteral("update user1 set username = :username, canaudit = :canaudit, password1 = :password1 "
                             "where username = :stored");
        params.append({QStringLiteral("password1"), passwords::hash(m_pendingPassword)});
    }
    if (m_db->execute(sql, params) == 0)
        throw rowGone(stored);
    m_names[m_current] = m_pendingUsername;
    m_rights[m_current] = m_pendingCanAudit;
}

// Emits nothing itself; callers signal once their own work is finished. A dropped insert moves the
// cursor from past the end back to the last stored row, or to -1 if there is none, while a dropped
// edit leaves it in place.
void OperatorTable::dropPending()
{
    if (m_state == State::Insert)
        m_current = m_names.isEmpty() ? -1 : int(m_names.size()) - 1;
    m_state = State::Browse;
    m_pendingUsername.clear();
    m_pendingPassword.clear();
    m_pendingCanAudit = false;
}
