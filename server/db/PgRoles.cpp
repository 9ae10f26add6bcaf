/*
 * Creates, checks and tightens, over the owner's connection, the cluster roles under which client
 * statements run. At start-up the address check comes first, then pgProvideRoles,
 * pgRefuseUnsafeRoles and, once the schema is in place, pgRefuseLooseRights. The last three run in
 * one transaction, so a throw undoes the roles and revokes made before it. The checks ask the
 * catalogues and turn what they find into a DatabaseError carrying the SQL that cures it. No state
 * is kept between calls.
 */
#include "PgRoles.h"
#include "PgConnection.h"

// Spliced into larger statements, as the loop source in pgProvideRoles and as the derived table f
// in pgRefuseLooseRights, so it must stay one SELECT of a column named oid without a closing
// semicolon. The escaped underscores match literally: lo\_% finds lo_import but not a name such as
// login. The last two patterns are not tied to pg_catalog, because an extension's functions may be
// installed in another schema.
const QByteArray kRiskyFunctions = QByteArrayLiteral(
    "SELECT p.oid FROM pg_catalog.pg_proc p JOIN pg_catalog.pg_namespace n ON n.oid = p.pronamespace "
    "WHERE (n.nspname = 'pg_catalog' AND (p.proname IN ('set_config', 'pg_advisory_lock', "
    "'pg_advisory_lock_shared', 'pg_try_advisory_lock', 'pg_try_advisory_lock_shared', 'loread', 'lowrite', "
    "'pg_read_file', 'pg_read_binary_file', 'pg_stat_file', 'pg_terminate_backend', 'pg_cancel_backend') "
    "OR p.proname LIKE 'lo\\_%' OR p.proname LIKE 'pg\\_ls\\_%')) "
    "OR p.proname LIKE 'dblink%' OR p.proname LIKE 'pg\\_file\\_%'");

namespace {

// An SQL expression, used both in unnest() and in = ANY (). The names must agree with the
// constants in pgroles, which pgProvideRoles creates the roles from.
const QByteArray kClientRoles = QByteArrayLiteral("ARRAY['brontide_client', 'brontide_operator', 'brontide_login']");

// Whether any client role holds `privilege` on what `onWhat` names for has_X_privilege.
QByteArray anyClientRole(const char *function, const QByteArray &object, const char *privilege)
{
    // With "has_schema_privilege", "n.oid" and "CREATE" the test reads
    // pg_catalog.has_schema_privilege(r, n.oid, 'CREATE') for each role r. The object goes in as
    // an SQL expression, unquoted, so pass fixed text only. These functions count rights held
    // through PUBLIC and raise an error for an unknown role, hence refuseMissingRoles must have
    // passed first.
    return QByteArray("EXISTS (SELECT 1 FROM unnest(") + kClientRoles + ") r WHERE pg_catalog." + function + "(r, "
           + object + ", '" + privilege + "'))";
}

bool yes(PgConnection &owner, const QByteArray &sql)
{
    // PostgreSQL writes a true boolean as "t". A NULL, or no row at all, counts as no.
    return owner.column(sql).value(0) == u"t";
}

QString asSuperuser(const QString &command)
{
    return QStringLiteral("请以 PostgreSQL 超级用户执行：%1").arg(command);
}

void refuseMissingRoles(PgConnection &owner)
{
    // Unnesting the wanted names, rather than reading pg_roles, is what lets an absent role appear
    // in the result.
    const QStringList missing = owner.column("SELECT r FROM unnest(" + kClientRoles
                                             + ") r WHERE NOT EXISTS (SELECT 1 FROM pg_catalog.pg_roles "
                                               "WHERE rolname = r)");
    if (missing.isEmpty())
        return;
    QStringList commands;
    for (const QString &role : missing) {
        if (role == QLatin1StringView(pgroles::kClient))
            commands << QStringLiteral("CREATE ROLE brontide_client LOGIN NOINHERIT;");
        else
            commands << QStringLiteral("CREATE ROLE %1 NOLOGIN;").arg(role);
    }
    // The GRANT goes last because it names roles the commands before it create. If only
    // brontide_login is missing, the message offers just its CREATE ROLE; the membership still
    // lacking is then reported by refuseMemberships on the next start.
    if (missing.contains(QLatin1StringView(pgroles::kClient)))
        commands << QStringLiteral("GRANT brontide_operator, brontide_login TO brontide_client;");
    throw DatabaseError(QStringLiteral("PostgreSQL 中缺少本系统的角色 %1（brontide_client 登录执行客户端的语句，"
                                       "brontide_operator 和 brontide_login 持有其权限）。%2")
                            .arg(missing.join(QStringLiteral("、")), asSuperuser(commands.join(u' '))));
}

} // namespace

