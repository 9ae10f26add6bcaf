/*
 * Holds file names and a message in static storage, where a signal handler can use them without
 * allocating. arm() and disarm() change that state with the signals blocked, and g_fileCount tells
 * the handler how many names count. The constructor must have run for armed files to be removed.
 */
#include "InterruptCleanup.h"

#include <QFile>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <unistd.h>

namespace {
// Files beyond the eighth are skipped by arm() and stay on disk.
constexpr int kMaxFiles = 8;
constexpr size_t kMaxPath = 4096;
constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

char g_files[kMaxFiles][kMaxPath];
char g_message[2 * kMaxPath];
volatile sig_atomic_t g_fileCount = 0;

// Calls nothing but async-signal-safe functions. The signal is blocked while its handler runs, so
// the one raised at the end stays pending and ends the process when the handler returns.
void onSignal(int signal)
{
    const int count = g_fileCount;
    for (int i = 0; i < count; ++i)
        ::unlink(g_files[i]);
    if (count > 0) {
        [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, g_message, std::strlen(g_message));
    }
    // Ends as the signal would have: the caller sees which one stopped us.
    std::signal(signal, SIG_DFL);
    ::raise(signal);
}

// Signals held off while the buffers change, so the handler never reads half a name.
class Blocked {
public:
    Blocked()
    {
        sigset_t set;
        sigemptyset(&set);
        for (int signal : kSignals)
            sigaddset(&set, signal);
        ::sigprocmask(SIG_BLOCK, &set, &m_saved);
    }
    // Restores the earlier mask instead of unblocking outright; a signal that arrived meanwhile is
    // delivered now.
    ~Blocked() { ::sigprocmask(SIG_SETMASK, &m_saved, nullptr); }

private:
    sigset_t m_saved;
};

void copyInto(char *buffer, size_t size, const QByteArray &text)
{
    // Cuts text to size - 1 bytes to leave room for the terminator, so size must be at least 1.
    const size_t length = std::min(size - 1, size_t(text.size()));
    std::memcpy(buffer, text.constData(), length);
    buffer[length] = '\0';
}
} // namespace

InterruptCleanup::InterruptCleanup()
{
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // Keeps a second signal of the three from interrupting the handler half-way.
    for (int signal : kSignals)
        sigaddset(&action.sa_mask, signal);
    for (int signal : kSignals)
        ::sigaction(signal, &action, nullptr);
}

InterruptCleanup::~InterruptCleanup()
{
    disarm();
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    for (int signal : kSignals)
        ::sigaction(signal, &action, nullptr);
}

void InterruptCleanup::arm(const QStringList &files, const QString &message)
{
    const Blocked blocked;
    int count = 0;
    for (const QString &file : files) {
        const QByteArray name = QFile::encodeName(file);
        if (count == kMaxFiles || size_t(name.size()) >= kMaxPath)
            continue; // a name too long for the buffer stays, rather than a wrong one going
        copyInto(g_files[count++], kMaxPath, name);
    }
    copyInto(g_message, sizeof g_message, (message + u'\n').toUtf8());
    g_fileCount = count;
}

void InterruptCleanup::disarm()
{
    const Blocked blocked;
    g_fileCount = 0;
}
