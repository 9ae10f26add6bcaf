#pragma once
// The chapters of the operator manual, in reading order, and which chapter belongs to
// which window (by the window's object name, as F1 finds it).
#include <QList>
#include <QString>

namespace HelpChapters {
struct Chapter {
    QString id;    // the file manual/<id>.html
    QString title;
};
const QList<Chapter> &all();
// The chapter's page in the program's resources.
QString pageOf(const QString &id);
// The chapter of a window; empty when the manual has none for it.
QString ofWindow(const QString &objectName);
inline const QString Contents = QStringLiteral("index");
} // namespace HelpChapters
