#pragma once
// Auditing and un-auditing one invoice (docs/protocol.md, audit): the operator's
// audit right is read from the operator table at every request; the invoice is the
// header as the client fetched it, found by every fetched value (NULL matching NULL),
// with exactly the lines the client showed. One transaction writes ischeck and
// shrname, the only statement that may (ChangeRule::Auditing), and its history entry.
#include "Database.h"
#include "Delta.h"
#include "Error.h"

#include <QString>
#include <QVariant>

namespace audit {

inline constexpr const char *kNoRight = "你没有审核权限";
inline constexpr const char *kAlreadyAudited = "此单据已审核";
inline constexpr const char *kNotAudited = "此单据尚未审核";
inline constexpr const char *kSamePerson = "制单人与审核人不能为同一人";
inline constexpr const char *kChangedSinceShown = "此单据在打开后已被其他用户修改或删除，请重新读取后再试";

// A refusal; conflict when the invoice changed or vanished since it was fetched.
class Refused : public AppError {
public:
    Refused(const QString &message, bool conflict) : AppError(message), m_conflict(conflict) {}
    bool conflict() const { return m_conflict; }

private:
    bool m_conflict;
};

enum class Action { Audit, Unaudit };

struct Settings {
    bool ownInvoices = false; // the operator who issued an invoice may audit it
};

struct Outcome {
    bool ischeck = false;
    QVariant shrname; // null when none
};

// Throws Refused for the refusals above, AppError for a change log of another shape
// (ProtocolError is the caller's), DatabaseError when the database fails; nothing is
// stored then. Call outside a transaction.
Outcome run(Database &db, const QString &operatorName, Action action, const Delta &invoice, const Settings &settings);

} // namespace audit
