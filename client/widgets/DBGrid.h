#pragma once
// A grid over the visible records of a DataSource's dataset.
//
// - The current row follows the dataset's cursor, and moving in the grid moves the
//   cursor (a move the dataset refuses raises its error and the grid returns to the
//   cursor's row).
// - Columns come from setColumns (titles, widths, read-only, colours, fonts) or, when
//   none are declared, one per field.
// - Read-only mode, background colour, whole-row selection and multiple selection;
//   selectedBookmarks() reports the selected records in grid order, top to bottom.
// - In-place editing: opening a cell editor moves the cursor to its row and puts the
//   dataset into edit state (automatic edit); the editor's text is written into the
//   field when it closes, and a text box holds no more characters than a text field
//   stores. A text the field refuses is reported, naming the column, and nothing is
//   written: on Enter the editor stays open with the text for correction; when the
//   operator leaves the cell the editor closes and the cell shows its value again;
//   when the focus leaves the window the editor stays open with the text, unreported.
//   Either way the grid goes on taking edits.
// - keyPressed(event) reaches the window's key handler: for Enter in an open editor it
//   comes after the text was written into the field and the editor closed; for keys
//   pressed on the grid itself it comes before the grid's own handling, which a
//   handler skips by accepting the event.
// - A custom cell painter may replace the drawing of every cell.
#include "ClientDataSet.h"
#include "DBGridColumn.h"
#include "DataLink.h"

#include <QPointer>
#include <QStyleOptionViewItem>
#include <QTableView>
#include <functional>

class DataSetTableModel;
class DataSource;
class QKeyEvent;

class DBGrid : public QTableView {
    Q_OBJECT
    Q_PROPERTY(bool readOnly READ readOnly WRITE setReadOnly)
    Q_PROPERTY(bool rowSelect READ rowSelect WRITE setRowSelect)
    Q_PROPERTY(bool multiSelect READ multiSelect WRITE setMultiSelect)
    Q_PROPERTY(QColor color READ color WRITE setColor)
public:
    // Draws one cell; value is the cell's field value as text.
    using CellPainter = std::function<void(QPainter *painter, const QStyleOptionViewItem &option,
                                           const QModelIndex &index, const QVariant &value)>;

    explicit DBGrid(QWidget *parent = nullptr);

    DataSource *dataSource() const;
    void setDataSource(DataSource *source);
    DataSetTableModel *dataModel() const { return m_model; }

    QList<DBGridColumn> columns() const;
    void setColumns(const QList<DBGridColumn> &columns);
    // Read-only grid, read-only column, or a field that cannot be written.
    bool columnReadOnly(int column) const;

    bool readOnly() const { return m_readOnly; }
    void setReadOnly(bool on);
    bool rowSelect() const;
    void setRowSelect(bool on);
    bool multiSelect() const;
    void setMultiSelect(bool on);
    QColor color() const;
    void setColor(const QColor &color);

    // The current column (-1 when there is none), and moving to another one.
    int selectedIndex() const;
    void setSelectedIndex(int column);

    // Whether a cell editor is open.
    bool editorMode() const { return state() == QAbstractItemView::EditingState; }

    // Bookmarks of the selected records, top to bottom as the grid shows them. The
    // dataset's cursor is back on its record afterwards.
    QList<ClientDataSet::Bookmark> selectedBookmarks() const;

    const CellPainter &drawColumnCell() const { return m_cellPainter; }
    void setDrawColumnCell(CellPainter painter);
    // The ordinary drawing of a cell for the given (possibly adjusted) option.
    void defaultDrawColumnCell(QPainter *painter, const QStyleOptionViewItem &option,
                               const QModelIndex &index) const;

    // Called before a cell editor opens: moves the cursor to the row and enters edit
    // state. Returns false when the record cannot be edited.
    bool prepareCellEdit(const QModelIndex &index);
    // Writes an open cell editor's value into its field. Returns false, after
    // reporting the field's error, when the value is refused (the editor stays open).
    bool commitCellEditor(QWidget *editor);
    // Writes the text of the open cell editor, if any, into its field and closes the
    // editor. Returns false, after reporting the refusal, when the field refuses it;
    // the editor then stays open with the text.
    bool writeOpenEditor();
    // Called by the delegate with each editor it opens.
    void editorOpened(QWidget *editor, const QModelIndex &index);

signals:
    void keyPressed(QKeyEvent *event);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;

protected slots:
    // Every way an editor's text reaches the model (focus leaving it, a move to another
    // cell) comes here: a refusal is reported, never thrown through the view.
    void commitData(QWidget *editor) override;
    void closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint) override;

private:
    ClientDataSet *openDataSet() const;
    void followDataSet();
    void applyColumnWidths();
    void updateEditTriggers();
    // Writes the editor's text through the view; the refusal, empty when written.
    QString commitQuietly(QWidget *editor);
    // Reports a refusal; meanwhile the editor is neither written nor closed (the box
    // takes the focus from it).
    void reportRefusal(const QString &message);

    DataSetTableModel *m_model;
    DataLink m_link{this};
    CellPainter m_cellPainter;
    bool m_readOnly = false;
    mutable bool m_followingDataSet = false; // moving the grid to the cursor, not the reverse
    QPointer<QWidget> m_openEditor;
    QPointer<QWidget> m_keptEditor; // refused while the window was not active: stays open
    bool m_holdEditor = false;
};
