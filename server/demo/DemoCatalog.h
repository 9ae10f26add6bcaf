#pragma once
// The fixed content behind the demo data: goods classifications with their goods, and
// the word lists that customers, salespersons and addresses are built from. Every text
// is GB2312 and fits the widths of the goods look-up.
#include <QList>
#include <QString>
#include <QStringList>

namespace demo {

struct GoodsTemplate {
    QString name;
    QString spec;
    QString unit;
    int priceCents;
    bool fractional; // sold by weight or length: quantities with two decimals
};

struct SubClass {
    QString name;
    QList<GoodsTemplate> goods;
};

struct TopClass {
    QString name;
    QList<SubClass> subClasses;
};

const QList<TopClass> &goodsCatalog();
const QStringList &brands();

struct City {
    QString name;
    QString areaCode;
    QString regionCode; // six digits, for tax numbers
};
const QList<City> &cities();
const QStringList &districts();
const QStringList &roads();
const QStringList &tradeNames();
const QStringList &trades();
const QStringList &banks();
const QStringList &surnames();
const QStringList &givenNames();

} // namespace demo
