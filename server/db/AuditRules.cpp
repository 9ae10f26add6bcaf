/*
 * Holds the SQL that locks audited invoices and records row changes, for SQLite and PostgreSQL;
 * nothing is executed here, callers get the texts to run. Each backend has a schema step and a
 * later step 4 that replaces the vhistory view, so step 4 must follow the first. On SQLite the
 * locking rules are separate temporary triggers that every connection has to create for itself,
 * while the PostgreSQL step stores its rules and history triggers in the database. Refusal
 * messages are filled into both sets of rules from the same constants, so both backends refuse
 * with the same words.
 */
#include "AuditRules.h"

#include <QByteArray>
#include <QList>

#include <atomic>

namespace auditrules {

// The tables whose changes are recorded, with their columns and an SQL expression for the row's
// key, written against a row named R. A single-column key must keep the form "R.<column>", because
// buildPostgresqlStep cuts off the first two characters to get the bare column name. The key of
// xsdzb joins two columns: xsdid 'X1' and chid 'C7' give 'X1/C7', and coalesce keeps a null in one
// of them from turning the whole key into null. The numbers in braces match the positions of the
// key columns in the column list, so reordering columns affects them too.
const QList<TrackedTable> &trackedTables()
{
    static const QList<TrackedTable> tables{
        {"chfl", {"chflid", "chflname"}, "R.chflid", {0}, false},
        {"ch", {"chid", "chname", "ggxh", "jldw", "chflid"}, "R.chid", {0}, false},
        {"kh", {"khid", "khname", "tel", "address", "accountid", "tax"}, "R.khid", {0}, false},
        {"ywy", {"ywyid", "ywyname", "tel", "address"}, "R.ywyid", {0}, false},
        {"xsdtb", {"xsdid", "rq", "khid", "khname", "ywyid", "ywyname", "username", "shrname", "ischeck"}, "R.xsdid",
         {0}, true},
        {"xsdzb", {"xsdid", "chid", "chname", "ggxh", "jldw", "quantity1", "price1", "money1"},
         "coalesce(R.xsdid, '') || '/' || coalesce(R.chid, '')", {0, 1}, true},
    };
    return tables;
}

namespace {

// The statement text with each {name} replaced by its refusal as an SQL literal.
QByteArray withRefusals(QByteArray sql)
{
    // The messages are put between single quotes without escaping, so they must not contain an
    // apostrophe. PostgreSQL also uses them as the format string of RAISE EXCEPTION, where a
    // percent sign would ask for an argument that is not given.
    const std::pair<const char *, const char *> refusals[] = {
        {"{audited_locked}", kAuditedLocked},
        {"{audited_no_delete}", kAuditedNoDelete},
        {"{audit_fields_only}", kAuditFieldsOnly},
    };
    for (const auto &[name, text] : refusals)
        sql.replace(name, QByteArray("'") + text + "'");
    return sql;
}

// ---------------------------------------------------------------------------------
// SQLite

constexpr const char *kSqliteStep = R"SQL(
ALTER TABLE user1 ADD COLUMN canaudit BOOLEAN NOT NULL DEFAULT 0;

CREATE TABLE IF NOT EXISTS brontide_history (
    seq         INTEGER      NOT NULL PRIMARY KEY,
    at          VARCHAR(19)  NOT NULL,
    username    VARCHAR(50),
    address     VARCHAR(100),
    tablename   VARCHAR(10)  NOT NULL,
    rowkey      VARCHAR(120),
    xsdid       VARCHAR(50),
    action      VARCHAR(4)   NOT NULL,
    changes     TEXT         NOT NULL,
    hash        CHAR(64)     NOT NULL
);
CREATE INDEX IF NOT EXISTS brontide_history_xsdid ON brontide_history (xsdid);
CREATE INDEX IF NOT EXISTS brontide_history_at ON brontide_history (at);

CREATE VIEW IF NOT EXISTS vhistory AS
SELECT h.seq AS seq, h.at AS at, h.username AS username, h.address AS address, h.tablename AS tablename,
       h.rowkey AS rowkey, h.xsdid AS xsdid, h.action AS action,
       json_extract(f.value, '$[0]') AS field, json_extract(f.value, '$[1]') AS "before",
       json_extract(f.value, '$[2]') AS "after"
FROM brontide_history AS h JOIN json_each(h.changes) AS f
ORDER BY h.seq, f.key;
)SQL";

// Whether an ischeck value means audited, whatever form a client stored it in.
QByteArray sqliteAudited(const QByteArray &value)
{
    // The value is pasted in twice, so pass a plain column reference. The null test comes first
    // because NULL NOT IN (...) yields NULL rather than false. The outer parentheses let the
    // result stand beside AND and OR. A stored 1 or 'true' counts as audited; 0, 'f', an empty
    // text and null do not.
    return "(" + value + " IS NOT NULL AND " + value + " NOT IN (0, '0', 'false', 'f', ''))";
}

// The flags come from the SQL function brontide_context, which the connection must provide.
// 'copying' lifts all the rules, 'auditing' lifts those for inserting and updating xsdtb, and
// 'delete_audited' lets an audited invoice go. In the update rule the lock is tested first, so
// clearing ischeck outside an audit reports the locked invoice, not the protected field. IS NOT
// also sees a change from or to null. A line's update looks at both its old and new xsdid, so it
// can be moved neither out of an audited invoice nor into one. Deleting a line ignores
// 'delete_audited': it is refused while its audited xsdtb row exists.
constexpr const char *kSqliteRules = R"SQL(
CREATE TEMP TRIGGER IF NOT EXISTS brontide_xsdtb_insert_rules BEFORE INSERT ON xsdtb
WHEN NOT brontide_context('copying') AND NOT brontide_context('auditing')
 AND ({audited_new} OR coalesce(NEW.shrname, '') <> '')
BEGIN SELECT RAISE(ABORT, {audit_fields_only}); END;

CREATE TEMP TRIGGER IF NOT EXISTS brontide_xsdtb_update_rules BEFORE UPDATE ON xsdtb
WHEN NOT brontide_context('copying') AND NOT brontide_context('auditing')
BEGIN
    SELECT RAISE(ABORT, {audited_locked}) WHERE {audited_old};
    SELECT RAISE(ABORT, {audit_fields_only})
    WHERE NEW.ischeck IS NOT OLD.ischeck OR NEW.shrname IS NOT OLD.shrname;
END;

CREATE TEMP TRIGGER IF NOT EXISTS brontide_xsdtb_delete_rules BEFORE DELETE ON xsdtb
WHEN NOT brontide_context('copying') AND NOT brontide_context('delete_audited') AND {audited_old}
BEGIN SELECT RAISE(ABORT, {audited_no_delete}); END;

CREATE TEMP TRIGGER IF NOT EXISTS brontide_xsdzb_insert_rules BEFORE INSERT ON xsdzb
WHEN NOT brontide_context('copying')
 AND EXISTS (SELECT 1 FROM xsdtb AS t WHERE t.xsdid = NEW.xsdid AND {audited_t})
BEGIN SELECT RAISE(ABORT, {audited_locked}); END;

CREATE TEMP TRIGGER IF NOT EXISTS brontide_xsdzb_update_rules BEFORE UPDATE ON xsdzb
WHEN NOT brontide_context('copying')
 AND EXISTS (SELECT 1 FROM xsdtb AS t WHERE t.xsdid IN (OLD.xsdid, NEW.xsdid) AND {audited_t})
BEGIN SELECT RAISE(ABORT, {audited_locked}); END;

CREATE TEMP TRIGGER IF NOT EXISTS brontide_xsdzb_delete_rules BEFORE DELETE ON xsdzb
WHEN NOT brontide_context('copying')
 AND EXISTS (SELECT 1 FROM xsdtb AS t WHERE t.xsdid = OLD.xsdid AND {audited_t})
BEGIN SELECT RAISE(ABORT, {audited_locked}); END;
)SQL";

