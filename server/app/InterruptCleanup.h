#pragma once
// Files a one-shot command removes when it is stopped half-way (Ctrl+C, SIGTERM,
// SIGHUP): the signal handler unlinks them, writes a message to standard error and
// ends the program as the signal would. The handler may touch nothing but what it
// was handed before the signal: the names live in fixed buffers. One per program at
// a time; the handlers go back to the default when it goes.
#include <QString>
#include <QStringList>

class InterruptCleanup {
public:
    InterruptCleanup();
    ~InterruptCleanup();
    InterruptCleanup(const InterruptCleanup &) = delete;
    InterruptCleanup &operator=(const InterruptCleanup &) = delete;

    // The files to remove and what to say then; replaces what was set before.
    void arm(const QStringList &files, const QString &message);
    // Nothing to remove any more: a signal now ends the program without a word.
    void disarm();
};
