/*
 * Decides whether one action of a statement may run, in the terms SQLite reports to an authorizer
 * callback: an action code, two names whose meaning depends on it, and the view or trigger the
 * action comes from. accessDenial picks the rules for the policy; the answer is empty when the
 * action is allowed, else it describes what was refused. Both restricted rule sets refuse an
 * action they do not list. No state is kept, so each action is judged alone.
 */
#include "SqliteAccess.h"

#include <sqlite3.h>

namespace {

// SQLite ignores ASCII case in names, so the rules must too, or USER1 would not count as user1. It
// passes null for a name an action lacks, which matches nothing here.
bool sameName(const char *text, const char *name)
{
    return text && sqlite3_stricmp(text, name) == 0;
}

QString text(const char *s)
{
    return s ? QString::fromUtf8(s) : QString();
}

// Functions that reach outside the database (files, shared libraries, tokenizer
// pointers). Everything else SQLite offers is ordinary computation.
bool isDangerousFunction(const char *name)
{
    static const char *const names[] = {"load_extension", "readfile", "writefile", "edit",
                                        "fts3_tokenizer", "fts5_tokenizer"};
    for (const char *n : names) {
        if (sameName(name, n))
            return true;
    }
    return false;
}

QString actionName(int action, const char *arg1)
{
    switch (action) {
    case SQLITE_ATTACH: return QStringLiteral("ATTACH");
    case SQLITE_DETACH: return QStringLiteral("DETACH");
    case SQLITE_PRAGMA: return QStringLiteral("PRAGMA %1").arg(text(arg1));
    case SQLITE_TRANSACTION: return QStringLiteral("事务控制 %1").arg(text(arg1));
    case SQLITE_SAVEPOINT: return QStringLiteral("SAVEPOINT");
    case SQLITE_CREATE_INDEX:
    case SQLITE_CREATE_TEMP_INDEX: return QStringLiteral("CREATE INDEX");
    case SQLITE_CREATE_TABLE:
    case SQLITE_CREATE_TEMP_TABLE: return QStringLiteral("CREATE TABLE");
    case SQLITE_CREATE_TRIGGER:
    case SQLITE_CREATE_TEMP_TRIGGER: return QStringLiteral("CREATE TRIGGER");
    case SQLITE_CREATE_VIEW:
    case SQLITE_CREATE_TEMP_VIEW: return QStringLiteral("CREATE VIEW");
    case SQLITE_CREATE_VTABLE: return QStringLiteral("CREATE VIRTUAL TABLE");
    case SQLITE_DROP_INDEX:
    case SQLITE_DROP_TEMP_INDEX: return QStringLiteral("DROP INDEX");
    case SQLITE_DROP_TABLE:
    case SQLITE_DROP_TEMP_TABLE: return QStringLiteral("DROP TABLE");
    case SQLITE_DROP_TRIGGER:
    case SQLITE_DROP_TEMP_TRIGGER: return QStringLiteral("DROP TRIGGER");
    case SQLITE_DROP_VIEW:
    case SQLITE_DROP_TEMP_VIEW: return QStringLiteral("DROP VIEW");
    case SQLITE_DROP_VTABLE: return QStringLiteral("DROP VIRTUAL TABLE");
    case SQLITE_ALTER_TABLE: return QStringLiteral("ALTER TABLE");
    case SQLITE_REINDEX: return QStringLiteral("REINDEX");
    case SQLITE_ANALYZE: return QStringLiteral("ANALYZE");
    case SQLITE_INSERT: return QStringLiteral("向 %1 添加记录").arg(text(arg1));
    case SQLITE_UPDATE: return QStringLiteral("修改 %1").arg(text(arg1));
    case SQLITE_DELETE: return QStringLiteral("从 %1 删除记录").arg(text(arg1));
    default: return QStringLiteral("操作 %1").arg(action);
    }
}

// The history table, whose entries the server's triggers alone write and clients read
// through the view vhistory.
bool isHistory(const char *table)
{
    // Nine is the length of the prefix, and the two must change together. Every table whose name
    // starts so, in any letter case, falls under the history rules.
    return table && sqlite3_strnicmp(table, "brontide_", 9) == 0;
}

std::optional<QString> operatorDenial(int action, const char *arg1, const char *arg2, const char *source)
{
    switch (action) {
    case SQLITE_SELECT:
    case SQLITE_RECURSIVE:
        return std::nullopt;
    // password1 is refused whatever the source, so a view does not open it. A history read made
    // for vhistory carries the view's name in source and passes.
    case SQLITE_READ:
        if (sameName(arg1, "user1") && sameName(arg2, "password1"))
            return QStringLiteral("读取 user1.password1");
        // SQLite names no column (and no trigger) where a statement touches a table
        // without reading its values.
        if (isHistory(arg1) && !source && arg2 && *arg2)
            return QStringLiteral("直接读取 %1（请通过视图 vhistory 读取修改记录）").arg(text(arg1));
        return std::nullopt;
    case SQLITE_FUNCTION:
        // SQLite gives a function's name as the second argument; the first is null.
        if (isDangerousFunction(arg2))
            return QStringLiteral("函数 %1").arg(text(arg2));
        return std::nullopt;
    case SQLITE_INSERT:
    case SQLITE_UPDATE:
    case SQLITE_DELETE:
        // Operators are maintained on the server only; SQLite's own tables are not
        // application data.
        if (sameName(arg1, "user1") || (arg1 && sqlite3_strnicmp(arg1, "sqlite_", 7) == 0))
            return actionName(action, arg1);
        // Only the triggers of the server's own connection write the history.
        if (isHistory(arg1) && !source)
            return actionName(action, arg1);
        return std::nullopt;
    default:
        return actionName(action, arg1);
    }
}

std::optional<QString> beforeLoginDenial(int action, const char *arg1, const char *arg2)
{
    if (action == SQLITE_SELECT)
        return std::nullopt;
    // SELECT 1 FROM user1 reports an empty column name and is refused here, though the operator
    // rules let it pass.
    if (action == SQLITE_READ) {
        if (sameName(arg1, "user1") && sameName(arg2, "username"))
            return std::nullopt;
        return QStringLiteral("登录前读取 %1.%2").arg(text(arg1), text(arg2));
    }
    if (action == SQLITE_FUNCTION)
        return QStringLiteral("登录前使用函数 %1").arg(text(arg2));
    return actionName(action, arg1);
}

} // namespace

std::optional<QString> accessDenial(AccessPolicy policy, int action, const char *arg1, const char *arg2,
                                    const char *source)
{
    switch (policy) {
    case AccessPolicy::Unrestricted:
        return std::nullopt;
    case AccessPolicy::Operator:
        return operatorDenial(action, arg1, arg2, source);
    case AccessPolicy::BeforeLogin:
        return beforeLoginDenial(action, arg1, arg2);
    }
    // Reached only by a policy value the switch does not name, which is refused rather than let
    // through.
    return actionName(action, arg1);
}
