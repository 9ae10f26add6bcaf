#pragma once
// A row of buttons that move the cursor of a DataSource's dataset: first, prior,
// next, last. Which buttons show is configurable. First and prior are disabled on
// the first record (bof), next and last on the last one (eof), and all of them while the
// dataset is closed or empty. Each button carries a caption for screen readers and
// a tool tip.
#include <QFlags>
#include <QPointer>
#include <QWidget>

#include "DataLink.h"
#include "DataSource.h"
class QToolButton;

class DBNavigator : public QWidget {
    Q_OBJECT
public:
    enum Button { First = 0x1, Prior = 0x2, Next = 0x4, Last = 0x8 };
    Q_DECLARE_FLAGS(Buttons, Button)
    Q_FLAG(Buttons)

    explicit DBNavigator(QWidget *parent = nullptr);

    DataSource *dataSource() const { return m_source; }
    void setDataSource(DataSource *source);
    Buttons visibleButtons() const { return m_visible; }
    void setVisibleButtons(Buttons buttons);
    QToolButton *button(Button which) const;

    // What a click on the button does.
    void btnClick(Button which);

private:
    void updateButtons();

    QPointer<DataSource> m_source;
    DataLink m_link{this};
    Buttons m_visible = Buttons(First | Prior | Next | Last);
    QToolButton *m_first;
    QToolButton *m_prior;
    QToolButton *m_next;
    QToolButton *m_last;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(DBNavigator::Buttons)
