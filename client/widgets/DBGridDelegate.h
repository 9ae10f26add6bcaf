#pragma once
// Cell painting and in-place editing for DBGrid.
//
// Painting goes through the grid's custom cell painter when one is set (it may call
// DBGrid::defaultDrawColumnCell), otherwise the cell is drawn the ordinary way.
// Enter in an open editor first writes the editor's text into the record and closes
// the editor, then reports the key (editorKeyPressed), so a key handler sees the
// field already holding the new value.
#include <QStyledItemDelegate>

class DBGrid;
class QKeyEvent;

class DBGridDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit DBGridDelegate(DBGrid *grid);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override;

signals:
    void editorKeyPressed(QKeyEvent *event);

protected:
    bool eventFilter(QObject *object, QEvent *event) override;

private:
    DBGrid *m_grid;
};
