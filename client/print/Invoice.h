#pragma once
// One sales invoice as it is printed: the header's texts and its lines with their
// values as stored (numbers as the fields hold them, null where a line has none).
#include <QList>
#include <QString>
#include <QVariant>

struct InvoiceLine {
    QString chid;
    QString chname;
    QString ggxh;
    QString jldw;
    QVariant quantity1;
    QVariant price1;
    QVariant money1;
};

struct Invoice {
    QString xsdid;
    QString rq;
    QString khid;
    QString khname;
    QString ywyid;
    QString ywyname;
    QString username; // 制单人
    QString shrname;  // 审核人
    QList<InvoiceLine> lines;
};
