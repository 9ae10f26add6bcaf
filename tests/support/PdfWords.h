#pragma once
// What a PDF reader finds on the pages of a PDF file: every word (a run of text
// between blanks) with its box in points, page by page, as poppler's
// `pdftotext -bbox` reports it. Tests check printed layouts against it: what is
// printed whole, and what lies above, below or beside what.
#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>

// The text of a PDF file as `pdftotext` lays it out (UTF-8, pages in order); a line
// saying so when pdftotext is missing, so a comparison fails with the reason.
QString pdfPlainText(const QString &path);

struct PdfWord {
    QString text;
    QRectF box; // points, y growing downwards
    int page = 0; // from 0
};

class PdfWords {
public:
    // Reads the file; `error()` says why when it could not (pdftotext missing, a
    // file that is no PDF).
    explicit PdfWords(const QString &path);

    QString error() const { return m_error; }
    int pageCount() const { return m_pages; }
    // The size of a page in points.
    QSizeF pageSize(int page) const { return m_sizes.value(page); }
    const QList<PdfWord> &words() const { return m_words; }
    QList<PdfWord> onPage(int page) const;
    // Words equal to `text`, in reading order.
    QList<PdfWord> find(const QString &text) const;
    // Words that contain `text`.
    QList<PdfWord> containing(const QString &text) const;
    // Every word of the file joined by blanks (pages in order; within a page in the
    // reader's order, which need not follow the lines).
    QString text() const;
    // The line a word stands on: the words of its page whose middle lies within its
    // height, left to right, joined by blanks.
    QString lineOf(const PdfWord &word) const;
    // The line of the first word equal to `text`; empty when there is none.
    QString lineOf(const QString &text) const;

    // Whether two boxes share more than a sliver (half a point either way).
    static bool overlap(const QRectF &a, const QRectF &b);

private:
    QList<PdfWord> m_words;
    int m_pages = 0;
    QList<QSizeF> m_sizes;
    QString m_error;
};
