/*
 * Builds a modal goods picker and turns the grid rows the operator selects into entries of selch.
 * The constructor chains the grid to m_source and m_source to m_goods, then calls FormCreate,
 * which empties selch and runs a first search with no text. Typing in Filter runs the search again
 * on the same dataset, and takeChoice replaces selch with the rows selected at that moment.
 */
#include "TfrmClbm_Fzlr.h"
#include "LookupSearch.h"
#include "CommandGuard.h"

#include "ClientDataSet.h"
#include "DBGrid.h"
#include "DataSource.h"
#include "LookupResults.h"
#include "Tdm.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TfrmClbm_Fzlr::TfrmClbm_Fzlr(QWidget *owner)
    : LookupDialog({"frmClbm_Fzlr", QStringLiteral("存货代码查询"), QSize(536, 351), false}, owner)
{
    DBGrid1 = new DBGrid(this);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setAccessibleName(QStringLiteral("存货"));
    m_goods = new ClientDataSet(this);
    m_goods->setObjectName(QStringLiteral("LookupGoods"));
    // dm is dereferenced here, so it must exist before the dialog is created; the connection has
    // to be set before FormCreate runs the first search.
    m_goods->setRemoteServer(dm->SocketConnection1);
    m_source = new DataSource(this);
    m_source->setDataSet(m_goods);
    DBGrid1->setDataSource(m_source);
    DBGrid1->setColumns({
        {QStringLiteral("chflid"), QStringLiteral("存货分类编码"), 105},
        {QStringLiteral("chid"), QStringLiteral("存货编码"), 115},
        {QStringLiteral("chname"), QStringLiteral("存货名称"), 135},
        {QStringLiteral("ggxh"), QStringLiteral("规格型号"), 137},
        {QStringLiteral("jldw"), QStringLiteral("计量单位"), 105},
    });
    DBGrid1->setReadOnly(true);
    DBGrid1->setRowSelect(true);
    DBGrid1->setMultiSelect(true);

    auto *lower = new QWidget(this);
    lower->setFixedHeight(71);
    auto *hint1 = new QLabel(
        QStringLiteral("只要双击对应的存货，则表示选中。同时，可实现多选，只要在多选时，按住Ctrl键不松即可。"), lower);
    hint1->setBuddy(DBGrid1);
    auto *hint2 = new QLabel(QStringLiteral("最后点击OK按钮即可。"), lower);
    BitBtn1->setParent(lower);
    BitBtn2->setParent(lower);
    auto *hints = new QVBoxLayout;
    hints->addWidget(hint1);
    hints->addWidget(hint2);
    auto *lowerLayout = new QHBoxLayout(lower);
    lowerLayout->addLayout(hints, 1);
    lowerLayout->addWidget(BitBtn1);
    lowerLayout->addWidget(BitBtn2);

    Filter = new QLineEdit(this);
    Filter->setObjectName(QStringLiteral("Filter"));
    Filter->setAccessibleName(QStringLiteral("查找"));
    Filter->setPlaceholderText(QStringLiteral("输入存货编码或名称的开头即可查找"));
    // textEdited fires for the operator's typing only; a setText from code would change the box
    // without starting a search.
    connectCommand(Filter, &QLineEdit::textEdited, this, [this](const QString &typed) { search(typed); });

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Filter);
    layout->addWidget(DBGrid1, 1);
    layout->addWidget(lower);
    placeOnScreen();
    // Runs last because its search opens m_goods, which by now has its server and its grid.
    FormCreate();
}

void TfrmClbm_Fzlr::FormCreate()
{
    selch.clear();
    search(QString());
}

void TfrmClbm_Fzlr::search(const QString &typed)
{
    LookupSearch::open(*m_goods, {QStringLiteral("ch"), QStringLiteral("chid"), QStringLiteral("chname")}, typed);
}

bool TfrmClbm_Fzlr::takeChoice()
{
    // The rows are held as bookmarks because reading fields moves the dataset's cursor; that
    // cursor belongs to this dialog's own dataset, so no other window is disturbed.
    const QList<ClientDataSet::Bookmark> rows = DBGrid1->selectedBookmarks(); // grid order
    ClientDataSet *goods = m_goods;
    QList<TSelChItem> chosen;
    chosen.reserve(rows.size());
    for (ClientDataSet::Bookmark row : rows) {
        // fieldByName reads the current row, so the move must come before the four reads.
        goods->gotoBookmark(row);
        chosen.append(TSelChItem::fromGoods(goods->fieldByName(QStringLiteral("chid"))->asString(),
                                            goods->fieldByName(QStringLiteral("chname"))->asString(),
                                            goods->fieldByName(QStringLiteral("ggxh"))->asString(),
                                            goods->fieldByName(QStringLiteral("jldw"))->asString()));
    }
    // Assigned only after every row has been read: if a read raises, selch keeps its earlier
    // content. With no row selected it becomes empty and the choice is still accepted.
    selch = chosen;
    return true;
}
