#pragma once
// A Brontide process for tests that read what the program itself prints: started with
// --port 0 on 127.0.0.1, headless; its port is read from the line it prints once it
// serves, and everything it writes to standard output and standard error is kept.
// Killed when the object goes, if it still runs.
#include <QDeadlineTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

class BrontideProcess {
public:
    static constexpr int kWaitMs = 30000;

    explicit BrontideProcess(const QString &program) : m_program(program)
    {
        m_process.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
    }
    ~BrontideProcess()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(kWaitMs);
        }
    }

    QProcessEnvironment environment() const { return m_process.processEnvironment(); }
    void setEnvironment(const QProcessEnvironment &environment) { m_process.setProcessEnvironment(environment); }

    // Starts and waits until it serves (true) or ends (false).
    bool start(const QStringList &arguments)
    {
        m_process.start(m_program, arguments);
        if (!m_process.waitForStarted(kWaitMs))
            return false;
        static const QRegularExpression serving(QStringLiteral("端口 (\\d+) 上提供服务"));
        return waitFor([&] {
            const QRegularExpressionMatch match = serving.match(out());
            if (match.hasMatch())
                m_port = quint16(match.captured(1).toUInt());
            return match.hasMatch() || m_process.state() == QProcess::NotRunning;
        }) && m_port != 0;
    }

    // Runs to its end (a one-shot command or a refusal); false when it did not end.
    bool runToEnd(const QStringList &arguments)
    {
        m_process.start(m_program, arguments);
        m_process.closeWriteChannel();
        const bool ended = m_process.waitForFinished(kWaitMs);
        collect();
        return ended;
    }

    // Asks it to stop (SIGTERM) and waits.
    bool stop()
    {
        m_process.terminate();
        const bool ended = m_process.waitForFinished(kWaitMs);
        collect();
        return ended;
    }

    // Waits until `done` holds, reading output meanwhile.
    template <typename Done>
    bool waitFor(Done done, int timeoutMs = kWaitMs)
    {
        const QDeadlineTimer deadline(timeoutMs);
        while (true) {
            collect();
            if (done())
                return true;
            if (deadline.hasExpired())
                return false;
            if (m_process.state() == QProcess::Running)
                m_process.waitForReadyRead(50);
            else
                QTest::qWait(20);
        }
    }

    quint16 port() const { return m_port; }
    int exitCode() const { return m_process.exitCode(); }
    qint64 processId() const { return m_process.processId(); }
    bool running() const { return m_process.state() == QProcess::Running; }
    QString out() const { return QString::fromUtf8(m_out); }
    QString err() const { return QString::fromUtf8(m_err); }
    QByteArray describe() const { return ("exit " + QByteArray::number(exitCode()) + "\nstdout: " + m_out + "\nstderr: " + m_err); }

private:
    void collect()
    {
        m_out += m_process.readAllStandardOutput();
        m_err += m_process.readAllStandardError();
    }

    QString m_program;
    QProcess m_process;
    QByteArray m_out;
    QByteArray m_err;
    quint16 m_port = 0;
};
