#include "ConnectionRefuser.h"
#include "Answers.h"
#include "Frame.h"
#include "LogCategories.h"
#include "ServerTls.h"

#include <QSocketNotifier>
#include <QSslSocket>
#include <QThread>
#include <QTimer>

#include <unistd.h>

// One connection being turned away, on the refuser's thread: waits for the first
// byte, then answers in the client's language and waits for it to close (closing
// first would turn its late request into a reset that may overtake the answer).
class ConnectionRefuser::Refusal : public QObject {
public:
    Refusal(ConnectionRefuser &owner, const Pending &pending, QObject *parent)
        : QObject(parent), m_owner(owner), m_descriptor(pending.descriptor), m_message(pending.message)
    {
        m_firstByte = new QSocketNotifier(m_descriptor, QSocketNotifier::Read, this);
        QObject::connect(m_firstByte, &QSocketNotifier::activated, this, [this] { firstByteArrived(); });
        QTimer::singleShot(owner.m_deadlineMs, this, [this] { deadlinePassed(); });
    }

    ~Refusal() override
    {
        // The socket, a child, closes a descriptor it has taken over.
        if (m_descriptor >= 0)
            ::close(int(m_descriptor));
        m_owner.m_inProgress.fetch_sub(1);
    }

private:
    void firstByteArrived()
    {
        const FirstByte first = peekFirstByte(m_descriptor);
        if (first == FirstByte::NotYet)
            return;
        dropFirstByteWatch();
        switch (first) {
        case FirstByte::NotYet:
        case FirstByte::Closed:
            break;
        case FirstByte::Plain:
            refusePlainly();
            break;
        case FirstByte::Tls:
            if (answerEncrypted())
                return;
            break;
        }
        end();
    }

    // True while the handshake and the answer are under way.
    bool answerEncrypted()
    {
        m_socket = new QSslSocket(this);
        m_socket->setSslConfiguration(m_owner.m_tls);
        if (!m_socket->setSocketDescriptor(m_descriptor))
            return false; // the descriptor stays ours and is closed with us
        m_descriptor = -1;
        QObject::connect(m_socket, &QSslSocket::encrypted, this,
                         [this] { m_socket->write(encodeFrame(errorPayload(m_message))); });
        // What the client sends meanwhile (its first request) goes unanswered.
        QObject::connect(m_socket, &QSslSocket::readyRead, this, [this] { m_socket->readAll(); });
        QObject::connect(m_socket, &QSslSocket::disconnected, this, [this] { end(); });
        QObject::connect(m_socket, &QSslSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
            if (!m_socket->isEncrypted() && error != QAbstractSocket::RemoteHostClosedError)
                qCDebug(lcNet, "拒绝连接时 TLS 握手失败：%s", qUtf8Printable(m_socket->errorString()));
            end();
        });
        m_socket->startServerEncryption();
        return true;
    }

    void refusePlainly()
    {
        refuseConnection(m_descriptor, m_message);
        m_descriptor = -1;
    }

    void deadlinePassed()
    {
        // Silent from the start: what a plain server would have sent. Stuck in the
        // handshake or not closing after the answer: nothing more is owed.
        if (m_firstByte) {
            dropFirstByteWatch();
            refusePlainly();
        } else if (m_socket) {
            m_socket->abort();
        }
        end();
    }

    void dropFirstByteWatch()
    {
        if (!m_firstByte)
            return;
        m_firstByte->setEnabled(false);
        m_firstByte->deleteLater(); // we may be inside its signal
        m_firstByte = nullptr;
    }

    void end()
    {
        if (m_ended)
            return;
        m_ended = true;
        deleteLater();
    }

    ConnectionRefuser &m_owner;
    qintptr m_descriptor; // -1 once handed to the socket or closed
    QString m_message;
    QSocketNotifier *m_firstByte = nullptr;
    QSslSocket *m_socket = nullptr;
    bool m_ended = false;
};

ConnectionRefuser::ConnectionRefuser(const QSslConfiguration &tls, int deadlineMs)
    : m_tls(tls), m_deadlineMs(deadlineMs)
{
}

ConnectionRefuser::~ConnectionRefuser()
{
    QThread *thread = nullptr;
    {
        const std::lock_guard lock(m_mutex);
        thread = m_thread;
    }
    if (thread) {
        // The context and its refusals go with the thread's last deferred deletions.
        thread->quit();
        thread->wait();
        delete thread;
    }
    for (const Pending &pending : m_pending)
        ::close(int(pending.descriptor));
}

bool ConnectionRefuser::refuse(qintptr descriptor, const QString &message)
{
    if (m_inProgress.fetch_add(1) >= kMaxAtOnce) {
        m_inProgress.fetch_sub(1);
        refuseConnection(descriptor, message);
        return false;
    }
    QObject *context = nullptr;
    {
        const std::lock_guard lock(m_mutex);
        m_pending.push_back({descriptor, message});
        if (!m_thread) {
            m_thread = new QThread;
            m_thread->setObjectName(QStringLiteral("refuser"));
            m_context = new QObject;
            m_context->moveToThread(m_thread);
            QObject::connect(m_thread, &QThread::finished, m_context, &QObject::deleteLater);
            m_thread->start();
        }
        context = m_context;
    }
    QMetaObject::invokeMethod(context, [this] { takePending(); }, Qt::QueuedConnection);
    return true;
}

void ConnectionRefuser::takePending()
{
    std::deque<Pending> taken;
    {
        const std::lock_guard lock(m_mutex);
        taken.swap(m_pending);
    }
    for (const Pending &pending : taken)
        new Refusal(*this, pending, m_context);
}
