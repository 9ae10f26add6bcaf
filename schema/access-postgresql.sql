-- Who may do what in the sales database on PostgreSQL. Run by Brontide right after
-- sale-postgresql.sql, as the user its URI names (the owner of the tables).
--
-- A client's command texts run under one of two roles without login of their own;
-- the server switches to them with SET ROLE and back with RESET ROLE. Neither may
-- read user1.password1 or write user1, create anything (tables, temporary tables),
-- or call set_config, so neither can lift the session's statement time limit.
-- Statements other than SELECT/INSERT/UPDATE/DELETE (SET, transaction control, COPY,
-- DO, ...) never reach the database from a client: the server refuses them.

DO $$
BEGIN
    CREATE ROLE brontide_operator NOLOGIN;
EXCEPTION WHEN duplicate_object THEN NULL;
END $$;
DO $$
BEGIN
    CREATE ROLE brontide_login NOLOGIN;
EXCEPTION WHEN duplicate_object THEN NULL;
END $$;
GRANT brontide_operator TO CURRENT_USER;
GRANT brontide_login TO CURRENT_USER;

REVOKE ALL ON chfl, ch, kh, ywy, xsdtb, xsdzb, user1, "user", xsdview, brontide_schema FROM PUBLIC;
GRANT SELECT, INSERT, UPDATE, DELETE ON chfl, ch, kh, ywy, xsdtb, xsdzb, "user" TO brontide_operator;
GRANT SELECT ON xsdview TO brontide_operator;
GRANT SELECT (username) ON user1 TO brontide_operator, brontide_login;

REVOKE CREATE ON SCHEMA public FROM PUBLIC;
DO $$
BEGIN
    EXECUTE format('REVOKE TEMPORARY ON DATABASE %I FROM PUBLIC', current_database());
    EXECUTE format('GRANT TEMPORARY ON DATABASE %I TO CURRENT_USER', current_database());
END $$;
-- Needs the cluster's superuser; Brontide refuses to serve while the roles can still
-- call it.
REVOKE EXECUTE ON FUNCTION pg_catalog.set_config(text, text, boolean) FROM PUBLIC;