void pgRefuseClientAddress(PgConnection &owner)
{
    // session_user is the role that logged in, current_user the one the session acts as; they
    // differ after a SET ROLE, so both are compared.
    if (yes(owner, "SELECT session_user = 'brontide_client' OR current_user = 'brontide_client'"))
        throw DatabaseError(QStringLiteral("--database 的地址用了角色 brontide_client 登录，它只执行客户端的语句。"
                                           "请在地址中写拥有本系统数据表的角色（例如 postgresql://brontide@主机/sale）"));
}

namespace {

// Attributes a client role must not have, each with the ALTER ROLE word that takes it.
void refuseAttributes(PgConnection &owner)
{
    // Each row is a role name followed by the words that mend it: a superuser brontide_login gives
    // "brontide_login NOSUPERUSER". A CASE without ELSE is NULL when nothing is wrong, and
    // concat_ws skips NULLs. The WHERE clause repeats the same conditions so that a sound role
    // yields no row; a new attribute has to be added in both places.
    const QStringList fixes = owner.column(
        "SELECT rolname || ' ' || concat_ws(' ', "
        "CASE WHEN rolsuper THEN 'NOSUPERUSER' END, CASE WHEN rolcreaterole THEN 'NOCREATEROLE' END, "
        "CASE WHEN rolcreatedb THEN 'NOCREATEDB' END, CASE WHEN rolbypassrls THEN 'NOBYPASSRLS' END, "
        "CASE WHEN rolreplication THEN 'NOREPLICATION' END, "
        "CASE WHEN rolname = 'brontide_client' AND rolinherit THEN 'NOINHERIT' END, "
        "CASE WHEN rolname = 'brontide_client' AND NOT rolcanlogin THEN 'LOGIN' END) "
        "FROM pg_catalog.pg_roles WHERE rolname = ANY (" + kClientRoles + ") AND (rolsuper OR rolcreaterole "
        "OR rolcreatedb OR rolbypassrls OR rolreplication "
        "OR (rolname = 'brontide_client' AND (rolinherit OR NOT rolcanlogin))) ORDER BY rolname");
    if (fixes.isEmpty())
        return;
    QStringList commands;
    for (const QString &fix : fixes)
        commands << QStringLiteral("ALTER ROLE %1;").arg(fix);
    // The text names the first offending role only, cut off at the first blank, while the commands
    // cover them all.
    throw DatabaseError(QStringLiteral("角色 %1 的设置会让客户端的语句越权：这些角色不能是超级用户，也不能有 CREATEROLE、"
                                       "CREATEDB、BYPASSRLS 或 REPLICATION；brontide_client 须能登录且不继承权限"
                                       "（NOINHERIT）。%2")
                            .arg(fixes.first().section(u' ', 0, 0), asSuperuser(commands.join(u' '))));
}

// The client role is a member of the two policy roles and of nothing else; they are
// members of nothing.
void refuseMemberships(PgConnection &owner)
{
    QStringList commands = owner.column(
        "SELECT format('REVOKE %I FROM %I;', g.rolname, m.rolname) FROM pg_catalog.pg_auth_members a "
        "JOIN pg_catalog.pg_roles g ON g.oid = a.roleid JOIN pg_catalog.pg_roles m ON m.oid = a.member "
        "WHERE m.rolname = ANY (" + kClientRoles + ") AND NOT (m.rolname = 'brontide_client' "
        "AND g.rolname IN ('brontide_operator', 'brontide_login')) ORDER BY 1");
    if (!commands.isEmpty())
        throw DatabaseError(QStringLiteral("执行客户端语句的角色是其他角色的成员，会因此得到更多权限。%1")
                                .arg(asSuperuser(commands.join(u' '))));
    // 'MEMBER' asks about the membership itself. 'USAGE' would ask whether the rights apply
    // without SET ROLE, which NOINHERIT is there to prevent.
    if (!yes(owner, "SELECT pg_catalog.pg_has_role('brontide_client', 'brontide_operator', 'MEMBER') "
                    "AND pg_catalog.pg_has_role('brontide_client', 'brontide_login', 'MEMBER')"))
        throw DatabaseError(QStringLiteral("角色 brontide_client 还不能切换到 brontide_operator 和 brontide_login。%1")
                                .arg(asSuperuser(QStringLiteral("GRANT brontide_operator, brontide_login TO brontide_client;"))));
}

// An owner can alter or drop its objects and grant itself rights again, so no revoke would hold
// against ownership.
void refuseOwnership(PgConnection &owner)
{
    const QByteArray client = "(SELECT oid FROM pg_catalog.pg_roles WHERE rolname = 'brontide_client')";
    if (yes(owner, "SELECT EXISTS (SELECT 1 FROM pg_catalog.pg_database WHERE datname = current_database() AND datdba = "
                       + client + ") OR EXISTS (SELECT 1 FROM pg_catalog.pg_namespace WHERE nspowner = " + client
                       + ") OR EXISTS (SELECT 1 FROM pg_catalog.pg_class WHERE relowner = " + client
                       + ") OR EXISTS (SELECT 1 FROM pg_catalog.pg_proc WHERE proowner = " + client + ")"))
        throw DatabaseError(QStringLiteral("角色 brontide_client 拥有这个数据库或其中的对象，客户端的语句可以借此改动它们。%1")
                                .arg(asSuperuser(QStringLiteral("REASSIGN OWNED BY brontide_client TO %1;")
                                                     .arg(owner.column("SELECT quote_ident(current_user)").value(0)))));
}

} // namespace