// Fills the rule text in two passes, first the audited tests and then the refusals. A placeholder
// that neither pass knows would stay in the text and make the SQL invalid, so a new one needs its
// replacement here or in withRefusals.
QByteArray sqliteRules()
{
    QByteArray sql = kSqliteRules;
    // One test per row name, since an insert trigger has no OLD row and a delete trigger no NEW
    // one. The t of the last one is the alias that the EXISTS subqueries give xsdtb; the two must
    // stay the same.
    sql.replace("{audited_new}", sqliteAudited("NEW.ischeck"));
    sql.replace("{audited_old}", sqliteAudited("OLD.ischeck"));
    sql.replace("{audited_t}", sqliteAudited("t.ischeck"));
    return withRefusals(sql);
}

// Step 4: the view reads both kinds of entry, one row's changes ([[column, before,
// after], ...]) and several rows' ([{"key": ..., "changes": [...]}, ...]), as one row
// per column of each row.
constexpr const char *kSqliteStep4 = R"SQL(
DROP VIEW IF EXISTS vhistory;
CREATE VIEW vhistory AS
SELECT h.seq AS seq, h.at AS at, h.username AS username, h.address AS address, h.tablename AS tablename,
       coalesce(json_extract(r.value, '$.key'), h.rowkey) AS rowkey, h.xsdid AS xsdid, h.action AS action,
       json_extract(f.value, '$[0]') AS field, json_extract(f.value, '$[1]') AS "before",
       json_extract(f.value, '$[2]') AS "after"
