// One server per SQLite file: while a server serves a file, a second server on it
// stops at start with a message naming the first one's process id, and serves it once
// the first has stopped. The administrator's one-shot commands (a backup, a new
// operator) still work beside the running server.
#include "BrontideProcess.h"

#include <QFileInfo>
#include <QTemporaryDir>

class tst_ServingLock : public QObject {
    Q_OBJECT
private slots:
    void secondServerRefusedUntilTheFirstStops();
};

namespace {
QStringList serverArguments(const QString &database)
{
    return {QStringLiteral("--database"), database, QStringLiteral("--port"), QStringLiteral("0"),
            QStringLiteral("--listen"), QStringLiteral("127.0.0.1"), QStringLiteral("--headless")};
}
} // namespace

void tst_ServingLock::secondServerRefusedUntilTheFirstStops()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString database = dir.filePath(QStringLiteral("sale.db"));

    BrontideProcess first(QStringLiteral(BRONTIDE_PATH));
    QVERIFY2(first.start(serverArguments(database)), first.describe().constData());

    BrontideProcess second(QStringLiteral(BRONTIDE_PATH));
    QVERIFY2(second.runToEnd(serverArguments(database)), second.describe().constData());
    QVERIFY2(second.exitCode() == 1, second.describe().constData());
    QVERIFY2(!second.out().contains(QStringLiteral("提供服务")), second.describe().constData());
    QVERIFY2(second.err().contains(QStringLiteral("Brontide：数据库文件“%1”已由另一台服务器（进程 %2）提供服务")
                                       .arg(database)
                                       .arg(first.processId())),
             second.describe().constData());

    // One-shot commands beside the running server.
    BrontideProcess backup(QStringLiteral(BRONTIDE_PATH));
    const QString copy = dir.filePath(QStringLiteral("copy.db"));
    QVERIFY2(backup.runToEnd({QStringLiteral("--database"), database, QStringLiteral("--backup"), copy}), backup.describe().constData());
    QVERIFY2(backup.exitCode() == 0 && QFileInfo(copy).size() > 0, backup.describe().constData());
    BrontideProcess addOperator(QStringLiteral(BRONTIDE_PATH));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("BRONTIDE_PASSWORD"), QStringLiteral("pw-锁"));
    addOperator.setEnvironment(environment);
    QVERIFY2(addOperator.runToEnd({QStringLiteral("--database"), database, QStringLiteral("--add-operator"), QStringLiteral("赵六")}),
             addOperator.describe().constData());
    QVERIFY2(addOperator.exitCode() == 0, addOperator.describe().constData());
    QVERIFY(first.running());

    QVERIFY(first.stop());
    BrontideProcess after(QStringLiteral(BRONTIDE_PATH));
    QVERIFY2(after.start(serverArguments(database)), after.describe().constData());
    QVERIFY(after.stop());
}

QTEST_GUILESS_MAIN(tst_ServingLock)
#include "tst_servinglock.moc"
