// Brontide and quenby-cli as separate processes, the way an installation runs them:
// the server is prepared from its own command line (demo data, an operator), serves a
// database file in a temporary folder on 127.0.0.1, and quenby-cli fetches, writes and
// calls through the wire protocol. Every wait has a deadline and every child process
// is killed if it outlives its test.
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>
#include <optional>

namespace {

// Limit in milliseconds for one wait, not for a whole test. runProgram may wait this long for the
// start, again for the end and once more after a kill, so one child can take up to 45 seconds
// before the test goes on.
constexpr int kWaitMs = 15000;

// Added to the database by initTestCase and used by cli for each log-in. initTestCase spells the
// name out again in the output it expects, so both places have to change together.
const QString kOperator = QStringLiteral("王五");
// A space, a quote and Chinese: the password must travel untouched through the
// environment and the protocol.
const QString kPassword = QStringLiteral("e2e 口令'42");

// One row for insertedCustomerComesBackExactly. The rows stay in the database, and later tests
// rely on them: the invoice belongs to the first one, and the last test looks for each khid after
// the restart.
struct Customer {
    const char *tag;
    QString khid;
    QString khname;
    QString tel;
    QString address;
    QByteArray csvLine; // the data row exactly as quenby-cli prints it
};

// Values that would break a statement built by pasting text, and that need CSV quoting.
const QList<Customer> &newCustomers()
{
    // The first entry has to stay first, because the invoice test takes it as its customer. In the
    // second, 张"三",有限公司 is quoted as a whole for its comma and each inner quote is doubled. The
    // third has no address, so its line ends in a comma with nothing after it.
    static const QList<Customer> list = {
        {"quote and Chinese", QStringLiteral("E2E-K1"), QStringLiteral("O'Brien 客户"), QStringLiteral("010-1234"),
         QStringLiteral("北京市 'A' 路"), QByteArrayLiteral("E2E-K1,O'Brien 客户,010-1234,北京市 'A' 路\r\n")},
        {"comma, double quote, line break", QStringLiteral("E2E-K2"), QStringLiteral("张\"三\",有限公司"),
         QStringLiteral("x"), QStringLiteral("第一行\n第二行"),
         QByteArrayLiteral("E2E-K2,\"张\"\"三\"\",有限公司\",x,\"第一行\n第二行\"\r\n")},
        {"statement text and equals signs", QStringLiteral("E2E-K3"), QStringLiteral("'); delete from kh; --"),
         QStringLiteral("=1=2"), QString(), QByteArrayLiteral("E2E-K3,'); delete from kh; --,=1=2,\r\n")},
    };
    return list;
}

// Written by the invoice test and fetched again by the last test, before and after the restart.
const QString kInvoice = QStringLiteral("E2E-XS-0001");

// Amounts are kept as text because they are sent as parameters and compared with the text of the
// CSV output: 7 has to come back as "7", not as "7.00".
struct InvoiceLine {
    QString chid, chname, quantity, price, money;
};

const QList<InvoiceLine> &invoiceLines()
{
    // Sorted by chid, since the view is fetched in that order and compared index by index. Each
    // money value is quantity times price: 2 * 3.5 = 7 and 1.25 * 4 = 5.
    static const QList<InvoiceLine> list = {
        {QStringLiteral("E2E-C1"), QStringLiteral("可乐"), QStringLiteral("2"), QStringLiteral("3.5"), QStringLiteral("7")},
        {QStringLiteral("E2E-C2"), QStringLiteral("雪碧 500ml"), QStringLiteral("1.25"), QStringLiteral("4"),
         QStringLiteral("5")},
    };
    return list;
}

// Polls done about every 20 ms and gives false once the time is up. The condition is tested before
// the deadline, so it runs at least once, and a change during the last pause still counts.
bool waitUntil(const std::function<bool()> &done, int timeoutMs = kWaitMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        // Unlike a plain sleep, qWait runs the event loop, and a QProcess needs that to take in
        // output and notice that its child has ended.
        QTest::qWait(20);
    }
    return true;
}

// Listening on port 0 lets the system choose an unused port. The port is released again before the
// return, so the number is a proposal and not a reservation. 0 means that none could be had.
quint16 freePort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

// Opens a connection and drops it without sending a byte, so the server sees a client that comes
// and goes before any log-in.
bool accepts(quint16 port)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    const bool connected = socket.waitForConnected(kWaitMs);
    socket.abort();
    return connected;
}

// Does nothing for a process that has already ended. Otherwise the wait after the kill lets
// QProcess collect the child, so its exit code and remaining output can be read afterwards.
void stopProcess(QProcess &process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.kill();
    process.waitForFinished(kWaitMs);
}

