/*
 * Builds the two SQL scripts, one per backend, whose row triggers refuse a change that breaks the
 * links between classifications, goods, customers, salespeople and invoices. Both start as
 * constant text with {name} marks, which withRefusals() fills on the first call of sqliteRules()
 * or postgresqlRules(), so the two backends raise identical messages. The checks run before the
 * row is written, and an update that leaves a code as it was passes without a lookup. An empty
 * (NULL) customer, salesperson or goods code on an invoice is accepted, while new goods with a
 * NULL classification are refused.
 */
#include "DataRules.h"

#include <QByteArray>

namespace datarules {
namespace {

// The statement text with each {name} replaced by its refusal as an SQL literal.
QByteArray withRefusals(QByteArray sql)
{
    // Each name used in braces in either script needs an entry here, since an unmatched one stays
    // in the text and the SQL no longer parses. The braces belong to the name, so no entry can
    // match inside another and their order does not matter.
    const std::pair<const char *, const char *> refusals[] = {
        {"{goods_need_classification}", kGoodsNeedClassification},
        {"{classification_has_goods}", kClassificationHasGoods},
        {"{classification_has_children}", kClassificationHasChildren},
        {"{recode_with_goods}", kRecodeWithGoods},
        {"{recode_with_children}", kRecodeWithChildren},
        {"{unknown_customer}", kUnknownCustomer},
        {"{unknown_salesperson}", kUnknownSalesperson},
        {"{unknown_goods}", kUnknownGoods},
    };
    // The text is put between single quotes without escaping, so a refusal must hold no
    // apostrophe. It must hold no percent sign either, because PostgreSQL's RAISE takes its
    // message as a format in which % calls for an argument.
    for (const auto &[name, text] : refusals)
        sql.replace(name, QByteArray("'") + text + "'");
    return sql;
}

// SQLite writes one writer at a time, so what a trigger reads cannot change under it.
constexpr const char *kSqlite = R"SQL(
CREATE TRIGGER IF NOT EXISTS ch_classification_insert BEFORE INSERT ON ch
WHEN NOT EXISTS (SELECT 1 FROM chfl WHERE chflid = NEW.chflid AND length(trim(chflid)) = 6)
BEGIN SELECT RAISE(ABORT, {goods_need_classification}); END;

CREATE TRIGGER IF NOT EXISTS ch_classification_update BEFORE UPDATE OF chflid ON ch
WHEN NEW.chflid IS NOT OLD.chflid
 AND NOT EXISTS (SELECT 1 FROM chfl WHERE chflid = NEW.chflid AND length(trim(chflid)) = 6)
BEGIN SELECT RAISE(ABORT, {goods_need_classification}); END;

CREATE TRIGGER IF NOT EXISTS chfl_delete_goods BEFORE DELETE ON chfl
WHEN EXISTS (SELECT 1 FROM ch WHERE ch.chflid = OLD.chflid)
BEGIN SELECT RAISE(ABORT, {classification_has_goods}); END;

CREATE TRIGGER IF NOT EXISTS chfl_delete_children BEFORE DELETE ON chfl
WHEN length(trim(OLD.chflid)) = 2
 AND EXISTS (SELECT 1 FROM chfl AS c WHERE length(trim(c.chflid)) = 6 AND substr(trim(c.chflid), 1, 2) = trim(OLD.chflid))
BEGIN SELECT RAISE(ABORT, {classification_has_children}); END;

CREATE TRIGGER IF NOT EXISTS chfl_recode_goods BEFORE UPDATE OF chflid ON chfl
WHEN NEW.chflid IS NOT OLD.chflid AND EXISTS (SELECT 1 FROM ch WHERE ch.chflid = OLD.chflid)
BEGIN SELECT RAISE(ABORT, {recode_with_goods}); END;

CREATE TRIGGER IF NOT EXISTS chfl_recode_children BEFORE UPDATE OF chflid ON chfl
WHEN NEW.chflid IS NOT OLD.chflid AND length(trim(OLD.chflid)) = 2
 AND EXISTS (SELECT 1 FROM chfl AS c WHERE length(trim(c.chflid)) = 6 AND substr(trim(c.chflid), 1, 2) = trim(OLD.chflid))
BEGIN SELECT RAISE(ABORT, {recode_with_children}); END;

CREATE TRIGGER IF NOT EXISTS xsdtb_customer_insert BEFORE INSERT ON xsdtb
WHEN NEW.khid IS NOT NULL AND NOT EXISTS (SELECT 1 FROM kh WHERE khid = NEW.khid)
BEGIN SELECT RAISE(ABORT, {unknown_customer}); END;

CREATE TRIGGER IF NOT EXISTS xsdtb_customer_update BEFORE UPDATE OF khid ON xsdtb
WHEN NEW.khid IS NOT OLD.khid AND NEW.khid IS NOT NULL AND NOT EXISTS (SELECT 1 FROM kh WHERE khid = NEW.khid)
BEGIN SELECT RAISE(ABORT, {unknown_customer}); END;

CREATE TRIGGER IF NOT EXISTS xsdtb_salesperson_insert BEFORE INSERT ON xsdtb
WHEN NEW.ywyid IS NOT NULL AND NOT EXISTS (SELECT 1 FROM ywy WHERE ywyid = NEW.ywyid)
BEGIN SELECT RAISE(ABORT, {unknown_salesperson}); END;

CREATE TRIGGER IF NOT EXISTS xsdtb_salesperson_update BEFORE UPDATE OF ywyid ON xsdtb
WHEN NEW.ywyid IS NOT OLD.ywyid AND NEW.ywyid IS NOT NULL AND NOT EXISTS (SELECT 1 FROM ywy WHERE ywyid = NEW.ywyid)
BEGIN SELECT RAISE(ABORT, {unknown_salesperson}); END;

CREATE TRIGGER IF NOT EXISTS xsdzb_goods_insert BEFORE INSERT ON xsdzb
WHEN NEW.chid IS NOT NULL AND NOT EXISTS (SELECT 1 FROM ch WHERE chid = NEW.chid)
BEGIN SELECT RAISE(ABORT, {unknown_goods}); END;

CREATE TRIGGER IF NOT EXISTS xsdzb_goods_update BEFORE UPDATE OF chid ON xsdzb
WHEN NEW.chid IS NOT OLD.chid AND NEW.chid IS NOT NULL AND NOT EXISTS (SELECT 1 FROM ch WHERE chid = NEW.chid)
BEGIN SELECT RAISE(ABORT, {unknown_goods}); END;
)SQL";

// Writers proceed side by side (READ COMMITTED), so the goods check locks the
// classification row it relies on: a delete of that row waits for the goods' writer,
// and a delete that came first leaves no row to lock. A delete locks its row before
// its own trigger runs, and each statement of the trigger reads what was committed by
// then, so goods filed meanwhile are seen.
constexpr const char *kPostgresql = R"SQL(
CREATE OR REPLACE FUNCTION brontide_ch_rules() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
    IF TG_OP = 'UPDATE' AND NEW.chflid IS NOT DISTINCT FROM OLD.chflid THEN
        RETURN NEW;
    END IF;
    PERFORM 1 FROM chfl WHERE chflid = NEW.chflid AND length(btrim(chflid)) = 6 FOR KEY SHARE;
    IF NOT FOUND THEN
        RAISE EXCEPTION {goods_need_classification} USING ERRCODE = 'foreign_key_violation';
    END IF;
    RETURN NEW;
END $$;

CREATE OR REPLACE FUNCTION brontide_chfl_rules() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
    IF TG_OP = 'UPDATE' AND NEW.chflid IS NOT DISTINCT FROM OLD.chflid THEN
        RETURN NEW;
    END IF;
    IF EXISTS (SELECT 1 FROM ch WHERE ch.chflid = OLD.chflid) THEN
        IF TG_OP = 'DELETE' THEN
            RAISE EXCEPTION {classification_has_goods} USING ERRCODE = 'foreign_key_violation';
        END IF;
        RAISE EXCEPTION {recode_with_goods} USING ERRCODE = 'foreign_key_violation';
    END IF;
    IF length(btrim(OLD.chflid)) = 2 AND EXISTS (
            SELECT 1 FROM chfl AS c
            WHERE length(btrim(c.chflid)) = 6 AND substr(btrim(c.chflid), 1, 2) = btrim(OLD.chflid)) THEN
        IF TG_OP = 'DELETE' THEN
            RAISE EXCEPTION {classification_has_children} USING ERRCODE = 'foreign_key_violation';
        END IF;
        RAISE EXCEPTION {recode_with_children} USING ERRCODE = 'foreign_key_violation';
    END IF;
    IF TG_OP = 'DELETE' THEN
        RETURN OLD;
    END IF;
    RETURN NEW;
END $$;

CREATE OR REPLACE FUNCTION brontide_xsdtb_rules() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
    IF NEW.khid IS NOT NULL AND (TG_OP = 'INSERT' OR NEW.khid IS DISTINCT FROM OLD.khid)
            AND NOT EXISTS (SELECT 1 FROM kh WHERE khid = NEW.khid) THEN
        RAISE EXCEPTION {unknown_customer} USING ERRCODE = 'foreign_key_violation';
    END IF;
    IF NEW.ywyid IS NOT NULL AND (TG_OP = 'INSERT' OR NEW.ywyid IS DISTINCT FROM OLD.ywyid)
            AND NOT EXISTS (SELECT 1 FROM ywy WHERE ywyid = NEW.ywyid) THEN
        RAISE EXCEPTION {unknown_salesperson} USING ERRCODE = 'foreign_key_violation';
    END IF;
    RETURN NEW;
END $$;

CREATE OR REPLACE FUNCTION brontide_xsdzb_rules() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
    IF NEW.chid IS NOT NULL AND (TG_OP = 'INSERT' OR NEW.chid IS DISTINCT FROM OLD.chid)
            AND NOT EXISTS (SELECT 1 FROM ch WHERE chid = NEW.chid) THEN
        RAISE EXCEPTION {unknown_goods} USING ERRCODE = 'foreign_key_violation';
    END IF;
    RETURN NEW;
END $$;

DROP TRIGGER IF EXISTS ch_rules ON ch;
CREATE TRIGGER ch_rules BEFORE INSERT OR UPDATE OF chflid ON ch
    FOR EACH ROW EXECUTE FUNCTION brontide_ch_rules();
DROP TRIGGER IF EXISTS chfl_rules ON chfl;
CREATE TRIGGER chfl_rules BEFORE DELETE OR UPDATE OF chflid ON chfl
    FOR EACH ROW EXECUTE FUNCTION brontide_chfl_rules();
DROP TRIGGER IF EXISTS xsdtb_rules ON xsdtb;
CREATE TRIGGER xsdtb_rules BEFORE INSERT OR UPDATE OF khid, ywyid ON xsdtb
    FOR EACH ROW EXECUTE FUNCTION brontide_xsdtb_rules();
DROP TRIGGER IF EXISTS xsdzb_rules ON xsdzb;
CREATE TRIGGER xsdzb_rules BEFORE INSERT OR UPDATE OF chid ON xsdzb
    FOR EACH ROW EXECUTE FUNCTION brontide_xsdzb_rules();
)SQL";

} // namespace

