-- Who may do what in the sales database on PostgreSQL. Run by Brontide right after
-- sale-postgresql.sql, as the user its URI names (the owner of the tables).
--
-- Client texts run in sessions of their own, logged in as brontide_client, under one
-- of two roles without login: brontide_operator after login, brontide_login before.
-- Neither may read user1.password1 or write user1. The roles themselves, and what
-- they may not create or call, are checked by Brontide at every start (PgRoles).

REVOKE ALL ON chfl, ch, kh, ywy, xsdtb, xsdzb, user1, "user", xsdview, brontide_schema FROM PUBLIC;
GRANT SELECT, INSERT, UPDATE, DELETE ON chfl, ch, kh, ywy, xsdtb, xsdzb, "user" TO brontide_operator;
GRANT SELECT ON xsdview TO brontide_operator;
GRANT SELECT (username) ON user1 TO brontide_operator, brontide_login;
