/*
 * Runs pdftotext and turns its output into text or into words with positions. The constructor does
 * all the reading: it scans the page and word elements in document order and fills the word list,
 * the page sizes and the page count, or sets the error and leaves them empty. The searches
 * afterwards work on that list alone and keep its order, except lineOf, which sorts by the left
 * edge.
 */
#include "PdfWords.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include <algorithm>

namespace {
QString unescaped(QString text)
{
    text.replace(QLatin1String("&lt;"), QLatin1String("<"));
    text.replace(QLatin1String("&gt;"), QLatin1String(">"));
    text.replace(QLatin1String("&quot;"), QLatin1String("\""));
    text.replace(QLatin1String("&#39;"), QLatin1String("'"));
    // The ampersand comes last: "&amp;lt;" stands for the text "&lt;", and decoding it first would
    // turn that into "<".
    text.replace(QLatin1String("&amp;"), QLatin1String("&"));
    return text;
}
} // namespace

QString pdfPlainText(const QString &path)
{
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    if (tool.isEmpty())
        return QStringLiteral("<pdftotext missing: scripts/install-deps.sh installs poppler-utils>");
    QProcess process;
    // The closing "-" makes pdftotext write to standard output instead of a file beside the PDF.
    process.start(tool, {QStringLiteral("-enc"), QStringLiteral("UTF-8"), path, QStringLiteral("-")});
    process.waitForFinished(60000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

PdfWords::PdfWords(const QString &path)
{
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    if (tool.isEmpty()) {
        m_error = QStringLiteral("pdftotext missing: scripts/install-deps.sh installs poppler-utils");
        return;
    }
    QProcess process;
    process.start(tool, {QStringLiteral("-bbox"), QStringLiteral("-enc"), QStringLiteral("UTF-8"), path,
                         QStringLiteral("-")});
    if (!process.waitForFinished(120000) || process.exitCode() != 0) {
        m_error = QStringLiteral("pdftotext failed: ") + QString::fromUtf8(process.readAllStandardError());
        return;
    }
    const QString html = QString::fromUtf8(process.readAllStandardOutput());
    // One pattern with two branches, so pages and words come out in the order they stand in.
    // Groups 1 and 2 belong to a page, 3 to 7 to a word; the groups of the branch not taken are
    // empty.
    static const QRegularExpression element(
        QStringLiteral("<page width=\"([0-9.]+)\" height=\"([0-9.]+)\">|"
                       "<word xMin=\"([-0-9.]+)\" yMin=\"([-0-9.]+)\" xMax=\"([-0-9.]+)\" yMax=\"([-0-9.]+)\">([^<]*)</word>"));
    // Starts before the first page: each page element raises it, so the words that follow get a
    // number from 0 that also indexes m_sizes, and the count at the end is one more.
    int page = -1;
    for (auto it = element.globalMatch(html); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        if (m.captured(0).startsWith(QLatin1String("<page"))) {
            ++page;
            m_sizes.append(QSizeF(m.captured(1).toDouble(), m.captured(2).toDouble()));
            continue;
        }
        PdfWord word;
        word.text = unescaped(m.captured(7));
        word.box = QRectF(QPointF(m.captured(3).toDouble(), m.captured(4).toDouble()),
                          QPointF(m.captured(5).toDouble(), m.captured(6).toDouble()));
        word.page = page;
        m_words.append(word);
    }
    m_pages = page + 1;
}

QList<PdfWord> PdfWords::onPage(int page) const
{
    QList<PdfWord> found;
    for (const PdfWord &w : m_words)
        if (w.page == page)
            found.append(w);
    return found;
}

QList<PdfWord> PdfWords::find(const QString &text) const
{
    QList<PdfWord> found;
    for (const PdfWord &w : m_words)
        if (w.text == text)
            found.append(w);
    return found;
}

QList<PdfWord> PdfWords::containing(const QString &text) const
{
    QList<PdfWord> found;
    for (const PdfWord &w : m_words)
        if (w.text.contains(text))
            found.append(w);
    return found;
}

QString PdfWords::text() const
{
    QStringList all;
    for (const PdfWord &w : m_words)
        all.append(w.text);
    return all.join(u' ');
}

QString PdfWords::lineOf(const PdfWord &word) const
{
    QList<PdfWord> line;
    for (const PdfWord &w : m_words) {
        // The test uses the middle, not the edges, so words of differing height still share a
        // line. For a word from y 20 to 30, one with its middle at 24 belongs and one at 31 does
        // not. The word itself always passes.
        const qreal middle = w.box.center().y();
        if (w.page == word.page && middle >= word.box.top() && middle <= word.box.bottom())
            line.append(w);
    }
    std::sort(line.begin(), line.end(), [](const PdfWord &a, const PdfWord &b) { return a.box.left() < b.box.left(); });
    QStringList texts;
    for (const PdfWord &w : line)
        texts.append(w.text);
    return texts.join(u' ');
}

QString PdfWords::lineOf(const QString &text) const
{
    const QList<PdfWord> found = find(text);
    return found.isEmpty() ? QString() : lineOf(found.first());
}

bool PdfWords::overlap(const QRectF &a, const QRectF &b)
{
    // Half a point: lines set one under the other may touch where the reader rounds.
    const QRectF common = a.intersected(b);
    // Both sides must exceed the limit: a shared strip 40 wide and 0.3 high is no overlap. Boxes
    // that do not meet give an empty rectangle and so false.
    return common.width() > 0.5 && common.height() > 0.5;
}