// SQLite triggers serve one event each, so insert and update have their own, and only the update
// ones compare with OLD. Example: with 01 and 010203 stored, deleting 01 is refused because the
// longer code has six characters and starts with 01. RAISE(ABORT) undoes the refused statement but
// leaves the transaction open. IF NOT EXISTS keeps a trigger already there, so an edited body
// reaches an existing database only if the old trigger is dropped first.
const char *sqliteRules()
{
    // Built once, on the first call; C++ makes other threads wait until that is done.
    static const QByteArray sql = withRefusals(kSqlite);
    // The pointer refers to the static array, so it outlives the call and the caller must not free
    // it.
    return sql.constData();
}

// The functions come first in the script because each CREATE TRIGGER names one. Running it again
// replaces function bodies and recreates the triggers, so edits do take effect. The delete branch
// must return OLD: NEW is null there, and a BEFORE trigger that returns null silently skips the
// row. The invoice trigger fires when either khid or ywyid is assigned, so each is compared on its
// own; a changed customer passes even if the unchanged salesperson has since been deleted. The
// foreign_key_violation code lets a refusal be recognised without reading its text.
const char *postgresqlRules()
{
    // Held apart from the SQLite text, so a process that uses one backend never builds the other's
    // script.
    static const QByteArray sql = withRefusals(kPostgresql);
    return sql.constData();
}

} // namespace datarules