// The defaults describe a program that could not be started: not finished, exit code -1, and err
// holding the error text of QProcess. Test finished before exitCode, because the code of a crashed
// or killed program says nothing useful.
struct Run {
    bool finished = false; // ended by itself, normally, within the deadline
    int exitCode = -1;
    QByteArray out;
    QByteArray err;

    QString stdOut() const { return QString::fromUtf8(out); }
    QString stdErr() const { return QString::fromUtf8(err); }
    QByteArray describe() const
    {
        // Both output texts go into a single arg call. In separate calls, a "%4" inside the
        // program's own stdout would be taken for the next marker and replaced by stderr.
        return QStringLiteral("finished %1, exit %2\nstdout: %3\nstderr: %4")
            .arg(finished)
            .arg(exitCode)
            .arg(stdOut(), stdErr())
            .toUtf8();
    }
};

// Blocks until the program has ended or its time is up. The given environment replaces the
// inherited one entirely, so callers start from systemEnvironment() and change single variables.
Run runProgram(const QString &program, const QStringList &arguments, const QProcessEnvironment &environment)
{
    Run run;
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    if (!process.waitForStarted(kWaitMs)) {
        run.err = process.errorString().toUtf8();
        return run;
    }
    // Gives the child end-of-file on standard input, so a program that asks for input ends with an
    // error instead of waiting until the deadline.
    process.closeWriteChannel();
    run.finished = process.waitForFinished(kWaitMs) && process.exitStatus() == QProcess::NormalExit;
    // Kills a child that passed the deadline; for one that has ended it changes nothing. It comes
    // before the exit code and the output are read, so that both are final.
    stopProcess(process);
    run.exitCode = process.exitCode();
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

// RFC 4180 records. Every record must end in CRLF; a bare line break is only allowed
// inside a quoted field. nullopt for anything malformed.
std::optional<QList<QStringList>> parseCsv(const QByteArray &bytes)
{
    // Bytes that are not valid UTF-8 turn into replacement characters here without an error. A
    // test that needs the exact bytes compares the raw output instead.
    const QString text = QString::fromUtf8(bytes);
    QList<QStringList> records;
    QStringList record;
    QString field;
    bool inQuotes = false;
    // Stays true from the opening quote until the comma or CRLF that ends the field. After the
    // closing quote it is what tells a finished quoted field from a plain one that may still grow.
    bool fieldWasQuoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // Inside quotes, commas, CR and LF are ordinary data. A quote needs one character of
        // lookahead: "张""三"" gives 张"三" because each pair adds one quote, while a quote followed
        // by anything else closes the field.
        if (inQuotes) {
            if (c != u'"') {
                field += c;
            } else if (i + 1 < text.size() && text[i + 1] == u'"') {
                field += u'"';
                // Steps over the second quote of the pair, which would otherwise be read as the
                // closing one.
                ++i;
            } else {
                inQuotes = false;
            }
        } else if (c == u'"') {
            // A quote may only open a field, never appear in the middle of a plain one: ab"c" is
            // malformed.
            if (!field.isEmpty() || fieldWasQuoted)
                return std::nullopt;
            inQuotes = fieldWasQuoted = true;
        } else if (c == u',') {
            // The comma ends one field and at once begins the next, which may stay empty. A record
            // ending in a comma therefore has a last empty field: the E2E-K3 line gives four
            // fields, not three.
            record << field;
            field.clear();
            fieldWasQuoted = false;
        } else if (c == u'\r') {
            // CR is accepted only as the first half of CRLF. The LF is skipped below, so it does
            // not reach the check for bare line breaks.
            if (i + 1 >= text.size() || text[i + 1] != u'\n')
                return std::nullopt;
            ++i;
            record << field;
            records << record;
            record.clear();
            field.clear();
            fieldWasQuoted = false;
        } else if (c == u'\n' || fieldWasQuoted) {
            // Reached by a bare LF and by text after a closing quote, as in "a"b.
            return std::nullopt;
        } else {
            field += c;
        }
    }
    // Anything still pending means that the last record lacked its CRLF. Empty input has nothing
    // pending and gives an empty list, which fetchRecords then rejects because the header is
    // missing.
    if (inQuotes || fieldWasQuoted || !field.isEmpty() || !record.isEmpty())
        return std::nullopt;
    return records;
}

// Gives two arguments for each pair, "--param" and "name=value". They reach the program without a
// shell, so quotes, spaces and line breaks need no escaping. The value "=1=2" for tel becomes
// "tel==1=2", which comes back intact only if the name ends at the first equals sign.
QStringList paramArgs(const QList<std::pair<QString, QString>> &params)
{
    QStringList args;
    for (const auto &[name, value] : params)
        args << QStringLiteral("--param") << name + u'=' + value;
    return args;
}

} // namespace