// Runs again on each first open, so every step must tolerate roles that already exist. An owner
// who is no superuser leaves here, and pgRefuseUnsafeRoles then reports what is lacking.
void pgProvideRoles(PgConnection &owner)
{
    if (!yes(owner, "SELECT rolsuper FROM pg_catalog.pg_roles WHERE rolname = current_user"))
        return;
    // Several servers may start at once on databases of one cluster.
    auto create = [&](const char *role, const char *attributes) {
        // CREATE ROLE has no IF NOT EXISTS. The exception block confines the error to a
        // subtransaction, so the caller's transaction stays usable; unique_violation is what a
        // session sees when another creates the same role at that moment.
        owner.exec(QByteArray("DO $$ BEGIN CREATE ROLE ") + role + ' ' + attributes
                   + "; EXCEPTION WHEN duplicate_object OR unique_violation THEN NULL; END $$");
    };
    // Asked before the roles are created, since afterwards the answer would be yes in any case. An
    // existing client role keeps its memberships as they are and is left for refuseMemberships to
    // judge.
    const bool clientExisted = yes(owner, "SELECT count(*) = 1 FROM pg_catalog.pg_roles WHERE rolname = 'brontide_client'");
    create(pgroles::kOperator, "NOLOGIN");
    create(pgroles::kLogin, "NOLOGIN");
    create(pgroles::kClient, "LOGIN NOINHERIT");
    if (!clientExisted)
        owner.exec("GRANT brontide_operator, brontide_login TO brontide_client");
    // regprocedure prints a function with its argument types, so overloads are told apart. It also
    // quotes the name where needed, which is why format uses %s and not %I.
    owner.exec("DO $$ DECLARE f regprocedure; BEGIN FOR f IN " + kRiskyFunctions
               + " LOOP EXECUTE format('REVOKE EXECUTE ON FUNCTION %s FROM PUBLIC', f); END LOOP; END $$");
}

