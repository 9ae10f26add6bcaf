#pragma once
// The operator window's navigator: first, prior, next and last over OperatorTable.
// A move that has to post a pending row first and fails shows the data layer's message.
#include <QWidget>

class OperatorTable;
class QToolButton;

class RecordNavigator : public QWidget {
    Q_OBJECT
public:
    explicit RecordNavigator(OperatorTable &table, QWidget *parent = nullptr);

    QToolButton *firstButton() const { return m_first; }
    QToolButton *priorButton() const { return m_prior; }
    QToolButton *nextButton() const { return m_next; }
    QToolButton *lastButton() const { return m_last; }

private:
    QToolButton *addButton(const QString &objectName, const QString &caption, const QString &icon,
                           void (OperatorTable::*move)());
    void updateButtons();

    OperatorTable &m_table;
    QToolButton *m_first = nullptr;
    QToolButton *m_prior = nullptr;
    QToolButton *m_next = nullptr;
    QToolButton *m_last = nullptr;
};