// Qt Test runs the slots in the order of their declaration, and these build on each other: one
// server and one database serve them all, the invoice uses a stored customer, and the last test
// checks what the earlier ones wrote. Moving a slot or running one alone can make it fail.
class tst_End2End : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void customerListMatchesCount();
    void insertedCustomerComesBackExactly_data();
    void insertedCustomerComesBackExactly();
    void invoiceHeaderAndLinesShowInView();
    void addUserAndDelUserShowOnServerOutput();
    void failuresExitNonZeroWithMessage_data();
    void failuresExitNonZeroWithMessage();
    // Has to stay last: it ends the server without starting another, so init() would fail before
    // any test placed after it.
    void sigtermStopsCleanlyAndKeepsData();

private:
    // Gives an empty string on success and otherwise a text for the caller's QVERIFY2. m_server,
    // m_port and m_serverOut are set together, and only once the server accepts connections.
    QString startServer();
    Run cli(const QStringList &request, const QString &password = kPassword, quint16 port = 0) const;
    // Runs a fetch that must succeed and returns its records (header first).
    QList<QStringList> fetchRecords(const QStringList &request, QByteArray *raw = nullptr);
    bool serverPrinted(const QByteArray &text);

    // Declared before m_server, so it is destroyed after it: the server process is gone before its
    // folder is deleted.
    QTemporaryDir m_dir;
    QString m_database;
    std::unique_ptr<QProcess> m_server;
    quint16 m_port = 0;
    // All standard output read from the current server. Reading takes the text out of QProcess, so
    // it is collected here for later searches; startServer begins it anew.
    QByteArray m_serverOut;
};

void tst_End2End::initTestCase()
{
    QVERIFY2(QFileInfo(QStringLiteral(BRONTIDE_PATH)).isExecutable(), BRONTIDE_PATH);
    QVERIFY2(QFileInfo(QStringLiteral(QUENBY_CLI_PATH)).isExecutable(), QUENBY_CLI_PATH);
    QVERIFY(m_dir.isValid());
    // The space and the Chinese characters in the file name check that the path survives the
    // command line of each run.
    m_database = m_dir.filePath(QStringLiteral("销售 e2e.db"));

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // A password exported in the tester's shell must not influence a run that is meant to have
    // none.
    environment.remove(QStringLiteral("BRONTIDE_PASSWORD"));
    // The first run on this path: the folder is new and empty, so Brontide has to create the
    // database file itself.
    const Run demo = runProgram(QStringLiteral(BRONTIDE_PATH),
                                {QStringLiteral("--database"), m_database, QStringLiteral("--generate-demo"), QStringLiteral("50")},
                                environment);
    QVERIFY2(demo.finished && demo.exitCode == 0, demo.describe().constData());
    QVERIFY2(demo.stdOut().contains(QStringLiteral("写入 50 张演示销售单")), demo.describe().constData());

    // The password is handed over in the environment and not as an argument. The checks below make
    // sure that it shows up in neither output.
    environment.insert(QStringLiteral("BRONTIDE_PASSWORD"), kPassword);
    const Run add = runProgram(QStringLiteral(BRONTIDE_PATH),
                               {QStringLiteral("--database"), m_database, QStringLiteral("--add-operator"), kOperator},
                               environment);
    QVERIFY2(add.finished && add.exitCode == 0, add.describe().constData());
    QVERIFY2(add.stdOut().contains(QStringLiteral("已添加操作员“王五”")), add.describe().constData());
    QVERIFY2(!add.stdOut().contains(kPassword) && !add.stdErr().contains(kPassword), "the password is never printed");

    const QString failure = startServer();
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
}

// Runs before each test function and each data row. If the server has died, the remaining tests
// fail here at once with a clear reason instead of each running into its own connection error.
void tst_End2End::init()
{
    QVERIFY2(m_server && m_server->state() == QProcess::Running,
             "the server from the previous steps is still running");
}

// Matters when a test failed halfway. After a complete run the last test has already ended the
// server, and if initTestCase failed early there is no process at all.
void tst_End2End::cleanupTestCase()
{
    if (m_server)
        stopProcess(*m_server);
}

