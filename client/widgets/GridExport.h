#pragma once
// Takes what a grid shows out of the program as a CSV file that spreadsheets open:
// UTF-8 with a byte-order mark (so the Chinese text is read as such), the column
// titles as the header row, one row per grid row with each cell's text as the grid
// holds it (numbers unformatted), RFC 4180 quoting and CRLF line ends.
#include <QByteArray>
#include <QString>
#include <functional>

class GridRows;
class QAbstractItemModel;
class QWidget;

namespace GridExport {
// One field, quoted when it holds a comma, a quote, CR or LF (quotes doubled).
QString csvField(const QString &text);
// The whole model as CSV, BOM included.
QByteArray csv(const QAbstractItemModel &model);
// Writes the rows as csv() does to `path`, a piece at a time as they are read (a grid
// fetched in packets: every row of its result, packet after packet); an existing file
// is replaced only when the whole export was written. Throws AppError with the reason
// otherwise.
void writeCsv(GridRows &rows, const QString &path);
void writeCsv(const QAbstractItemModel &model, const QString &path);

// Asks where to save (a save-file dialog); empty when the operator cancels. `.csv`
// is added when the chosen name has no suffix.
QString chooseCsvPath(QWidget *parent, const QString &suggestedName);

// Test hook: while one exists, chooseCsvPath shows no dialog and answers `path`
// (empty: as if cancelled), recording the suggested name.
class ScriptedSavePath {
public:
    explicit ScriptedSavePath(QString path);
    ~ScriptedSavePath();
    QString suggestedName() const { return m_suggested; }

private:
    friend QString chooseCsvPath(QWidget *, const QString &);
    QString m_path;
    QString m_suggested;
};
} // namespace GridExport
