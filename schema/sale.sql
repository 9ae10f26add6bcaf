-- The sales database sale.db (SQLite). Brontide creates it from this script when the
-- file is missing or holds no tables. Table, column and view names are shared with
-- the client's command texts: never rename them.
--
-- Text widths are in characters. The eight text columns of xsdtb are exactly
-- VARCHAR(50): the client checks them. Goods texts fit the goods look-up
-- (chid 11, chname 40, ggxh 40, jldw 20).
--
-- Quantities and money are REAL: two decimals survive, and sum() over them is always
-- a floating-point value, so summary columns get the same type on every row.
--
-- The header-to-line cascade is kept by the server's providers. The rules of
-- classifications, goods and invoice codes are triggers that Brontide adds after this
-- script (schema version 2, server/db/DataRules.cpp).

CREATE TABLE chfl (
    chflid      VARCHAR(10)  NOT NULL PRIMARY KEY,  -- "01" (first level) or "01-001"
    chflname    VARCHAR(50)
);

CREATE TABLE ch (
    chid        VARCHAR(11)  NOT NULL PRIMARY KEY,
    chname      VARCHAR(40),
    ggxh        VARCHAR(40),
    jldw        VARCHAR(20),
    chflid      VARCHAR(10)                          -- a second-level chfl.chflid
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
    rq          VARCHAR(50),                         -- date as text, yyyy-MM-dd
    khid        VARCHAR(50),
    khname      VARCHAR(50),
    ywyid       VARCHAR(50),
    ywyname     VARCHAR(50),
    username    VARCHAR(50),
    shrname     VARCHAR(50),
    ischeck     BOOLEAN      DEFAULT 0
);
CREATE INDEX xsdtb_rq ON xsdtb (rq);
CREATE INDEX xsdtb_khid ON xsdtb (khid);

-- Lines have no key: one invoice may hold the same goods on several lines.
CREATE TABLE xsdzb (
    xsdid       VARCHAR(50),
    chid        VARCHAR(11),
    chname      VARCHAR(40),
    ggxh        VARCHAR(40),
    jldw        VARCHAR(20),
    quantity1   REAL,
    price1      REAL,
    money1      REAL
);
CREATE INDEX xsdzb_xsdid ON xsdzb (xsdid);
CREATE INDEX xsdzb_chid ON xsdzb (chid);

-- password1 holds an Argon2id hash string, never a clear password.
CREATE TABLE user1 (
    username    VARCHAR(50)  NOT NULL PRIMARY KEY,
    password1   VARCHAR(128)
);

-- Published by a provider but used by nobody.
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
