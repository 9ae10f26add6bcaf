#pragma once
// A small, fully known sales database for the client data tests.
#include "Database.h"

namespace seed {

// Goods: C001, C002, C005 filed under '53-001'; C003, C004 under '01-001'. Goods are
// filed under lowest-level classifications only, so none carries the top-level code
// '53' of the catalogue's initial filter.
inline constexpr int kGoods = 5;
inline constexpr int kGoodsIn53001 = 3;

inline void salesData(Database &db)
{
    const char *statements[] = {
        "insert into chfl values ('01','食品'),('01-001','饮料'),('53','测试类'),('53-001','测试小类')",
        "insert into ch values ('C001','可乐','500ml','瓶','53-001'),('C002','雪碧','500ml','瓶','53-001'),"
        "('C003','矿泉水','550ml','瓶','01-001'),('C004','橙汁','1L','盒','01-001'),('C005','牛奶','250ml','盒','53-001')",
        "insert into kh (khid,khname,tel) values ('K01','华联超市','010-1'),('K02','物美','010-2'),('K03','家乐福','010-3')",
        "insert into ywy (ywyid,ywyname) values ('Y01','王五'),('Y02','赵六')",
        "insert into xsdtb (xsdid,rq,khid,khname,ywyid,ywyname,username,ischeck) values "
        "('XS001','2024-01-05','K01','华联超市','Y01','王五','张三',0),"
        "('XS002','2024-01-06','K02','物美','Y02','赵六','张三',0)",
        "insert into xsdzb values ('XS001','C001','可乐','500ml','瓶',10,3.5,35),"
        "('XS001','C003','矿泉水','550ml','瓶',9,2,18)",
    };
    for (const char *sql : statements)
        db.execute(QString::fromUtf8(sql));
}

} // namespace seed