// Starts the server on a free port; the port is only probed, so another program may
// take it first: then the start fails and a new port is tried.
QString tst_End2End::startServer()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("BRONTIDE_PASSWORD"));
    QString lastFailure;
    for (int attempt = 0; attempt < 5; ++attempt) {
        const quint16 port = freePort();
        if (port == 0)
            return QStringLiteral("no free port on 127.0.0.1");
        auto server = std::make_unique<QProcess>();
        server->setProcessEnvironment(environment);
        server->start(QStringLiteral(BRONTIDE_PATH),
                      {QStringLiteral("--database"), m_database, QStringLiteral("--port"), QString::number(port),
                       QStringLiteral("--listen"), QStringLiteral("127.0.0.1"), QStringLiteral("--headless")});
        // A program that cannot be started at all is not tried again, since another port would not
        // help. The loop is for a server that starts and then fails to come up.
        if (!server->waitForStarted(kWaitMs))
            return QStringLiteral("Brontide did not start: ") + server->errorString();
        // Contains the port, so the line matches this attempt. It is compared as bytes, because
        // one read may end in the middle of a Chinese character; the pieces are joined in out
        // before the search.
        const QByteArray ready = QStringLiteral("127.0.0.1 端口 %1 上提供服务").arg(port).toUtf8();
        QByteArray out;
        // Also stops when the process ends, so a port that was taken costs a moment and not the
        // full wait. The result is not needed: the condition below tests the outcome itself.
        waitUntil([&] {
            out += server->readAllStandardOutput();
            return out.contains(ready) || server->state() != QProcess::Running;
        });
        // The printed line alone is not enough. The process must still be running and a real
        // connection must succeed before the tests may use the port.
        if (out.contains(ready) && server->state() == QProcess::Running && accepts(port)) {
            m_server = std::move(server);
            m_port = port;
            m_serverOut = out;
            return {};
        }
        // Stopping comes first, so that the exit code and the rest of both outputs are complete
        // when the message is put together.
        stopProcess(*server);
        lastFailure = QStringLiteral("Brontide on port %1 did not come up (exit %2)\nstdout: %3\nstderr: %4")
                          .arg(port)
                          .arg(server->exitCode())
                          .arg(QString::fromUtf8(out + server->readAllStandardOutput()),
                               QString::fromUtf8(server->readAllStandardError()));
    }
    return lastFailure;
}

// Runs quenby-cli as kOperator against the test server; port 0 stands for m_port. The request
// follows --server and --user, so it may begin with further options, as the row with --password
// does.
Run tst_End2End::cli(const QStringList &request, const QString &password, quint16 port) const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QUENBY_PASSWORD"), password);
    const QStringList arguments = QStringList{QStringLiteral("--server"),
                                              QStringLiteral("127.0.0.1:%1").arg(port ? port : m_port),
                                              QStringLiteral("--user"), kOperator}
                                  + request;
    return runProgram(QStringLiteral(QUENBY_CLI_PATH), arguments, environment);
}

// QTest::qFail marks the test as failed but does not leave it, so an empty list comes back and the
// caller carries on. Callers therefore check currentTestFailed() before they index into the
// result. Any text on stderr counts as a failure too, even with exit code 0.
QList<QStringList> tst_End2End::fetchRecords(const QStringList &request, QByteArray *raw)
{
    const Run run = cli(QStringList{QStringLiteral("fetch")} + request);
    if (!run.finished || run.exitCode != 0 || !run.err.isEmpty()) {
        QTest::qFail(run.describe().constData(), __FILE__, __LINE__);
        return {};
    }
    // Filled before parsing, so it holds the output even when that is not valid CSV. After a
    // failed run it is left as it was.
    if (raw)
        *raw = run.out;
    const std::optional<QList<QStringList>> records = parseCsv(run.out);
    if (!records || records->isEmpty()) {
        QTest::qFail(("not CSV with a header row:\n" + run.out).constData(), __FILE__, __LINE__);
        return {};
    }
    return *records;
}

// The server's output may arrive after the client has ended, so this keeps reading until the text
// appears or the deadline passes. It searches everything collected since the start; text printed
// before the call counts as well.
bool tst_End2End::serverPrinted(const QByteArray &text)
{
    return waitUntil([&] {
        m_serverOut += m_server->readAllStandardOutput();
        return m_serverOut.contains(text);
    });
}

// Compares the customer list with a count taken by the server, so the test does not depend on how
// many customers the demo data contains.
void tst_End2End::customerListMatchesCount()
{
    const QList<QStringList> count =
        fetchRecords({QStringLiteral("DataSetProviderhz"), QStringLiteral("select count(*) as n from kh")});
    QVERIFY(!QTest::currentTestFailed());
    // One header record and one data record.
    QCOMPARE(count.size(), 2);
    QCOMPARE(count[0], QStringList{QStringLiteral("n")});
    QCOMPARE(count[1].size(), 1);
    bool isNumber = false;
    const int customers = count[1][0].toInt(&isNumber);
    QVERIFY2(isNumber && customers > 0, qPrintable(count[1][0]));

    // The provider's own statement, without a command text.
    const QList<QStringList> list = fetchRecords({QStringLiteral("DataSetProviderkh")});
    QVERIFY(!QTest::currentTestFailed());
    const QStringList header{QStringLiteral("khid"),    QStringLiteral("khname"),    QStringLiteral("tel"),
                             QStringLiteral("address"), QStringLiteral("accountid"), QStringLiteral("tax")};
    QCOMPARE(list.first(), header);
    QCOMPARE(int(list.size()) - 1, customers);
    // Equal khid values collapse in the set, so a size equal to the count also proves that no
    // customer is listed twice.
    QSet<QString> ids;
    for (qsizetype r = 1; r < list.size(); ++r) {
        QCOMPARE(list[r].size(), header.size());
        QVERIFY2(!list[r][0].isEmpty(), "every customer has a number");
        ids.insert(list[r][0]);
    }
    QCOMPARE(int(ids.size()), customers);
}

