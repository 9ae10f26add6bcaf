/*
 * Fills a database with invoices for demonstration, in one transaction and from one seeded random
 * source. When the four master tables are empty it first writes goods, customers and salespersons;
 * otherwise it reads the existing ones. Either way the lists of Goods and Party in memory feed
 * insertInvoices, which copies names and units into the invoice rows. All draws share one
 * DemoRandom, so adding, dropping or moving a draw changes the data that a given seed produces
 * from there on.
 */
#include "DemoData.h"
#include "DemoCatalog.h"
#include "DemoRandom.h"
#include "RowBatch.h"

#include <QDate>

using namespace Qt::StringLiterals;

namespace {

// A row of ch plus what ch is not given: the base price and whether fractions are sold. loadGoods
// has to make these two up again.
struct Goods {
    QString chid, chname, ggxh, jldw;
    int priceCents;
    bool fractional;
};

// A customer or a salesperson, reduced to what an invoice repeats of them.
struct Party {
    QString id, name;
};

// One prepared INSERT, run once per row with the values set by position.
class Inserter {
public:
    // The column names double as parameter names: chfl becomes "insert into chfl (chflid,
    // chflname) values (:chflid, :chflname)". The order of columns fixes the positions that set()
    // takes.
    Inserter(Database &db, const QString &table, const QStringList &columns) : m_params(columns.size())
    {
        QStringList markers;
        for (int i = 0; i < columns.size(); ++i) {
            m_params[i].name = columns.at(i);
            markers.append(u':' + columns.at(i));
        }
        m_statement = db.prepare(u"insert into %1 (%2) values (%3)"_s.arg(table, columns.join(u", "),
                                                                           markers.join(u", ")));
    }
    // Returns the inserter for chaining. Values stay after run(), so a column that is not set
    // again repeats the previous row's value.
    Inserter &set(int column, const QVariant &value)
    {
        m_params[column].value = value;
        return *this;
    }
    void run()
    {
        m_statement->bind(m_params);
        while (m_statement->next()) {
        }
    }

private:
    std::unique_ptr<Statement> m_statement;
    ParamList m_params;
};

qint64 countRows(Database &db, const QString &sql)
{
    auto statement = db.prepare(sql);
    return statement->next() ? statement->int64(0) : 0;
}

// Built as text digit by digit, so leading zeros survive.
QString digits(DemoRandom &rng, int count)
{
    QString text;
    for (int i = 0; i < count; ++i)
        text += QChar(u'0' + int(rng.between(0, 9)));
    return text;
}

// padded(7, 3) is "007". The width is a minimum: padded(1000, 3) stays "1000" and comes out longer
// than its neighbours.
QString padded(qint64 number, int width)
{
    return u"%1"_s.arg(number, width, 10, QChar(u'0'));
}

QString streetAddress(DemoRandom &rng, const demo::City &city)
{
    return city.name + u"市"_s + rng.pick(demo::districts()) + rng.pick(demo::roads())
        + QString::number(rng.between(1, 999)) + u"号"_s;
}

QString personName(DemoRandom &rng)
{
    return rng.pick(demo::surnames()) + rng.pick(demo::givenNames());
}

QString mobile(DemoRandom &rng)
{
    // Three digits here and eight drawn ones make the eleven of a mobile number.
    static const QStringList prefixes = {u"138"_s, u"139"_s, u"137"_s, u"158"_s, u"186"_s, u"189"_s};
    return rng.pick(prefixes) + digits(rng, 8);
}

// Unified social credit code: 18 characters.
QString taxNumber(DemoRandom &rng, const demo::City &city)
{
    // Digits and capitals without I, O, S, V and Z, which these codes do not use.
    static const QString alphabet = u"0123456789ABCDEFGHJKLMNPQRTUWXY"_s;
    QString body;
    for (int i = 0; i < 7; ++i)
        body += alphabet.at(rng.between(0, alphabet.size() - 1));
    // 2 + 6 + 2 + 7 + 1 characters make the 18. The last one is drawn like the others, not
    // computed from them.
    return u"91"_s + city.regionCode + u"MA"_s + body + digits(rng, 1);
}

// Writes the tree top down, each class before what carries its code. In the second subclass of the
// first top class the codes are "01", then "01-002", and its goods run from "01002001" to
// "01002008", as serial starts anew in every subclass.
QList<Goods> insertGoodsAndClasses(Database &db, DemoRandom &rng)
{
    Inserter chfl(db, u"chfl"_s, {u"chflid"_s, u"chflname"_s});
    Inserter ch(db, u"ch"_s, {u"chid"_s, u"chname"_s, u"ggxh"_s, u"jldw"_s, u"chflid"_s});
    const QList<demo::TopClass> &catalog = demo::goodsCatalog();
    const QStringList &brands = demo::brands();
    QList<Goods> goods;
    int templateIndex = 0;
    for (int t = 0; t < catalog.size(); ++t) {
        const QString topCode = padded(t + 1, 2);
        chfl.set(0, topCode).set(1, catalog.at(t).name).run();
        for (int s = 0; s < catalog.at(t).subClasses.size(); ++s) {
            const demo::SubClass &sub = catalog.at(t).subClasses.at(s);
            const QString subCode = topCode + u'-' + padded(s + 1, 3);
            chfl.set(0, subCode).set(1, sub.name).run();
            int serial = 0;
            for (const demo::GoodsTemplate &item : sub.goods) {
                // Two brands of every item, each at its own price.
                for (int b = 0; b < 2; ++b) {
                    Goods g;
                    g.chid = topCode + padded(s + 1, 3) + padded(++serial, 3);
                    // Template 0 takes brands 0 and 1, template 3 takes 6 and 7, and template 4
                    // starts again at 0. templateIndex therefore counts on across all classes.
                    g.chname = brands.at((templateIndex * 2 + b) % brands.size()) + item.name;
                    g.ggxh = item.spec;
                    g.jldw = item.unit;
                    // Varies the template's price by up to 15 percent either way: 2800 becomes
                    // 2380 to 3220. The division cuts off fractions of a cent, and the lower bound
                    // keeps very cheap goods from costing nothing.
                    g.priceCents = int(qMax<qint64>(1, item.priceCents * rng.between(850, 1150) / 1000));
                    g.fractional = item.fractional;
                    ch.set(0, g.chid).set(1, g.chname).set(2, g.ggxh).set(3, g.jldw).set(4, subCode).run();
                    goods.append(g);
                }
                ++templateIndex;
            }
        }
    }
    return goods;
}

QList<Party> insertCustomers(Database &db, DemoRandom &rng, int count)
{
    Inserter kh(db, u"kh"_s, {u"khid"_s, u"khname"_s, u"tel"_s, u"address"_s, u"accountid"_s, u"tax"_s});
    QList<Party> customers;
    for (int i = 1; i <= count; ++i) {
        // One city per customer, used for name, telephone, address, bank branch and tax number, so
        // that they agree with each other.
        const demo::City &city = rng.pick(demo::cities());
        const Party party{u"KH"_s + padded(i, 5), city.name + rng.pick(demo::tradeNames()) + rng.pick(demo::trades())};
        const QString account = rng.pick(demo::banks()) + city.name + u"分行 "_s + u"6222"_s + digits(rng, 15);
        kh.set(0, party.id).set(1, party.name).set(2, city.areaCode + u'-' + digits(rng, 8))
            .set(3, streetAddress(rng, city)).set(4, account).set(5, taxNumber(rng, city)).run();
        customers.append(party);
    }
    return customers;
}

QList<Party> insertSalespersons(Database &db, DemoRandom &rng, int count)
{
    Inserter ywy(db, u"ywy"_s, {u"ywyid"_s, u"ywyname"_s, u"tel"_s, u"address"_s});
    QList<Party> salespersons;
    for (int i = 1; i <= count; ++i) {
        const Party party{u"YW"_s + padded(i, 3), personName(rng)};
        ywy.set(0, party.id).set(1, party.name).set(2, mobile(rng))
            .set(3, streetAddress(rng, rng.pick(demo::cities()))).run();
        salespersons.append(party);
    }
    return salespersons;
}

// The base price is drawn anew, between 1.00 and 500.00, since the query yields none. Sorting by
// chid ties each draw to the same goods on every run with the same seed and the same rows.
QList<Goods> loadGoods(Database &db, DemoRandom &rng)
{
    static const QStringList byMeasure = {u"千克"_s, u"公斤"_s, u"克"_s, u"吨"_s, u"米"_s, u"升"_s};
    QList<Goods> goods;
    auto statement = db.prepare(u"select chid, chname, ggxh, jldw from ch order by chid"_s);
    while (statement->next()) {
        Goods g{statement->value(0).toString(), statement->value(1).toString(),
                statement->value(2).toString(), statement->value(3).toString(),
                int(rng.between(100, 50000)), false};
        g.fractional = byMeasure.contains(g.jldw.trimmed());
        goods.append(g);
    }
    return goods;
}

// The query must return the id in the first column and the name in the second.
QList<Party> loadParties(Database &db, const QString &sql)
{
    QList<Party> parties;
    auto statement = db.prepare(sql);
    while (statement->next())
        parties.append({statement->value(0).toString(), statement->value(1).toString()});
    return parties;
}

// Compares the numbers behind "XS" as numbers: with "XS00000009" and "XS00000123" stored, the
// result is 124. Ids with anything but a number there are passed over, and an empty table gives 1.
qint64 firstFreeInvoiceNumber(Database &db)
{
    // Worked out here rather than in SQL: every backend spells patterns differently.
    auto statement = db.prepare(u"select xsdid from xsdtb where xsdid like 'XS%'"_s);
    qint64 highest = 0;
    while (statement->next()) {
        bool number = false;
        const qint64 n = statement->value(0).toString().mid(2).toLongLong(&number);
        if (number)
            highest = std::max(highest, n);
    }
    return highest + 1;
}

// With invoices above zero the three lists and operatorNames must not be empty, as every invoice
// draws from them; generateDemo sees to that. With zero invoices the lists are not touched.
void insertInvoices(Database &db, DemoRandom &rng, int invoices, const QStringList &operatorNames,
                    const QList<Goods> &goods, const QList<Party> &customers, const QList<Party> &salespersons)
{
    // Invoices and lines go a hundred rows a statement: a million invoices are millions of rows.
    RowBatch header(db, u"xsdtb"_s,
                    {u"xsdid"_s, u"rq"_s, u"khid"_s, u"khname"_s, u"ywyid"_s, u"ywyname"_s,
                     u"username"_s, u"shrname"_s, u"ischeck"_s});
    RowBatch line(db, u"xsdzb"_s,
                  {u"xsdid"_s, u"chid"_s, u"chname"_s, u"ggxh"_s, u"jldw"_s, u"quantity1"_s,
                   u"price1"_s, u"money1"_s});
    const QDate first(2023, 1, 1);
    // Both end dates count: 365 + 366 + 365 = 1096 days.
    const qint64 days = first.daysTo(QDate(2025, 12, 31)) + 1;
    const qint64 firstNumber = firstFreeInvoiceNumber(db);
    qint64 dayOffset = -1;
    QString rq;
    QList<int> chosen;
    for (int i = 0; i < invoices; ++i) {
        // Spreads the invoices evenly and in rising order, so later numbers never have earlier
        // dates: 2192 invoices make two a day, 548 one every second day. As i stays below
        // invoices, the offset stays below days. The product is 64-bit because two million
        // invoices times 1096 exceed an int. The date text is rebuilt only when the day changes.
        if (const qint64 offset = qint64(i) * days / invoices; offset != dayOffset) {
            dayOffset = offset;
            rq = first.addDays(offset).toString(u"yyyy-MM-dd"_s);
        }
        const QString xsdid = u"XS"_s + padded(firstNumber + i, 8);
        const Party &customer = rng.pick(customers);
        const Party &salesperson = rng.pick(salespersons);
        const bool audited = rng.chance(25);
        header.set(0, xsdid).set(1, rq).set(2, customer.id).set(3, customer.name)
            .set(4, salesperson.id).set(5, salesperson.name).set(6, rng.pick(operatorNames))
            .set(7, audited ? QVariant(rng.pick(operatorNames)) : QVariant())
            .set(8, audited)
            .add();

        // Five lines on average: a million invoices make about five million lines.
        const int lines = int(rng.between(1, 9));
        // Repeats are avoided within one invoice only; the list is reused to spare an allocation
        // for each.
        chosen.clear();
        for (int l = 0; l < lines; ++l) {
            // chosen holds indexes into goods. Without the size test in the loop below, three
            // goods and a fourth line would draw forever; with it, the fourth line may repeat one.
            int g = int(rng.between(0, goods.size() - 1));
            // Different goods on each line while there are enough of them.
            while (chosen.contains(g) && chosen.size() < goods.size())
                g = int(rng.between(0, goods.size() - 1));
            chosen.append(g);
            const Goods &item = goods.at(g);
            // Quantities are in hundredths: 50 to 5000 is 0.50 to 50.00 for measured goods. Others
            // get whole numbers, 1 to 30 or now and then a bulk of 50 to 200.
            const qint64 quantityCents = item.fractional ? rng.between(50, 5000)
                                                         : 100 * (rng.chance(10) ? rng.between(50, 200)
                                                                                 : rng.between(1, 30));
            // Up to 5 percent around the goods' own price, so the same goods sell at slightly
            // different prices: 2800 gives 2660 to 2940.
            const qint64 priceCents = qMax<qint64>(1, item.priceCents * rng.between(950, 1050) / 1000);
            // Hundredths times cents are ten-thousandths: 1.50 at 3.33 is 150 * 333 = 49950, plus
            // 50 and divided by 100 is 500, so 4.995 becomes 5.00.
            const qint64 moneyCents = (quantityCents * priceCents + 50) / 100; // rounded half up
            // Turned into decimals only here, so the rounding above works on exact integers.
            line.set(0, xsdid).set(1, item.chid).set(2, item.chname).set(3, item.ggxh).set(4, item.jldw)
                .set(5, quantityCents / 100.0).set(6, priceCents / 100.0).set(7, moneyCents / 100.0)
                .add();
        }
    }
    // The rows of the last statements, not full.
    header.flush();
    line.flush();
}

} // namespace

