/*
 * Refills an editable combo box with the user names a query returns.
 */
#include "OperatorNames.h"

#include "ClientDataSet.h"
#include "Tdm.h"

#include <QComboBox>

namespace OperatorNames {

void refill(QComboBox *box)
{
    // Read before clear(), which empties the edit text as well; restored last because adding items
    // to an empty box makes the first one current.
    const QString typed = box->currentText();
    box->clear();
    ClientDataSet names;
    names.setObjectName(QStringLiteral("ClientDataSetoperators"));
    names.setProviderName(QStringLiteral("DataSetProviderhz"));
    names.setRemoteServer(dm->SocketConnection1);
    names.setCommandText(QStringLiteral("select username from user1"));
    names.open();
    QStringList list;
    for (int row = 0; row < names.visibleRowCount(); ++row)
        list.append(names.valueAt(row, 0).toString());
    box->addItems(list);
    box->setEditText(typed);
}

} // namespace OperatorNames