void tst_End2End::insertedCustomerComesBackExactly_data()
{
    // Holds a position in newCustomers(), so the data row and the test read the same entry.
    QTest::addColumn<int>("index");
    for (int i = 0; i < newCustomers().size(); ++i)
        QTest::newRow(newCustomers()[i].tag) << i;
}

void tst_End2End::insertedCustomerComesBackExactly()
{
    QFETCH(int, index);
    const Customer &c = newCustomers()[index];

    const Run insert = cli(QStringList{QStringLiteral("execute"), QStringLiteral("DataSetProviderkh"),
                                       QStringLiteral("insert into kh (khid, khname, tel, address) "
                                                      "values (:id, :name, :tel, :address)")}
                           + paramArgs({{QStringLiteral("id"), c.khid},
                                        {QStringLiteral("name"), c.khname},
                                        {QStringLiteral("tel"), c.tel},
                                        {QStringLiteral("address"), c.address}}));
    QVERIFY2(insert.finished && insert.exitCode == 0, insert.describe().constData());
    // One inserted row is reported as 1. The line ends in a plain LF, unlike the CRLF of fetched
    // records.
    QCOMPARE(insert.out, QByteArrayLiteral("1\n"));

    QByteArray raw;
    const QList<QStringList> rows =
        fetchRecords(QStringList{QStringLiteral("DataSetProviderkh"),
                                 QStringLiteral("select khid, khname, tel, address from kh where khid=:id")}
                         + paramArgs({{QStringLiteral("id"), c.khid}}),
                     &raw);
    QVERIFY(!QTest::currentTestFailed());
    // The bytes are compared as well as the parsed fields, because parsing hides differences:
    // needless quotes around x would give the same field but fail here.
    QCOMPARE(raw, QByteArrayLiteral("khid,khname,tel,address\r\n") + c.csvLine);
    QCOMPARE(rows.size(), 2);
    // The address of E2E-K3 is a null QString and comes back as an empty field; QString treats the
    // two as equal.
    QCOMPARE(rows[1], (QStringList{c.khid, c.khname, c.tel, c.address}));
}

