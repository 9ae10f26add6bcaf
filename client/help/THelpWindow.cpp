/*
 * Shows the manual in a single reusable window. showChapter creates the window or moves it under
 * the right parent, then openChapter loads the page and marks it in the contents list. Clicks in
 * either list lead back to openChapter through the chapter id stored in each item. A search reads
 * every chapter's text, lists the matches and moves the browser to a hit; m_chapter, kept up to
 * date by openChapter and by links followed in the browser, decides whether the page has to
 * change.
 */
#include "THelpWindow.h"

#include "CommandGuard.h"
#include "HelpChapters.h"

#include <QApplication>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QSplitter>
#include <QTextBrowser>
#include <QTextDocument>
#include <QVBoxLayout>

#include <algorithm>

namespace {
// The window may be destroyed along with its parent; the QPointer then turns null and the next
// showChapter builds a new one.
QPointer<THelpWindow> theWindow;

QString chapterText(const QString &id)
{
    // Reads by resource path without registering the manual; search has already called
    // HelpChapters::all(), which does that.
    QFile file(QStringLiteral(":/manual/%1.html").arg(id));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    // Converting to plain text keeps tags and attributes from being counted as hits. A page that
    // cannot be opened yields an empty text, which matches no word.
    QTextDocument document;
    document.setHtml(QString::fromUtf8(file.readAll()));
    return document.toPlainText();
}
} // namespace

THelpWindow *THelpWindow::instance()
{
    return theWindow;
}

THelpWindow *THelpWindow::showChapter(const QString &id, QWidget *near)
{
    // A modal dialog blocks input to windows that are not its descendants, so an open dialog takes
    // precedence over near's window as the parent.
    QWidget *above = QApplication::activeModalWidget();
    if (!above && near)
        above = near->window();
    if (!theWindow) {
        theWindow = new THelpWindow(above);
    } else if (theWindow->parentWidget() != above) {
        // setParent with window flags hides the window and may reset its position, so the geometry
        // is carried over and show() below brings it back.
        const QRect where = theWindow->geometry();
        theWindow->setParent(above, Qt::Window);
        theWindow->setGeometry(where);
    }
    theWindow->openChapter(id);
    theWindow->show();
    theWindow->raise();
    theWindow->activateWindow();
    return theWindow;
}

THelpWindow::THelpWindow(QWidget *parent)
    : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("HelpWindow"));
    setWindowTitle(QStringLiteral("帮助 - 操作手册"));
    // Closing only hides the window, so the chapter and the search results are still there when it
    // is next shown.
    setAttribute(Qt::WA_DeleteOnClose, false);
    resize(820, 600);

    Contents = new QListWidget(this);
    Contents->setObjectName(QStringLiteral("Contents"));
    Contents->setAccessibleName(QStringLiteral("目录"));
    for (const HelpChapters::Chapter &chapter : HelpChapters::all()) {
        auto *item = new QListWidgetItem(chapter.title, Contents);
        item->setData(Qt::UserRole, chapter.id);
    }
    SearchEdit = new QLineEdit(this);
    SearchEdit->setObjectName(QStringLiteral("SearchEdit"));
    SearchEdit->setPlaceholderText(QStringLiteral("输入要查找的词，按回车"));
    auto *searchLabel = new QLabel(QStringLiteral("查找："), this);
    searchLabel->setBuddy(SearchEdit);
    SearchHits = new QListWidget(this);
    SearchHits->setObjectName(QStringLiteral("SearchHits"));
    SearchHits->setAccessibleName(QStringLiteral("查找结果"));
    auto *contentsLabel = new QLabel(QStringLiteral("目录："), this);
    contentsLabel->setBuddy(Contents);

    Browser = new QTextBrowser(this);
    Browser->setObjectName(QStringLiteral("Browser"));
    Browser->setAccessibleName(QStringLiteral("手册内容"));
    Browser->setOpenExternalLinks(false);

    auto *side = new QWidget(this);
    auto *sideLayout = new QVBoxLayout(side);
    sideLayout->setContentsMargins(0, 0, 0, 0);
    sideLayout->addWidget(contentsLabel);
    sideLayout->addWidget(Contents, 3);
    auto *searchRow = new QHBoxLayout;
    searchRow->addWidget(searchLabel);
    searchRow->addWidget(SearchEdit, 1);
    sideLayout->addLayout(searchRow);
    sideLayout->addWidget(SearchHits, 2);

    auto *splitter = new QSplitter(this);
    splitter->addWidget(side);
    splitter->addWidget(Browser);
    // Index 1 is the browser: it takes the extra width when the window grows, while the side panel
    // keeps its own.
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({220, 600});
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(splitter);

    auto openItem = [this](QListWidgetItem *item) {
        if (item)
            openChapter(item->data(Qt::UserRole).toString());
    };
    // itemClicked serves the mouse and itemActivated the keyboard; where one action raises both,
    // the chapter is simply opened again.
    connectCommand(Contents, &QListWidget::itemClicked, this, openItem);
    connectCommand(Contents, &QListWidget::itemActivated, this, openItem);
    connectCommand(SearchHits, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) {
        if (!item)
            return;
        openChapter(item->data(Qt::UserRole).toString());
        Browser->find(SearchEdit->text().split(u' ', Qt::SkipEmptyParts).value(0));
    });
    connectCommand(SearchEdit, &QLineEdit::returnPressed, this, &THelpWindow::SearchEditReturnPressed);
    // Follows links inside the manual as well: a move to "qrc:/manual/print.html" sets m_chapter
    // to "print", the five characters of ".html" being cut off.
    connectCommand(Browser, &QTextBrowser::sourceChanged, this, [this](const QUrl &url) {
        const QString file = url.fileName();
        m_chapter = file.endsWith(QLatin1String(".html")) ? file.chopped(5) : file;
    });
}