FROM brontide_history AS h
JOIN json_each(CASE WHEN json_type(h.changes, '$[0]') = 'object' THEN h.changes
                    ELSE json_array(json_object('changes', json(h.changes))) END) AS r
JOIN json_each(r.value, '$.changes') AS f
ORDER BY h.seq, r.key, f.key;
)SQL";

// ---------------------------------------------------------------------------------
// PostgreSQL

constexpr const char *kPostgresqlStep = R"SQL(
ALTER TABLE user1 ADD COLUMN IF NOT EXISTS canaudit BOOLEAN NOT NULL DEFAULT false;
-- The audit method reads the right on the client's own session.
GRANT SELECT (canaudit) ON user1 TO brontide_operator;

CREATE TABLE IF NOT EXISTS brontide_history (
    seq         BIGINT       NOT NULL UNIQUE,
    at          VARCHAR(19)  NOT NULL,
    username    VARCHAR(50),
    address     VARCHAR(100),
    tablename   VARCHAR(10)  NOT NULL,
    rowkey      VARCHAR(120),
    xsdid       VARCHAR(50),
    action      VARCHAR(4)   NOT NULL,
    changes     TEXT         NOT NULL,
    hash        CHAR(64)
);
CREATE INDEX IF NOT EXISTS brontide_history_xsdid ON brontide_history (xsdid);
CREATE INDEX IF NOT EXISTS brontide_history_at ON brontide_history (at);
-- Entries wait under negative numbers until their transaction commits.
CREATE SEQUENCE IF NOT EXISTS brontide_history_pending;

CREATE OR REPLACE VIEW vhistory AS
SELECT h.seq AS seq, h.at AS at, h.username AS username, h.address AS address, h.tablename AS tablename,
       h.rowkey AS rowkey, h.xsdid AS xsdid, h.action AS action,
       f.value ->> 0 AS field, f.value ->> 1 AS "before", f.value ->> 2 AS "after"
FROM brontide_history AS h
CROSS JOIN LATERAL json_array_elements(h.changes::json) WITH ORDINALITY AS f(value, ord)
WHERE h.seq > 0
ORDER BY h.seq, f.ord;

REVOKE ALL ON brontide_history, brontide_history_pending, vhistory FROM PUBLIC;
GRANT SELECT ON vhistory TO brontide_operator;

CREATE OR REPLACE FUNCTION brontide_flag(name text) RETURNS boolean LANGUAGE sql STABLE AS
$$ SELECT coalesce(current_setting('brontide.' || name, true), '') = 'on' $$;

CREATE OR REPLACE FUNCTION brontide_history_part(value text) RETURNS text LANGUAGE sql IMMUTABLE AS
$$ SELECT CASE WHEN value IS NULL THEN '-' ELSE octet_length(value) || ':' || value END $$;

CREATE OR REPLACE FUNCTION brontide_history_hash(previous text, seq bigint, at text, username text, address text,
        tablename text, rowkey text, xsdid text, action text, changes text) RETURNS text LANGUAGE sql IMMUTABLE AS
$$ SELECT encode(sha256(convert_to(coalesce(previous, '') || '|' || brontide_history_part(seq::text)
        || brontide_history_part(at) || brontide_history_part(username) || brontide_history_part(address)
        || brontide_history_part(tablename) || brontide_history_part(rowkey) || brontide_history_part(xsdid)
        || brontide_history_part(action) || brontide_history_part(changes), 'UTF8')), 'hex') $$;