void tst_End2End::invoiceHeaderAndLinesShowInView()
{
    // Stored by insertedCustomerComesBackExactly, so this test depends on that one having run.
    const Customer &customer = newCustomers().first();
    // The salesperson and goods the invoice names are stored first: the server
    // refuses an invoice of codes it does not hold.
    for (const QString &sql : {QStringLiteral("insert into ywy (ywyid, ywyname) values ('E2E-Y1', '赵六')"),
                               QStringLiteral("insert into ch (chid, chname, chflid) values ('E2E-C1', '可乐', '01-001'), "
                                              "('E2E-C2', '雪碧 500ml', '01-001')")}) {
        // Only the exit code is checked here, since the two statements insert different numbers of
        // rows. The goods names have to match those in invoiceLines().
        const Run stored = cli(QStringList{QStringLiteral("execute"), QStringLiteral("DataSetProviderhz"), sql});
        QVERIFY2(stored.finished && stored.exitCode == 0, stored.describe().constData());
    }
    const Run header = cli(QStringList{QStringLiteral("execute"), QStringLiteral("DataSetProviderxsdtb2"),
                                       QStringLiteral("insert into xsdtb (xsdid, rq, khid, khname, ywyid, ywyname, username) "
                                                      "values (:xsdid, :rq, :khid, :khname, :ywyid, :ywyname, :username)")}
                           + paramArgs({{QStringLiteral("xsdid"), kInvoice},
                                        {QStringLiteral("rq"), QStringLiteral("2024-03-15")},
                                        {QStringLiteral("khid"), customer.khid},
                                        {QStringLiteral("khname"), customer.khname},
                                        {QStringLiteral("ywyid"), QStringLiteral("E2E-Y1")},
                                        {QStringLiteral("ywyname"), QStringLiteral("赵六")},
                                        {QStringLiteral("username"), kOperator}}));
    QVERIFY2(header.finished && header.exitCode == 0, header.describe().constData());
    QCOMPARE(header.out, QByteArrayLiteral("1\n"));

    // Each line is sent by its own quenby-cli process, after the header it belongs to.
    for (const InvoiceLine &line : invoiceLines()) {
        const Run added = cli(QStringList{QStringLiteral("execute"), QStringLiteral("DataSetProviderxsdzb2"),
                                          QStringLiteral("insert into xsdzb (xsdid, chid, chname, quantity1, price1, money1) "
                                                         "values (:xsdid, :chid, :chname, :q, :p, :m)")}
                              + paramArgs({{QStringLiteral("xsdid"), kInvoice},
                                           {QStringLiteral("chid"), line.chid},
                                           {QStringLiteral("chname"), line.chname},
                                           {QStringLiteral("q"), line.quantity},
                                           {QStringLiteral("p"), line.price},
                                           {QStringLiteral("m"), line.money}}));
        QVERIFY2(added.finished && added.exitCode == 0, added.describe().constData());
        QCOMPARE(added.out, QByteArrayLiteral("1\n"));
    }

    const QList<QStringList> view = fetchRecords(
        QStringList{QStringLiteral("DataSetProviderxsdview"),
                    QStringLiteral("select xsdid, khid, khname, chid, chname, quantity1, price1, money1 "
                                   "from xsdview where xsdid=:xsdid order by chid")}
        + paramArgs({{QStringLiteral("xsdid"), kInvoice}}));
    QVERIFY(!QTest::currentTestFailed());
    QCOMPARE(view.first(), (QStringList{QStringLiteral("xsdid"), QStringLiteral("khid"), QStringLiteral("khname"),
                                        QStringLiteral("chid"), QStringLiteral("chname"), QStringLiteral("quantity1"),
                                        QStringLiteral("price1"), QStringLiteral("money1")}));
    // The view gives one record per invoice line and repeats the customer in each: the header and
    // two lines make 3 records.
    QCOMPARE(view.size(), 1 + invoiceLines().size());
    for (int i = 0; i < invoiceLines().size(); ++i) {
        const InvoiceLine &line = invoiceLines()[i];
        // The numbers must come back exactly as they were sent, for instance 1.25, 4 and 5 for the
        // second line.
        QCOMPARE(view[1 + i], (QStringList{kInvoice, customer.khid, customer.khname, line.chid, line.chname,
                                           line.quantity, line.price, line.money}));
    }

    // The nested provider counts the same two lines under the header.
    const QList<QStringList> nested =
        fetchRecords(QStringList{QStringLiteral("DataSetProviderxsdtb"),
                                 QStringLiteral("select * from xsdtb where xsdid=:xsdid")}
                     + paramArgs({{QStringLiteral("xsdid"), kInvoice}}));
    QVERIFY(!QTest::currentTestFailed());
    QCOMPARE(nested.size(), 2);
    // The nested lines appear as one extra column at the end, named ADOQueryxsdzb, and its cell
    // holds their number, here 2.
    QCOMPARE(nested[0].last(), QStringLiteral("ADOQueryxsdzb"));
    QCOMPARE(nested[1].last(), QString::number(invoiceLines().size()));
    // Columns are looked up by name, because select * leaves their order to the table.
    QCOMPARE(nested[1][nested[0].indexOf(QStringLiteral("khname"))], customer.khname);
    // The insert above did not name ischeck, so this is the value that a new invoice gets by
    // itself.
    QCOMPARE(nested[1][nested[0].indexOf(QStringLiteral("ischeck"))], QStringLiteral("False"));
}

void tst_End2End::addUserAndDelUserShowOnServerOutput()
{
    const QStringList texts{QStringLiteral("E2E-PC"), QStringLiteral("192.0.2.7"), kOperator, QStringLiteral("10:11:12")};
    // The client is expected to print the result and then each of the four arguments as it was
    // passed, one per line.
    const QByteArray expectedOut =
        QStringLiteral("result: true\narg1: %1\narg2: %2\narg3: %3\narg4: %4\n").arg(texts[0], texts[1], texts[2], texts[3]).toUtf8();
    const QByteArray joined = texts.join(u' ').toUtf8();

    const Run added = cli(QStringList{QStringLiteral("call"), QStringLiteral("AddUser")} + texts);
    QVERIFY2(added.finished && added.exitCode == 0, added.describe().constData());
    QCOMPARE(added.out, expectedOut);
    // The line break is part of the search, so the text has to end the line with nothing after it.
    QVERIFY2(serverPrinted("连接: " + joined + '\n'), m_serverOut.constData());
    // The connection line has been seen by now, and the matching disconnection must not come
    // before DelUser is called.
    QVERIFY2(!m_serverOut.contains("断开: " + joined), m_serverOut.constData());

    // Any letter case names the method.
    const Run removed = cli(QStringList{QStringLiteral("call"), QStringLiteral("deluser")} + texts);
    QVERIFY2(removed.finished && removed.exitCode == 0, removed.describe().constData());
    QCOMPARE(removed.out, expectedOut);
    QVERIFY2(serverPrinted("断开: " + joined + '\n'), m_serverOut.constData());
    // Both texts were found above, so neither position is -1 and the comparison really shows their
    // order.
    QVERIFY(m_serverOut.indexOf("连接: " + joined) < m_serverOut.indexOf("断开: " + joined));
}

