#pragma once
// The operator window's query on table user1, over a database connection of its own
// on the console's thread. It holds the operators' names and audit rights (canaudit),
// a cursor, and at most one pending insert or change; post() writes that row to user1
// at once.
//
// Passwords never come back out: the table reads names only, a pending row carries
// the clear text typed for it until post() stores passwords::hash() of it. Changing
// an operator with an empty password keeps the stored hash; a new operator needs a
// password (operators::requirePassword refuses an empty one).
//
// Every failure raises AppError with the message of the data layer: "Cannot perform
// this operation on a closed dataset", "Cannot perform this operation on an empty
// dataset", "Field 'username' must have a value", "Dataset not in edit or insert
// mode" (setting a field with no row pending), or the database's own text (a duplicate name, for example). A failed post
// keeps the row pending. Main thread only.
#include <QObject>
#include <QString>
#include <QList>
#include <QStringList>
#include <memory>

class Database;

class OperatorTable : public QObject {
    Q_OBJECT
public:
    enum class State { Inactive, Browse, Edit, Insert };

    explicit OperatorTable(QObject *parent = nullptr);
    ~OperatorTable() override;

    // Where open() finds the database (a file path for SQLite).
    QString location() const { return m_location; }
    void setLocation(const QString &location) { m_location = location; }

    // Connects (creating the schema on a new file) and reads the rows; the cursor goes
    // to the first row. Does nothing when already open.
    void open();
    bool isActive() const { return m_db != nullptr; }
    State state() const { return m_state; }

    // Rows in view order; while inserting, the new row is the last one.
    int rowCount() const;
    QString usernameAt(int row) const;
    // The audit right of a row, the pending one's as set so far.
    bool canAuditAt(int row) const;
    int currentRow() const { return m_current; } // -1 when there is no row
    bool bof() const { return m_current <= 0; }
    bool eof() const { return m_current < 0 || m_current >= rowCount() - 1; }

    // Cursor moves post a pending row first, as leaving a row does.
    void first();
    void prior();
    void next();
    void last();

    // Starts a new, empty row after the last one.
    void append();
    // Starts changing the current row; with no row at all, starts a new one instead.
    // Does nothing while a row is already pending.
    void edit();
    // Drops the pending row: a new one disappears, a changed one shows its stored values.
    void cancel();
    // Writes the pending row to user1; nothing to do without one. On failure the row
    // stays pending.
    void post();
    // Deletes the current row from user1 at once. A pending new row is only dropped.
    void remove();
    // Posts a pending row, then reads the rows again; the cursor stays on its name.
    void refresh();

    // Field values of the pending row.
    QString username() const;
    void setUsername(const QString &username);
    QString password() const { return m_pendingPassword; }
    void setPassword(const QString &password);
    bool canAudit() const { return canAuditAt(m_current); }
    void setCanAudit(bool canAudit);

signals:
    // Rows, the cursor or the state changed.
    void changed();

private:
    void requireActive() const;
    void requirePending() const;
    void checkBrowseMode();
    void moveTo(int row);
    void reload(const QString &keepOn);
    void insertPending();
    void updatePending();
    void dropPending();

    QString m_location;
    std::unique_ptr<Database> m_db;
    QStringList m_names;
    QList<bool> m_rights; // canaudit, row by row with m_names
    int m_current = -1;
    State m_state = State::Inactive;
    QString m_pendingUsername;
    QString m_pendingPassword;
    bool m_pendingCanAudit = false;
};
