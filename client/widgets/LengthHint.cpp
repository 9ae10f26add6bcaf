#include "LengthHint.h"

#include <QLineEdit>
#include <QToolTip>

namespace LengthHint {

void attach(QLineEdit *box)
{
    QObject::connect(box, &QLineEdit::inputRejected, box, [box] {
        if (box->text().size() < box->maxLength())
            return; // refused for another reason (a mask, a validator)
        QToolTip::showText(box->mapToGlobal(box->rect().bottomLeft()),
                           QStringLiteral("最多可输入%1个字符").arg(box->maxLength()), box);
    });
}

} // namespace LengthHint