void tst_End2End::failuresExitNonZeroWithMessage_data()
{
    QTest::addColumn<QStringList>("request");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("deadPort");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");

    const QString hz = QStringLiteral("DataSetProviderhz");
    // Differs from the real password in the last digit only, 43 instead of 42.
    QTest::newRow("wrong password") << QStringList{QStringLiteral("fetch"), QStringLiteral("DataSetProviderkh")}
                                    << QStringLiteral("e2e 口令'43") << false << 1 << QStringLiteral("口令不正确");
    QTest::newRow("password hashes") << QStringList{QStringLiteral("fetch"), hz, QStringLiteral("select password1 from user1")}
                                     << kPassword << false << 1 << QStringLiteral("不允许的语句：读取 user1.password1");
    QTest::newRow("pragma") << QStringList{QStringLiteral("fetch"), hz, QStringLiteral("PRAGMA table_info(kh)")} << kPassword
                            << false << 1 << QStringLiteral("不允许的语句：PRAGMA");
    QTest::newRow("drop table") << QStringList{QStringLiteral("execute"), hz, QStringLiteral("drop table kh")} << kPassword
                                << false << 1 << QStringLiteral("不允许的语句：DROP");
    QTest::newRow("write operators") << QStringList{QStringLiteral("execute"), hz, QStringLiteral("delete from user1")}
                                     << kPassword << false << 1 << QStringLiteral("不允许的语句：从 user1 删除记录");
    // If the first statement ran before the refusal, E2E-K1 would be gone, and the last test would
    // notice because it looks for that customer.
    QTest::newRow("two statements")
        << QStringList{QStringLiteral("execute"), hz, QStringLiteral("delete from kh where khid='E2E-K1'; select 1")}
        << kPassword << false << 1 << QStringLiteral("一次只能执行一条语句");
    // Copies a khid that is already in the table, so the key collides whatever the demo data
    // contains.
    QTest::newRow("duplicate key")
        << QStringList{QStringLiteral("execute"), hz, QStringLiteral("insert into kh (khid) select khid from kh limit 1")}
        << kPassword << false << 1 << QStringLiteral("数据重复：已有相同编码的记录，不能重复保存");
    QTest::newRow("missing key")
        << QStringList{QStringLiteral("execute"), hz, QStringLiteral("insert into kh (khname) values ('无编码')")}
        << kPassword << false << 1 << QStringLiteral("缺少必填的数据（如编码），记录未保存");
    QTest::newRow("unknown provider") << QStringList{QStringLiteral("fetch"), QStringLiteral("DataSetProviderNope")}
                                      << kPassword << false << 1
                                      << QStringLiteral("没有名为 DataSetProviderNope 的数据提供者");
    // The statement has the marker :id but the parameter is called khid, and the message has to
    // name the one that found no place.
    QTest::newRow("a parameter without its marker")
        << QStringList{QStringLiteral("fetch"), QStringLiteral("DataSetProviderkh"), QStringLiteral("select * from kh where khid = :id"),
                       QStringLiteral("--param"), QStringLiteral("khid=K01")}
        << kPassword << false << 1 << QStringLiteral("命令文本中没有参数标记 :khid");
    // The message stops at the colon because the port is known only at run time; the test then
    // looks for the port separately.
    QTest::newRow("nothing listens") << QStringList{QStringLiteral("fetch"), QStringLiteral("DataSetProviderkh")}
                                     << kPassword << true << 1 << QStringLiteral("无法连接到服务器 127.0.0.1:");
    // The one row with exit code 2: the command line itself is refused, while the other rows
    // expect 1.
    QTest::newRow("password on the command line")
        << QStringList{QStringLiteral("--password"), QStringLiteral("x"), QStringLiteral("call"), QStringLiteral("GetSysTime")}
        << kPassword << false << 2 << QStringLiteral("口令不能写在命令行上");
}

