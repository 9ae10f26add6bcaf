#pragma once
// The help window "帮助": the operator manual with its contents on the left (a click
// opens a chapter), a search box (Enter lists the chapters that hold the words, each
// with its number of hits, and finds the next hit in the chapter on show), and the
// chapter itself. One window for the whole run, created on first use; it is never
// blocked by a modal dialog, since it is shown above the dialog that is open.
#include <QWidget>

class QLineEdit;
class QListWidget;
class QTextBrowser;

class THelpWindow : public QWidget {
    Q_OBJECT
public:
    // Shows the one help window at the chapter (the contents when the id is unknown
    // or empty), above `near`'s window or the dialog being shown modally.
    static THelpWindow *showChapter(const QString &id, QWidget *near = nullptr);
    // The window once it exists, else nullptr.
    static THelpWindow *instance();

    QListWidget *Contents = nullptr;
    QLineEdit *SearchEdit = nullptr;
    QListWidget *SearchHits = nullptr;
    QTextBrowser *Browser = nullptr;

    // The chapter on show.
    QString chapter() const { return m_chapter; }
    void openChapter(const QString &id);
    // Lists the chapters holding every word of the text; returns their ids, the
    // chapter with the most hits first.
    QStringList search(const QString &text);

private:
    explicit THelpWindow(QWidget *parent);
    void SearchEditReturnPressed();

    QString m_chapter;
};
