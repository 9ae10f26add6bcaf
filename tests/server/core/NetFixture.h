#pragma once
// Network test fixture: a real server (Listener + ConnectionRegistry) on 127.0.0.1,
// port 0, over a seeded database (an SQLite file in a temporary folder, or a database
// on the test program's PostgreSQL cluster), and a raw client that speaks the frames
// by hand. Every wait runs the event loop (the registry lives on
// this thread) and has a deadline.
#include "ConnectionRegistry.h"
#include "Database.h"
#include "Error.h"
#include "Frame.h"
#include "Listener.h"
#include "Operators.h"
#include "Protocol.h"
#include "TestBackends.h"

#include <QCborArray>
#include <QCborMap>
#include <QCborValue>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <memory>
#include <optional>

namespace net {

inline constexpr int kWaitMs = 10000;

// Runs the event loop until `done` holds or the time is up; the result of `done`.
inline bool waitUntil(const std::function<bool()> &done, int timeoutMs = kWaitMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QCoreApplication::sendPostedEvents();
    }
    return true;
}

inline QLatin1StringView k(const char *key) { return QLatin1StringView(key); }

// Operators seeded into every test database: name -> password.
inline const QList<std::pair<QString, QString>> &seedOperators()
{
    static const QList<std::pair<QString, QString>> list{{QStringLiteral("张三"), QStringLiteral("zs-口令1")},
                                                         {QStringLiteral("李四"), QStringLiteral("ls-pass")}};
    return list;
}

// The backend of the servers a test starts from now on ("sqlite" unless a test
// running over every backend says otherwise).
inline QString &currentBackend()
{
    static QString backend = QStringLiteral("sqlite");
    return backend;
}

// A database with the seeded operators, made once per test program and backend:
// hashing is slow on purpose, so each server starts from a copy.
inline const TestLocation &seededDatabase(const QString &backend)
{
    static std::map<QString, std::unique_ptr<TestLocation>> seeded;
    std::unique_ptr<TestLocation> &entry = seeded[backend];
    if (!entry) {
        entry = std::make_unique<TestLocation>(backend);
        auto db = entry->open();
        for (const auto &[name, password] : seedOperators())
            operators::addOrReset(*db, name, password);
    }
    return *entry;
}
inline QString seededDatabase()
{
    return seededDatabase(QStringLiteral("sqlite")).location();
}

class TestServer {
public:
    explicit TestServer(std::function<void(ServerOptions &)> adjust = {})
    {
        location = TestLocation::copyOf(seededDatabase(currentBackend()));
        options.databasePath = location->location();
        options.port = 0;
        options.listenAddress = QHostAddress::LocalHost;
        options.loginFailureDelayMs = 30;
        options.headless = true;
        if (adjust)
            adjust(options);
        listener = std::make_unique<Listener>(options, &registry);
        listener->listen();
    }
    ~TestServer() { listener.reset(); }

    quint16 port() const { return listener->port(); }
    std::unique_ptr<Database> openDatabase() const { return Database::open(options.databasePath); }

    QTemporaryDir dir; // a folder of the server's own, whatever the backend
    std::unique_ptr<TestLocation> location;
    ServerOptions options;
    ConnectionRegistry registry;
    std::unique_ptr<Listener> listener;
};

class RawClient {
public:
    explicit RawClient(quint16 port, quint32 maxAnswerBytes = 256u << 20) : m_reader(maxAnswerBytes)
    {
        m_socket.connectToHost(QHostAddress::LocalHost, port);
        m_connected = waitUntil([this] { return m_socket.state() == QAbstractSocket::ConnectedState; });
    }

    bool connected() const { return m_connected; }
    QTcpSocket &socket() { return m_socket; }

    void sendRaw(const QByteArray &bytes)
    {
        m_socket.write(bytes);
        m_socket.flush();
    }
    void sendPayload(const QByteArray &payload) { sendRaw(encodeFrame(payload)); }
    void send(const QCborMap &request) { sendPayload(request.toCborValue().toCbor()); }

    // The next answer frame as a map; nothing when none arrives in time or the
    // connection closes first.
    std::optional<QCborMap> next(int timeoutMs = kWaitMs)
    {
        std::optional<QByteArray> payload;
        waitUntil([&] {
            m_reader.append(m_socket.readAll());
            payload = m_reader.next();
            return payload.has_value() || m_socket.state() == QAbstractSocket::UnconnectedState;
        }, timeoutMs);
        if (!payload) {
            m_reader.append(m_socket.readAll());
            payload = m_reader.next();
        }
        if (!payload)
            return std::nullopt;
        return QCborValue::fromCbor(*payload).toMap();
    }

    // Sends and returns the (first) answer; an empty map when none came.
    QCborMap request(const QCborMap &request, int timeoutMs = kWaitMs)
    {
        send(request);
        return next(timeoutMs).value_or(QCborMap());
    }

    QCborMap hello(const QString &progId = proto::kProgId, const QString &classId = proto::kClassId,
                   int version = proto::kVersion)
    {
        return request(QCborMap{{k("op"), proto::op::Hello},
                                {k("version"), version},
                                {k("progId"), progId},
                                {k("classId"), classId}});
    }

    QCborMap call(const QString &method, const QCborArray &args)
    {
        return request(QCborMap{{k("op"), proto::op::Call}, {k("method"), method}, {k("args"), args}});
    }

    QCborMap login(const QString &name, const QString &password)
    {
        return call(QStringLiteral("Login"), QCborArray{name, password});
    }

    // hello + Login with the first seeded operator; true when both succeeded.
    bool open(int operatorIndex = 0)
    {
        const auto &[name, password] = seedOperators().at(operatorIndex);
        return hello().value(k("ok")).toBool() && login(name, password).value(k("ok")).toBool();
    }

    // All rows of a fetch, following continuation frames; nothing on an error answer.
    std::optional<QList<QCborArray>> fetchRows(const QString &provider, const QString &commandText,
                                               QString *error = nullptr)
    {
        send(QCborMap{{k("op"), proto::op::GetRecords}, {k("provider"), provider}, {k("commandText"), commandText}});
        QList<QCborArray> rows;
        for (;;) {
            const std::optional<QCborMap> answer = next();
            if (!answer)
                return std::nullopt;
            if (answer->contains(k("ok")) && !answer->value(k("ok")).toBool()) {
                if (error)
                    *error = answer->value(k("error")).toString();
                return std::nullopt;
            }
            for (const QCborValue &row : answer->value(k("rows")).toArray())
                rows.append(row.toArray());
            if (!answer->value(k("more")).toBool())
                return rows;
        }
    }

    bool waitClosed(int timeoutMs = kWaitMs)
    {
        return waitUntil([this] {
            m_socket.readAll();
            return m_socket.state() == QAbstractSocket::UnconnectedState;
        }, timeoutMs);
    }

private:
    QTcpSocket m_socket;
    FrameReader m_reader;
    bool m_connected = false;
};

inline bool isOk(const QCborMap &answer) { return answer.value(k("ok")).toBool(); }
inline QString errorOf(const QCborMap &answer) { return answer.value(k("error")).toString(); }

} // namespace net