void tst_End2End::failuresExitNonZeroWithMessage()
{
    QFETCH(QStringList, request);
    QFETCH(QString, password);
    QFETCH(bool, deadPort);
    QFETCH(int, exitCode);
    QFETCH(QString, message);

    const quint16 port = deadPort ? freePort() : m_port;
    // A failed freePort() gives 0, which cli would read as the running server, so the dead-port
    // row would test the wrong thing.
    QVERIFY(port != 0);
    const Run run = cli(request, password, port);
    QVERIFY2(run.finished, run.describe().constData());
    QVERIFY2(run.exitCode == exitCode, run.describe().constData());
    // An error must leave standard output empty, so a script that reads it cannot take a message
    // for data.
    QVERIFY2(run.out.isEmpty(), run.describe().constData());
    QVERIFY2(run.stdErr().contains(message), run.describe().constData());
    if (deadPort)
        QVERIFY2(run.stdErr().contains(QString::number(port)), run.describe().constData());
    QVERIFY2(!run.stdErr().contains(kPassword), "the password is never printed");
    // A refused request must not take the server down with it.
    QCOMPARE(m_server->state(), QProcess::Running);
}

void tst_End2End::sigtermStopsCleanlyAndKeepsData()
{
    // Written immediately before the stop request.
    const Run last = cli(QStringList{QStringLiteral("execute"), QStringLiteral("DataSetProviderkh"),
                                     QStringLiteral("insert into kh (khid, khname) values (:id, :name)")}
                         + paramArgs({{QStringLiteral("id"), QStringLiteral("E2E-K9")},
                                      {QStringLiteral("name"), QStringLiteral("最后一位客户")}}));
    QVERIFY2(last.finished && last.exitCode == 0, last.describe().constData());

    // Both queries are sorted, so the output before and after the restart can be compared byte by
    // byte.
    const QStringList allCustomers{QStringLiteral("DataSetProviderkh"), QStringLiteral("select * from kh order by khid")};
    const QStringList invoice = QStringList{QStringLiteral("DataSetProviderxsdview"),
                                            QStringLiteral("select * from xsdview where xsdid=:xsdid order by chid")}
                                + paramArgs({{QStringLiteral("xsdid"), kInvoice}});
    QByteArray customersBefore;
    QByteArray invoiceBefore;
    fetchRecords(allCustomers, &customersBefore);
    fetchRecords(invoice, &invoiceBefore);
    QVERIFY(!QTest::currentTestFailed());

    m_server->terminate(); // SIGTERM
    QVERIFY2(m_server->waitForFinished(kWaitMs), "Brontide ends on SIGTERM");
    // A process ended by a signal it does not handle is reported as CrashExit. NormalExit with
    // code 0 shows that the server caught the signal and shut itself down.
    QCOMPARE(m_server->exitStatus(), QProcess::NormalExit);
    QVERIFY2(m_server->exitCode() == 0, m_server->readAllStandardError().constData());

    // Replaces the ended process with a new one on the same file, probably on another port; cli
    // picks up the new m_port.
    const QString failure = startServer();
    QVERIFY2(failure.isEmpty(), qPrintable(failure));

    QByteArray customersAfter;
    QByteArray invoiceAfter;
    const QList<QStringList> after = fetchRecords(allCustomers, &customersAfter);
    fetchRecords(invoice, &invoiceAfter);
    QVERIFY(!QTest::currentTestFailed());
    QCOMPARE(customersAfter, customersBefore);
    QCOMPARE(invoiceAfter, invoiceBefore);

    // Everything written through quenby-cli is in the file, and nothing refused took effect.
    QStringList ids;
    // Record 0 is the header. khid has to be the first column of kh for this to collect the
    // customer numbers.
    for (qsizetype r = 1; r < after.size(); ++r)
        ids << after[r][0];
    for (const Customer &c : newCustomers())
        QVERIFY2(ids.contains(c.khid), qPrintable(c.khid));
    QVERIFY(ids.contains(QStringLiteral("E2E-K9")));
    // One header, three customers from newCustomers() and E2E-K9 make 5 records, so more than 5
    // means that at least one demo customer is left.
    QVERIFY2(after.size() > 1 + newCustomers().size() + 1, "the demo customers are still there");
    const std::optional<QList<QStringList>> lines = parseCsv(invoiceAfter);
    QVERIFY(lines);
    QCOMPARE(lines->size(), 1 + invoiceLines().size());

    // The restarted server has to stop just as cleanly. cleanupTestCase then finds nothing left to
    // kill.
    m_server->terminate();
    QVERIFY(m_server->waitForFinished(kWaitMs));
    QCOMPARE(m_server->exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_server->exitCode(), 0);
}

// Creates a QCoreApplication, so the test needs no display but still has the event loop that qWait
// uses.
QTEST_GUILESS_MAIN(tst_End2End)
#include "tst_end2end.moc"
