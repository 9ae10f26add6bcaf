#pragma once
// Shared set-up of the master-data window tests: a real server on a thread of its own
// over a seeded temporary database, the client's data module logged in to it, and an
// MDI area in which OpenChildForm opens the editors, as the main window provides.
#include "ServerThread.h"
#include "Typing.h"

#include <QLineEdit>
#include <QMdiArea>
#include <QString>
#include <QStringList>
#include <memory>

class SocketConnection;
class Tdm;

namespace kit {

// Known content, restored before every test.
struct Customer {
    QString khid, khname, tel;
};
const QList<Customer> &customers();         // K01..K03 and "K 04" (a blank in the code)
const QStringList &salespersonCodes();      // Y01, Y02, Y03
// Goods in fetch order: G01, G02, G03, G04 (a 41-byte name, longGoodsName), and "五金-螺丝刀-001"
// (a 15-byte code).
const QStringList &goodsCodes();
QString longGoodsName();
QString longGoodsCode();

using ::typeInto;

class MasterDataKit {
public:
    MasterDataKit();
    ~MasterDataKit();

    // Puts the seed rows back, closes every shared dataset and resets the settings
    // that windows change (command texts of kh and ywy, the goods filter).
    void reseed();
    // Runs statements on the database directly, as another client's stored work.
    void exec(const QString &sql);
    // The first column of every row of a query on the database, in row order.
    QStringList column(const QString &sql);

    QMdiArea *area() const { return m_area.get(); }
    // Stops the server: every later request of the client finds the link dropped.
    void dropServer();
    // Closes every MDI child and every other window a test left open, and lets the
    // deferred deletions run.
    void closeAllWindows();

private:
    std::unique_ptr<ServerThread> m_server;
    std::unique_ptr<SocketConnection> m_connection;
    std::unique_ptr<Tdm> m_dm;
    std::unique_ptr<QMdiArea> m_area;
};

} // namespace kit
