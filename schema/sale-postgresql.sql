-- The sales database on PostgreSQL. Brontide creates it from this script in the
-- database its URI names when that database holds no table xsdtb yet. Names, keys
-- and text widths are those of sale.sql; the types keep every value exact:
-- quantities and money are NUMERIC (decimal, no rounding), ischeck is BOOLEAN.
--
-- The header-to-line cascade is kept by the server's providers. The rules of
-- classifications, goods and invoice codes are triggers that Brontide adds after this
-- script (schema version 2, server/db/DataRules.cpp).

CREATE TABLE chfl (
    chflid      VARCHAR(10)  NOT NULL PRIMARY KEY,
    chflname    VARCHAR(50)
);

CREATE TABLE ch (
    chid        VARCHAR(11)  NOT NULL PRIMARY KEY,
    chname      VARCHAR(40),
    ggxh        VARCHAR(40),
    jldw        VARCHAR(20),
    chflid      VARCHAR(10)
);
CREATE INDEX ch_chflid ON ch (chflid);

CREATE TABLE kh (
    khid        VARCHAR(50)  NOT NULL PRIMARY KEY,
    khname      VARCHAR(50),
    tel         VARCHAR(30),
    address     VARCHAR(100),
    accountid   VARCHAR(50),
    tax         VARCHAR(50)
);

CREATE TABLE ywy (
    ywyid       VARCHAR(50)  NOT NULL PRIMARY KEY,
    ywyname     VARCHAR(50),
    tel         VARCHAR(30),
    address     VARCHAR(100)
);

CREATE TABLE xsdtb (
    xsdid       VARCHAR(50)  NOT NULL PRIMARY KEY,
    rq          VARCHAR(50),
    khid        VARCHAR(50),
    khname      VARCHAR(50),
    ywyid       VARCHAR(50),
    ywyname     VARCHAR(50),
    username    VARCHAR(50),
    shrname     VARCHAR(50),
    ischeck     BOOLEAN      DEFAULT false
);
CREATE INDEX xsdtb_rq ON xsdtb (rq);
CREATE INDEX xsdtb_khid ON xsdtb (khid);

CREATE TABLE xsdzb (
    xsdid       VARCHAR(50),
    chid        VARCHAR(11),
    chname      VARCHAR(40),
    ggxh        VARCHAR(40),
    jldw        VARCHAR(20),
    quantity1   NUMERIC,
    price1      NUMERIC,
    money1      NUMERIC
);
CREATE INDEX xsdzb_xsdid ON xsdzb (xsdid);
CREATE INDEX xsdzb_chid ON xsdzb (chid);

-- password1 holds an Argon2id hash string, never a clear password.
CREATE TABLE user1 (
    username    VARCHAR(50)  NOT NULL PRIMARY KEY,
    password1   VARCHAR(128)
);

CREATE TABLE "user" (
    userid      VARCHAR(20),
    username    VARCHAR(50)
);

CREATE VIEW xsdview AS
SELECT t.xsdid     AS xsdid,
       t.rq        AS rq,
       t.khid      AS khid,
       t.khname    AS khname,
       t.ywyid     AS ywyid,
       t.ywyname   AS ywyname,
       t.username  AS username,
       t.shrname   AS shrname,
       z.chid      AS chid,
       z.chname    AS chname,
       z.ggxh      AS ggxh,
       z.jldw      AS jldw,
       z.quantity1 AS quantity1,
       z.price1    AS price1,
       z.money1    AS money1
FROM xsdzb AS z
JOIN xsdtb AS t ON t.xsdid = z.xsdid;

-- The version these scripts make; Brontide runs the later schema steps after them.
CREATE TABLE brontide_schema (
    version     INTEGER      NOT NULL
);
INSERT INTO brontide_schema (version) VALUES (1);
