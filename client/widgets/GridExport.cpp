/*
 * Turns grid rows into CSV text, writes it to a file and asks the operator for that file's name.
 * csv() reads a model and returns the bytes in memory; writeCsv() reads through GridRows and sends
 * text to a QSaveFile in pieces, and its model overload wraps the model in GridRows first. Both
 * build their lines with appendLine, which passes each cell through csvField. chooseCsvPath
 * answers from a dialog or, while g_scripted is set, from that object.
 */
#include "GridExport.h"

#include "Error.h"
#include "GridRows.h"

#include <QAbstractItemModel>
#include <QFileDialog>
#include <QFileInfo>
#include <QSaveFile>

namespace GridExport {
namespace {
// Not owned: ScriptedSavePath objects register and unregister themselves here.
ScriptedSavePath *g_scripted = nullptr;

// One CSV line from the cells `cell(column)` gives.
template <class Cell>
void appendLine(QString &out, int columns, Cell cell)
{
    for (int column = 0; column < columns; ++column) {
        if (column > 0)
            out += QLatin1Char(',');
        out += csvField(cell(column).toString());
    }
    out += QLatin1String("\r\n");
}

// A negative row stands for the header line and takes the column titles; any other row takes the
// cells' EditRole values.
void appendRow(QString &out, const QAbstractItemModel &model, int row)
{
    appendLine(out, model.columnCount(), [&](int column) {
        return row < 0 ? model.headerData(column, Qt::Horizontal, Qt::DisplayRole)
                       : model.data(model.index(row, column), Qt::EditRole);
    });
}

// Text collected before it is written out, in bytes of UTF-16.
constexpr qsizetype ChunkChars = 1 << 16;
} // namespace

QString csvField(const QString &text)
{
    static const QString special = QStringLiteral(",\"\r\n");
    bool needsQuotes = false;
    for (QChar ch : text) {
        if (special.contains(ch)) {
            needsQuotes = true;
            break;
        }
    }
    if (!needsQuotes)
        return text;
    // Inner quotes are doubled before the outer pair goes on, or the outer ones would be doubled
    // too: a"b becomes "a""b".
    QString quoted = text;
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QByteArray csv(const QAbstractItemModel &model)
{
    QByteArray bytes("\xEF\xBB\xBF");
    QString chunk;
    appendRow(chunk, model, -1);
    const int rows = model.rowCount();
    for (int row = 0; row < rows; ++row) {
        appendRow(chunk, model, row);
        // size() counts UTF-16 units, and the test runs only after a complete row, so a surrogate
        // pair is not split between two toUtf8() calls.
        if (chunk.size() > ChunkChars) {
            bytes += chunk.toUtf8();
            chunk.clear();
        }
    }
    bytes += chunk.toUtf8();
    return bytes;
}

void writeCsv(GridRows &rows, const QString &path)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw AppError(QStringLiteral("无法创建文件“%1”：%2").arg(path, file.errorString()));
    auto put = [&](const QByteArray &bytes) {
        if (file.write(bytes) != bytes.size())
            throw AppError(QStringLiteral("无法写入文件“%1”：%2").arg(path, file.errorString()));
    };
    put(QByteArray("\xEF\xBB\xBF"));
    QString chunk;
    appendRow(chunk, rows.header(), -1);
    const int columns = rows.columnCount();
    // No row count is asked for: seek() ends the loop, because a streamed result shows its end
    // only when no further packet comes.
    for (int row = 0; rows.seek(row); ++row) {
        appendLine(chunk, columns, [&](int column) { return rows.data(column, Qt::EditRole); });
        if (chunk.size() > ChunkChars) {
            put(chunk.toUtf8());
            chunk.clear();
        }
    }
    put(chunk.toUtf8());
    // Until here the file it replaces stays as it was; a failed export leaves it so.
    if (!file.commit())
        throw AppError(QStringLiteral("无法写入文件“%1”：%2").arg(path, file.errorString()));
}

void writeCsv(const QAbstractItemModel &model, const QString &path)
{
    GridRows rows(model);
    writeCsv(rows, path);
}

QString chooseCsvPath(QWidget *parent, const QString &suggestedName)
{
    QString path;
    if (g_scripted) {
        g_scripted->m_suggested = suggestedName;
        path = g_scripted->m_path;
    } else {
        path = QFileDialog::getSaveFileName(parent, QStringLiteral("导出CSV文件"), suggestedName,
                                            QStringLiteral("CSV 文件 (*.csv);;所有文件 (*)"));
    }
    // "orders" becomes "orders.csv", while "orders.txt" stays as chosen; an empty path must stay
    // empty because callers read it as a cancel.
    if (!path.isEmpty() && QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".csv");
    return path;
}

ScriptedSavePath::ScriptedSavePath(QString path)
    : m_path(std::move(path))
{
    g_scripted = this;
}

ScriptedSavePath::~ScriptedSavePath()
{
    // If a later instance has registered since, it stays in place when this one goes.
    if (g_scripted == this)
        g_scripted = nullptr;
}

} // namespace GridExport