-- A value as the history shows it, the same text on both backends: a flag as 1 or 0,
-- a number without trailing zeros.
CREATE OR REPLACE FUNCTION brontide_history_text(value json) RETURNS text LANGUAGE sql IMMUTABLE AS
$$ SELECT CASE json_typeof(value)
        WHEN 'null' THEN NULL
        WHEN 'boolean' THEN CASE WHEN value::text = 'true' THEN '1' ELSE '0' END
        WHEN 'number' THEN trim_scale(value::text::numeric)::text
        WHEN 'string' THEN value #>> '{}'
        ELSE value::text END $$;

CREATE OR REPLACE FUNCTION brontide_xsdtb_audit_rules() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
    IF brontide_flag('copying') THEN
        RETURN CASE WHEN TG_OP = 'DELETE' THEN OLD ELSE NEW END;
    END IF;
    IF TG_OP = 'DELETE' THEN
        IF coalesce(OLD.ischeck, false) AND current_setting('brontide.delete_audited', true) = 'off' THEN
            RAISE EXCEPTION {audited_no_delete} USING ERRCODE = 'check_violation';
        END IF;
        RETURN OLD;
    END IF;
    IF brontide_flag('auditing') THEN
        RETURN NEW;
    END IF;
    IF TG_OP = 'INSERT' THEN
        IF coalesce(NEW.ischeck, false) OR coalesce(NEW.shrname, '') <> '' THEN
            RAISE EXCEPTION {audit_fields_only} USING ERRCODE = 'check_violation';
        END IF;
        RETURN NEW;
    END IF;
    IF coalesce(OLD.ischeck, false) THEN
        RAISE EXCEPTION {audited_locked} USING ERRCODE = 'check_violation';
    END IF;
    IF NEW.ischeck IS DISTINCT FROM OLD.ischeck OR NEW.shrname IS DISTINCT FROM OLD.shrname THEN
        RAISE EXCEPTION {audit_fields_only} USING ERRCODE = 'check_violation';
    END IF;
    RETURN NEW;
END $$;

CREATE OR REPLACE FUNCTION brontide_xsdzb_audit_rules() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
    IF brontide_flag('copying') THEN
        RETURN CASE WHEN TG_OP = 'DELETE' THEN OLD ELSE NEW END;
    END IF;
    IF EXISTS (SELECT 1 FROM xsdtb AS t WHERE coalesce(t.ischeck, false)
               AND ((TG_OP <> 'DELETE' AND t.xsdid = NEW.xsdid) OR (TG_OP <> 'INSERT' AND t.xsdid = OLD.xsdid))) THEN
        RAISE EXCEPTION {audited_locked} USING ERRCODE = 'check_violation';
    END IF;
    RETURN CASE WHEN TG_OP = 'DELETE' THEN OLD ELSE NEW END;
END $$;

DROP TRIGGER IF EXISTS xsdtb_audit_rules ON xsdtb;
CREATE TRIGGER xsdtb_audit_rules BEFORE INSERT OR UPDATE OR DELETE ON xsdtb
    FOR EACH ROW EXECUTE FUNCTION brontide_xsdtb_audit_rules();
DROP TRIGGER IF EXISTS xsdzb_audit_rules ON xsdzb;
CREATE TRIGGER xsdzb_audit_rules BEFORE INSERT OR UPDATE OR DELETE ON xsdzb
    FOR EACH ROW EXECUTE FUNCTION brontide_xsdzb_audit_rules();

-- TG_ARGV: the key column, or 'xsdzb' for a line (invoice number / goods code).
CREATE OR REPLACE FUNCTION brontide_history_write() RETURNS trigger LANGUAGE plpgsql SECURITY DEFINER
SET search_path FROM CURRENT AS $$
DECLARE
    before_row json;
    after_row json;
    row_values json;
    changed text;
    entry_action text;
    entry_key text;