// Arguments are checked before the database is touched. After that the order matters: the change
// rule, the guard that takes it back, then the transaction.
void generateDemo(Database &db, int invoices, const QStringList &operatorNames, quint32 seed)
{
    if (invoices < 0)
        throw AppError(u"演示单据数量不能为负数：%1"_s.arg(invoices));
    if (operatorNames.isEmpty())
        throw AppError(u"生成演示数据至少需要一个操作员名称"_s);
    DemoRandom rng(seed);
    // Generated rows are stored as they are, audited invoices with their lines, and are
    // nobody's changes: no history entry.
    db.setChangeRule(ChangeRule::Copying, true);
    // Switches the rule back on every way out, exceptions included. Being declared before the
    // transaction it is destroyed after it, so the rule still holds while the transaction ends.
    // Nothing may leave the destructor, as an exception thrown during unwinding would terminate
    // the program.
    struct CopyingEnds {
        Database &db;
        ~CopyingEnds()
        {
            try {
                db.setChangeRule(ChangeRule::Copying, false);
            } catch (...) {
            }
        }
    } copyingEnds{db};
    Transaction transaction(db);
    // A single row in any of the four tables is enough for the branch that reads; existing master
    // data is never topped up.
    const qint64 masterRows = countRows(db, u"select (select count(*) from chfl) + (select count(*) from ch)"
                                            u" + (select count(*) from kh) + (select count(*) from ywy)"_s);
    QList<Goods> goods;
    QList<Party> customers, salespersons;
    if (masterRows == 0) {
        goods = insertGoodsAndClasses(db, rng);
        // Scales with the invoices inside limits: 100 invoices get 20 customers, 10000 get 500, a
        // million get 2000. For salespersons the same three give 6, 6 and 40.
        customers = insertCustomers(db, rng, qBound(20, invoices / 20, 2000));
        salespersons = insertSalespersons(db, rng, qBound(6, invoices / 5000, 40));
    } else {
        goods = loadGoods(db, rng);
        customers = loadParties(db, u"select khid, khname from kh order by khid"_s);
        salespersons = loadParties(db, u"select ywyid, ywyname from ywy order by ywyid"_s);
        // Missing master data matters only when there are invoices to draw it for. Throwing here
        // leaves before the commit.
        if (invoices > 0 && (goods.isEmpty() || customers.isEmpty() || salespersons.isEmpty()))
            throw AppError(u"数据库已有部分基础资料，但缺少存货、客户或业务员，无法生成演示单据"_s);
    }
    insertInvoices(db, rng, invoices, operatorNames, goods, customers, salespersons);
    // insertInvoices has flushed both batches by now, so the last, partly filled statements are
    // part of what is committed.
    transaction.commit();
}

// With one operator name, an audited invoice carries the same name in username and shrname.
void generateDemo(Database &db, int invoices, quint32 seed)
{
    generateDemo(db, invoices, {QStringLiteral("管理员")}, seed);
}
