/*
 * Starts a server on a temporary database, logs a client in to it and provides the MDI area the
 * editors open in. Tests then work on both sides: windows go through the data module and the
 * connection, while exec() and column() go straight to the database. The data module is reached
 * through the global dm, so a kit has to exist before any window is opened. Between tests
 * closeAllWindows() clears the screen and reseed() restores the rows, while server, login and area
 * stay up.
 */
#include "MasterDataKit.h"

#include "ClientDataSet.h"
#include "Database.h"
#include "OpenChildForm.h"
#include "SocketConnection.h"
#include "Tdm.h"

#include <QApplication>
#include <QMdiSubWindow>
#include <QTest>

namespace kit {

const QList<Customer> &customers()
{
    static const QList<Customer> list{
        {QStringLiteral("K01"), QStringLiteral("华联超市"), QStringLiteral("010-1")},
        {QStringLiteral("K02"), QStringLiteral("物美"), QStringLiteral("010-2")},
        {QStringLiteral("K03"), QStringLiteral("家乐福"), QStringLiteral("010-3")},
        {QStringLiteral("K 04"), QStringLiteral("万达广场"), QStringLiteral("010-4")},
    };
    return list;
}

const QStringList &salespersonCodes()
{
    static const QStringList codes{QStringLiteral("Y01"), QStringLiteral("Y02"), QStringLiteral("Y03")};
    return codes;
}

const QStringList &goodsCodes()
{
    static const QStringList codes{QStringLiteral("G01"), QStringLiteral("G02"), QStringLiteral("G03"),
                                   QStringLiteral("G04"), longGoodsCode()};
    return codes;
}

QString longGoodsName()
{
    return QString(20, QChar(0x6C34)) + QStringLiteral("A"); // 20 × 水 + "A": 41 bytes
}

QString longGoodsCode()
{
    // Counted at two bytes per Chinese character: 5 × 2, plus two hyphens and three digits.
    return QStringLiteral("五金-螺丝刀-001"); // 15 bytes
}

MasterDataKit::MasterDataKit()
{
    m_server = std::make_unique<ServerThread>();
    m_connection = std::make_unique<SocketConnection>();
    m_server->connectAndLogin(*m_connection);
    // The data module is given a bare pointer to the connection, which therefore has to be made
    // first and outlive it. reseed() comes last because it needs both the server and dm.
    m_dm = std::make_unique<Tdm>(m_connection.get());
    m_area = std::make_unique<QMdiArea>();
    m_area->resize(900, 600);
    m_area->show();
    ChildForms::setChildArea(m_area.get());
    reseed();
}

MasterDataKit::~MasterDataKit()
{
    // Taken down in reverse: windows close while their datasets still exist, the area is withdrawn
    // from ChildForms before it is destroyed, and the server goes last.
    closeAllWindows();
    ChildForms::setChildArea(nullptr);
    m_area.reset();
    m_dm.reset();
    m_connection.reset();
    m_server.reset();
}

void MasterDataKit::dropServer()
{
    m_server->stop();
}

void MasterDataKit::reseed()
{
    // Closed sets drop the rows of the previous test, so the next open fetches the new seed.
    for (ClientDataSet *set : dm->dataSets())
        set->close();
    dm->ClientDataSetkh->setCommandText(QString());
    dm->ClientDataSetywy->setCommandText(QString());
    dm->ClientDataSetch->setFilter(QString());

    auto db = m_server->openDatabase();
    db->execute(QStringLiteral("delete from kh"));
    db->execute(QStringLiteral("delete from ywy"));
    db->execute(QStringLiteral("delete from ch"));
    // Goods are filed under a lowest-level classification; lower rows go first.
    db->execute(QStringLiteral("delete from chfl where length(chflid) = 6"));
    db->execute(QStringLiteral("delete from chfl"));
    db->execute(QStringLiteral("insert into chfl (chflid, chflname) values ('01','饮料'),('01-001','碳酸饮料')"));
    for (const Customer &c : customers())
        db->execute(QStringLiteral("insert into kh (khid, khname, tel) values (:id, :name, :tel)"),
                    {Param{QStringLiteral("id"), c.khid}, Param{QStringLiteral("name"), c.khname},
                     Param{QStringLiteral("tel"), c.tel}});
    db->execute(QStringLiteral("insert into ywy (ywyid, ywyname, tel) values "
                               "('Y01','王五','139-1'),('Y02','赵六','139-2'),('Y03','孙七','139-3')"));
    // Paired with goodsCodes() by position, so both lists need the same length and order: G04, the
    // fourth code, gets the 41-byte name.
    const QStringList names{QStringLiteral("可乐"), QStringLiteral("雪碧"), QStringLiteral("矿泉水"),
                            longGoodsName(), QStringLiteral("螺丝刀")};
    for (int i = 0; i < goodsCodes().size(); ++i)
        db->execute(QStringLiteral("insert into ch (chid, chname, ggxh, jldw, chflid) "
                                   "values (:id, :name, '500ml', '瓶', '01-001')"),
                    {Param{QStringLiteral("id"), goodsCodes().at(i)}, Param{QStringLiteral("name"), names.at(i)}});
}

void MasterDataKit::exec(const QString &sql)
{
    m_server->openDatabase()->execute(sql);
}

QStringList MasterDataKit::column(const QString &sql)
{
    auto db = m_server->openDatabase();
    auto statement = db->prepare(sql);
    QStringList values;
    // A null becomes an empty string, so a comparison in a test can't tell a null column from an
    // empty text.
    while (statement->next())
        values.append(statement->isNull(0) ? QString() : statement->value(0).toString());
    return values;
}

void MasterDataKit::closeAllWindows()
{
    for (QMdiSubWindow *sub : m_area->subWindowList())
        sub->close();
    // The area is itself a top-level window and has to stay open for the next test.
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (window != m_area.get() && window->isVisible())
            window->close();
    }
    // Deferred deletions normally wait for an event loop, which isn't running between test steps;
    // naming the event type delivers them now.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace kit