BEGIN
    IF brontide_flag('copying') THEN
        RETURN NULL;
    END IF;
    IF TG_OP <> 'INSERT' THEN
        before_row := row_to_json(OLD);
    END IF;
    IF TG_OP <> 'DELETE' THEN
        after_row := row_to_json(NEW);
    END IF;
    row_values := coalesce(after_row, before_row);
    SELECT coalesce(json_agg(json_build_array(f.key, brontide_history_text(b.value), brontide_history_text(a.value))
                             ORDER BY f.ord)::text, '[]') INTO changed
    FROM json_each(row_values) WITH ORDINALITY AS f(key, value, ord)
    LEFT JOIN json_each(before_row) AS b ON b.key = f.key
    LEFT JOIN json_each(after_row) AS a ON a.key = f.key
    WHERE TG_OP = 'DELETE' OR (TG_OP = 'INSERT' AND json_typeof(a.value) <> 'null')
       OR (TG_OP = 'UPDATE' AND a.value::text IS DISTINCT FROM b.value::text);
    IF changed = '[]' THEN
        RETURN NULL;
    END IF;
    entry_action := CASE TG_OP WHEN 'INSERT' THEN '新增' WHEN 'DELETE' THEN '删除' ELSE '修改' END;
    IF TG_OP = 'UPDATE' AND TG_TABLE_NAME = 'xsdtb'
            AND (after_row ->> 'ischeck') IS DISTINCT FROM (before_row ->> 'ischeck') THEN
        entry_action := CASE WHEN (after_row ->> 'ischeck') = 'true' THEN '审核' ELSE '弃审' END;
    END IF;
    IF TG_ARGV[0] = 'xsdzb' THEN
        entry_key := coalesce(row_values ->> 'xsdid', '') || '/' || coalesce(row_values ->> 'chid', '');
    ELSE
        entry_key := row_values ->> TG_ARGV[0];
    END IF;
    INSERT INTO brontide_history (seq, at, username, address, tablename, rowkey, xsdid, action, changes, hash)
    VALUES (-nextval('brontide_history_pending'), to_char(localtimestamp, 'YYYY-MM-DD HH24:MI:SS'),
            nullif(current_setting('brontide.operator', true), ''), nullif(current_setting('brontide.address', true), ''),
            TG_TABLE_NAME, entry_key,
            CASE WHEN TG_TABLE_NAME IN ('xsdtb', 'xsdzb') THEN row_values ->> 'xsdid' END,
            entry_action, changed, NULL);
    RETURN NULL;
END $$;

-- At commit, in the order they were written: the next number and the chain, one
-- transaction at a time across every server.
CREATE OR REPLACE FUNCTION brontide_history_seal() RETURNS trigger LANGUAGE plpgsql SECURITY DEFINER
SET search_path FROM CURRENT AS $$
DECLARE
    last_seq bigint;
    last_hash text;
BEGIN
    PERFORM pg_advisory_xact_lock(7215, 3);
    SELECT h.seq, h.hash INTO last_seq, last_hash FROM brontide_history AS h WHERE h.seq > 0 ORDER BY h.seq DESC LIMIT 1;
    last_seq := coalesce(last_seq, 0) + 1;
    UPDATE brontide_history AS h
    SET seq = last_seq,
        hash = brontide_history_hash(last_hash, last_seq, h.at, h.username, h.address, h.tablename, h.rowkey, h.xsdid,
                                     h.action, h.changes)
    WHERE h.seq = NEW.seq;
    RETURN NULL;
END $$;

REVOKE ALL ON FUNCTION brontide_history_write(), brontide_history_seal() FROM PUBLIC;

DROP TRIGGER IF EXISTS brontide_history_seal ON brontide_history;
CREATE CONSTRAINT TRIGGER brontide_history_seal AFTER INSERT ON brontide_history
    DEFERRABLE INITIALLY DEFERRED FOR EACH ROW WHEN (NEW.hash IS NULL) EXECUTE FUNCTION brontide_history_seal();
)SQL";

// Step 4: the view reads entries of several rows too (a copy from SQLite holds them).
constexpr const char *kPostgresqlStep4 = R"SQL(
DROP VIEW IF EXISTS vhistory;
CREATE VIEW vhistory AS
SELECT h.seq AS seq, h.at AS at, h.username AS username, h.address AS address, h.tablename AS tablename,
       coalesce(r.value ->> 'key', h.rowkey) AS rowkey, h.xsdid AS xsdid, h.action AS action,
       f.value ->> 0 AS field, f.value ->> 1 AS "before", f.value ->> 2 AS "after"
FROM brontide_history AS h
CROSS JOIN LATERAL json_array_elements(CASE WHEN json_typeof(h.changes::json -> 0) = 'object' THEN h.changes::json
                                            ELSE json_build_array(json_build_object('changes', h.changes::json)) END)
     WITH ORDINALITY AS r(value, rord)
CROSS JOIN LATERAL json_array_elements(r.value -> 'changes') WITH ORDINALITY AS f(value, ord)
WHERE h.seq > 0
ORDER BY h.seq, r.rord, f.ord;
REVOKE ALL ON vhistory FROM PUBLIC;
GRANT SELECT ON vhistory TO brontide_operator;
)SQL";