void THelpWindow::openChapter(const QString &id)
{
    bool known = false;
    for (const HelpChapters::Chapter &chapter : HelpChapters::all())
        known |= chapter.id == id;
    const QString chapter = known ? id : HelpChapters::Contents;
    Browser->setSource(QUrl(HelpChapters::pageOf(chapter)));
    m_chapter = chapter;
    // Selecting a row raises neither itemClicked nor itemActivated, so this does not lead back
    // into openChapter.
    for (int row = 0; row < Contents->count(); ++row)
        if (Contents->item(row)->data(Qt::UserRole).toString() == chapter)
            Contents->setCurrentRow(row);
}

QStringList THelpWindow::search(const QString &text)
{
    SearchHits->clear();
    const QStringList words = text.split(u' ', Qt::SkipEmptyParts);
    if (words.isEmpty())
        return {};
    struct Hit {
        QString id;
        QString title;
        qsizetype count;
    };
    QList<Hit> hits;
    for (const HelpChapters::Chapter &chapter : HelpChapters::all()) {
        const QString body = chapterText(chapter.id);
        qsizetype count = 0;
        bool every = true;
        // Every word must occur, and the counts are added up: for two words, 3 and 2 hits give 5,
        // while 4 and 0 drop the chapter. Matching is by substring and ignores case.
        for (const QString &word : words) {
            const qsizetype n = body.count(word, Qt::CaseInsensitive);
            every &= n > 0;
            count += n;
        }
        if (every)
            hits.append({chapter.id, chapter.title, count});
    }
    // The stable sort leaves ties in reading order: counts 5, 7, 5 list the second chapter, then
    // the first, then the third.
    std::stable_sort(hits.begin(), hits.end(), [](const Hit &a, const Hit &b) { return a.count > b.count; });
    QStringList ids;
    for (const Hit &hit : hits) {
        auto *item = new QListWidgetItem(QStringLiteral("%1（%2 处）").arg(hit.title).arg(hit.count), SearchHits);
        item->setData(Qt::UserRole, hit.id);
        ids.append(hit.id);
    }
    if (hits.isEmpty())
        new QListWidgetItem(QStringLiteral("没有找到“%1”").arg(text), SearchHits);
    return ids;
}

void THelpWindow::SearchEditReturnPressed()
{
    const QString text = SearchEdit->text().trimmed();
    const QStringList ids = search(text);
    // With blank text or no match the page on show stays as it is.
    if (ids.isEmpty())
        return;
    // In the chapter on show the next hit is marked; otherwise the best chapter opens.
    const QString first = text.split(u' ', Qt::SkipEmptyParts).value(0);
    if (!ids.contains(m_chapter))
        openChapter(ids.first());
    // find searches forward from the cursor, so repeated Enter steps through the hits; after the
    // last one it starts again from the top. Only the first word is marked, though all of them
    // chose the chapter.
    if (!Browser->find(first)) {
        Browser->moveCursor(QTextCursor::Start);
        Browser->find(first);
    }
}
