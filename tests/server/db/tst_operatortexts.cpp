// Refusals of the database that an operator can act on reach them in Chinese, named by
// a cause that does not depend on the backend; the database's own text stays in
// message() for the server log. Anything else keeps the database's text.
#include "DbFixture.h"
#include "OperatorText.h"

#include <QFile>
#include <functional>

using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(DatabaseError::Cause)

namespace {
using Provoke = std::function<void(const TempDatabase &)>;

// Every page after the first (which holds the schema) overwritten: the file still
// opens, but reading any table meets a malformed page.
void damagePages(const QString &path)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    const qint64 pageSize = 4096;
    QVERIFY(file.size() > 2 * pageSize);
    QVERIFY(file.seek(pageSize));
    QVERIFY(file.write(QByteArray(file.size() - pageSize, '\x5a')) == file.size() - pageSize);
}
} // namespace

class TestOperatorTexts : public QObject {
    Q_OBJECT
private slots:
    void knownRefusalsInChinese_data();
    void knownRefusalsInChinese();
};

void TestOperatorTexts::knownRefusalsInChinese_data()
{
    QTest::addColumn<Provoke>("provoke");
    QTest::addColumn<DatabaseError::Cause>("cause");
    QTest::addColumn<QString>("operatorText");
    QTest::addColumn<QString>("ownText");

    QTest::newRow("duplicate key") << Provoke([](const TempDatabase &temp) {
        auto db = temp.open();
        db->execute(u"insert into kh (khid) values ('K1')"_s);
        db->execute(u"insert into kh (khid, khname) values ('K1', '又一个')"_s);
    }) << DatabaseError::Cause::DuplicateKey << u"数据重复：已有相同编码的记录，不能重复保存"_s << u"UNIQUE"_s;
    QTest::newRow("missing key") << Provoke([](const TempDatabase &temp) {
        temp.open()->execute(u"insert into ywy (ywyname) values ('李四')"_s);
    }) << DatabaseError::Cause::MissingValue << u"缺少必填的数据（如编码），记录未保存"_s << u"NOT NULL"_s;
    QTest::newRow("writer on a stale snapshot") << Provoke([](const TempDatabase &temp) {
        auto first = temp.open();
        auto second = temp.open();
        second->execute(u"begin"_s);
        count(*second, u"select count(*) from kh"_s);
        first->execute(u"insert into kh (khid) values ('K1')"_s);
        second->execute(u"insert into kh (khid) values ('K2')"_s);
    }) << DatabaseError::Cause::Busy << u"数据库正忙（其他用户正在写入），请稍后重试"_s << u"locked"_s;
    QTest::newRow("damaged pages") << Provoke([](const TempDatabase &temp) {
        {
            auto db = temp.open();
            for (int i = 0; i < 200; ++i)
                db->execute(u"insert into kh (khid, khname) values (:id, '客户')"_s, {{u"id"_s, u"K%1"_s.arg(i)}});
        }
        damagePages(temp.path());
        count(*temp.open(), u"select count(*) from kh where khname = '客户'"_s);
    }) << DatabaseError::Cause::Damaged << u"数据库文件已损坏，无法读写，请通知系统管理员"_s << u"malformed"_s;
    // A mistake in a command text is the developer's to read, in the database's words.
    QTest::newRow("unknown table") << Provoke([](const TempDatabase &temp) {
        temp.open()->execute(u"select * from khx"_s);
    }) << DatabaseError::Cause::Other << u"no such table: khx"_s << u"no such table: khx"_s;
}

void TestOperatorTexts::knownRefusalsInChinese()
{
    QFETCH(Provoke, provoke);
    QFETCH(DatabaseError::Cause, cause);
    QFETCH(QString, operatorText);
    QFETCH(QString, ownText);
    TempDatabase temp;
    try {
        provoke(temp);
        QFAIL("the database refused nothing");
    } catch (const DatabaseError &e) {
        QCOMPARE(e.cause(), cause);
        QCOMPARE(operatorMessage(e), operatorText);
        QVERIFY2(e.message().contains(ownText), qPrintable(e.message()));
    }
}

QTEST_GUILESS_MAIN(TestOperatorTexts)
#include "tst_operatortexts.moc"