// Appends one history trigger per tracked table to the fixed text. They must come last, because
// CREATE TRIGGER needs brontide_history_write to exist. That function compares the old and new row
// as JSON and writes nothing when an update changed no value. It stores the entry under a negative
// number; at commit the deferred seal trigger takes a lock held to the transaction's end and gives
// the entry the next positive number and its hash. With 41 as the highest number, pending entries
// -7 and -8, written in that order, become 42 and 43.
QByteArray buildPostgresqlStep()
{
    // The rules here read their flags from session settings named brontide.*, where 'on' sets
    // copying or auditing. Deletion works the other way round: an audited invoice is refused only
    // when brontide.delete_audited is 'off', and an unset setting permits it. Each hash covers the
    // previous one and every field of the entry, each field preceded by its byte length: 'ab'
    // becomes 2:ab, an empty text 0: and null a dash, so text cannot shift between neighbouring
    // fields unnoticed. Changing this format would make entries already stored no longer match
    // their hashes.
    QByteArray sql = kPostgresqlStep;
    for (const TrackedTable &t : trackedTables()) {
        const QByteArray table = t.table;
        // "R.khid" becomes "khid", the column that the trigger function reads from the row. The
        // joined key of xsdzb cannot be shortened like that, so the table's name is passed instead
        // and the function builds the key itself.
        const QByteArray argument = table == "xsdzb" ? QByteArray("xsdzb") : QByteArray(t.key).mid(2);
        // AFTER, so that the entry shows the row as stored, once the BEFORE rules have let it
        // pass. Dropping the trigger first lets the text run again on a database that already has
        // it. For kh this creates kh_history, which calls brontide_history_write('khid').
        sql += "DROP TRIGGER IF EXISTS " + table + "_history ON " + table + ";\nCREATE TRIGGER " + table
               + "_history AFTER INSERT OR UPDATE OR DELETE ON " + table
               + "\n    FOR EACH ROW EXECUTE FUNCTION brontide_history_write('" + argument + "');\n";
    }
    return withRefusals(sql);
}

} // namespace

// Run this once per database: SQLite's ADD COLUMN has no IF NOT EXISTS, so a second run fails on
// canaudit although the other statements would tolerate it. Existing users start with canaudit 0.
// Unlike on PostgreSQL, hash is NOT NULL here, so an entry must be inserted with its hash already
// computed.
const char *sqliteStep()
{
    return kSqliteStep;
}

// The view brings both kinds of entry into one shape. [["tel","1","2"]] begins with an array, so
// it is wrapped as [{"changes":[["tel","1","2"]]}]; it has no key, and the row key comes from the
// entry itself. An entry that begins with an object is used as it is: two keys with two and one
// changed columns give three rows, all with the same seq. The inner json() is needed because
// json_object would otherwise store the changes as a quoted string, and the second json_each would
// find no columns in it.
const char *sqliteStep4()
{
    return kSqliteStep4;
}

// Dropping the view also drops its privileges, which is why the text revokes and grants them
// again. The condition seq > 0 has to stay in the view, or a transaction would see its own entries
// before they are sealed. WITH ORDINALITY supplies the positions that keep rows and columns in
// their recorded order.
const char *postgresqlStep4()
{
    return kPostgresqlStep4;
}

// The text is assembled on the first call and kept, so the pointer stays valid while the program
// runs. The function bodies between $$ marks contain semicolons, so the text must not be cut into
// statements at every semicolon.
const char *postgresqlStep()
{
    static const QByteArray sql = buildPostgresqlStep();
    return sql.constData();
}

namespace {
// One switch for the whole process, atomic so that threads may read it while another sets it. It
// changes none of the SQL texts here, and the PostgreSQL triggers do not look at it.
std::atomic_bool historyForBenchmarks{true};
} // namespace

void setSqliteHistoryForBenchmarks(bool on)
{
    historyForBenchmarks = on;
}

bool sqliteHistoryOn()
{
    return historyForBenchmarks;
}

// Run this on each new connection, after xsdtb and xsdzb exist: temporary triggers act only on the
// connection that created them and vanish when it closes. IF NOT EXISTS makes a repeated run
// harmless. The trigger bodies contain semicolons of their own, so a caller that splits the text
// must keep each BEGIN ... END whole.
const char *sqliteConnectionTriggers()
{
    static const QByteArray rules = sqliteRules();
    return rules.constData();
}

} // namespace auditrules
