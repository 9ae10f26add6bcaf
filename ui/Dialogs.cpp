#include "Dialogs.h"

#include <QCoreApplication>

namespace Dialogs {

// Installed recorders, innermost last; the innermost one records.
struct RecorderAccess {
    static QList<Recorder *> &installed()
    {
        static QList<Recorder *> stack;
        return stack;
    }
    static Recorder *current() { return installed().isEmpty() ? nullptr : installed().last(); }
    static void record(Kind kind, const QString &caption, const QString &text)
    {
        current()->m_shown.append(Shown{kind, caption, text});
    }
    static bool nextAnswer()
    {
        QList<bool> &answers = current()->m_answers;
        return answers.isEmpty() ? false : answers.takeFirst();
    }
};

Recorder::Recorder()
{
    RecorderAccess::installed().append(this);
}

Recorder::~Recorder()
{
    RecorderAccess::installed().removeOne(this);
}

namespace {

QMessageBox::StandardButton run(QMessageBox::Icon icon, const QString &caption, const QString &text,
                                QMessageBox::StandardButtons buttons, QWidget *parent)
{
    QMessageBox box(icon, caption, text, buttons, parent);
    box.setAccessibleName(caption);
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

QString applicationTitle()
{
    return QCoreApplication::applicationName();
}

} // namespace

void showMessage(const QString &text, QWidget *parent)
{
    const QString caption = applicationTitle();
    if (RecorderAccess::current())
        return RecorderAccess::record(Kind::Plain, caption, text);
    run(QMessageBox::NoIcon, caption, text, QMessageBox::Ok, parent);
}

void information(const QString &caption, const QString &text, QWidget *parent)
{
    if (RecorderAccess::current())
        return RecorderAccess::record(Kind::Information, caption, text);
    run(QMessageBox::Information, caption, text, QMessageBox::Ok, parent);
}

bool confirm(const QString &caption, const QString &text, QWidget *parent)
{
    if (RecorderAccess::current()) {
        RecorderAccess::record(Kind::Question, caption, text);
        return RecorderAccess::nextAnswer();
    }
    return run(QMessageBox::Information, caption, text, QMessageBox::Yes | QMessageBox::No, parent)
        == QMessageBox::Yes;
}

void error(const QString &text, QWidget *parent)
{
    const QString caption = QStringLiteral("Error");
    if (RecorderAccess::current())
        return RecorderAccess::record(Kind::Error, caption, text);
    run(QMessageBox::Critical, caption, text, QMessageBox::Ok, parent);
}

void reportError(const QString &text, QWidget *parent)
{
    const QString caption = applicationTitle();
    if (RecorderAccess::current())
        return RecorderAccess::record(Kind::ErrorReport, caption, text);
    run(QMessageBox::Critical, caption, text, QMessageBox::Ok, parent);
}

} // namespace Dialogs