void pgRefuseUnsafeRoles(PgConnection &owner)
{
    // Goes first: pg_has_role in refuseMemberships raises a bare server error for a role that does
    // not exist, and refuseOwnership would find nothing.
    refuseMissingRoles(owner);
    refuseAttributes(owner);
    refuseMemberships(owner);
    refuseOwnership(owner);
}

// Called after the schema scripts, so that rights on schemas they touch are judged too. PUBLIC is
// named in the revokes because a role also holds whatever PUBLIC holds.
void pgRefuseLooseRights(PgConnection &owner)
{
    const QString database = owner.column("SELECT quote_ident(current_database())").value(0);
    const QByteArray databaseRights = "SELECT " + anyClientRole("has_database_privilege", "current_database()", "TEMPORARY")
                                      + " OR " + anyClientRole("has_database_privilege", "current_database()", "CREATE");
    const QString revokeDatabase = QStringLiteral("REVOKE TEMPORARY, CREATE ON DATABASE %1 FROM PUBLIC, brontide_client, "
                                                  "brontide_operator, brontide_login;").arg(database);
    // A database made from a copy (CREATE DATABASE ... TEMPLATE, a restore) does not
    // inherit the database's own revokes: its owner makes them again.
    if (yes(owner, databaseRights)
        && yes(owner, "SELECT pg_catalog.pg_has_role(datdba, 'MEMBER') FROM pg_catalog.pg_database "
                      "WHERE datname = current_database()"))
        owner.exec(revokeDatabase.toUtf8());
    // Asked anew instead of relying on the revoke, which is skipped for an owner without the
    // database's ownership and does not take back rights granted by another role.
    if (yes(owner, databaseRights))
        throw DatabaseError(QStringLiteral("客户端的角色可以在数据库 %1 中建立（临时）对象。%2")
                                .arg(database, asSuperuser(revokeDatabase)));

    // Starts at FROM and ends in a condition, so the first query can add its ownership test with
    // AND and the second can use it unchanged.
    const QByteArray schemas = "FROM pg_catalog.pg_namespace n WHERE n.nspname NOT LIKE 'pg\\_%' "
                               "AND n.nspname <> 'information_schema' AND "
                               + anyClientRole("has_schema_privilege", "n.oid", "CREATE");
    // Only schemas whose owning role this user belongs to are revoked here; a revoke on others
    // would fail or do nothing. Those remain in the second query and are refused by name.
    for (const QString &command : owner.column("SELECT format('REVOKE CREATE ON SCHEMA %I FROM PUBLIC, brontide_client, "
                                               "brontide_operator, brontide_login', n.nspname) " + schemas
                                               + " AND pg_catalog.pg_has_role(n.nspowner, 'MEMBER')"))
        owner.exec(command.toUtf8());
    const QStringList creatable = owner.column("SELECT format('REVOKE CREATE ON SCHEMA %I FROM PUBLIC, brontide_client, "
                                               "brontide_operator, brontide_login;', n.nspname) " + schemas);
    if (!creatable.isEmpty())
        throw DatabaseError(QStringLiteral("客户端的角色可以在数据库 %1 的模式中建立对象。%2")
                                .arg(database, asSuperuser(creatable.join(u' '))));

    // string_agg returns one row even when no function matches, holding NULL, which reads as an
    // empty string and passes. Nothing is revoked at this point: pgProvideRoles did that if the
    // owner is a superuser, and otherwise the message asks for one.
    const QString functions = owner.column("SELECT string_agg(f.oid::regprocedure::text, ', ' ORDER BY f.oid::regprocedure::text) FROM ("
                                           + kRiskyFunctions + ") f WHERE "
                                           + anyClientRole("has_function_privilege", "f.oid", "EXECUTE"))
                                  .value(0);
    if (!functions.isEmpty())
        throw DatabaseError(QStringLiteral("客户端的角色仍可调用会越出一次请求或数据库的函数（%1）。请以 PostgreSQL 超级用户"
                                           "在数据库 %2 中执行：REVOKE EXECUTE ON FUNCTION %1 FROM PUBLIC, brontide_client, "
                                           "brontide_operator, brontide_login;")
                                .arg(functions, database));
}
