/*
 * Turns the results of InvoiceBook's save and delete into messages, and leads the operator from a
 * conflicting save to a merged one. Until the last question is answered with yes, only the stored
 * invoice is read and the pending input is left alone; then rebaseOnStored replaces it.
 */
#include "InvoiceRefusals.h"

#include "Dialogs.h"
#include "SharedTexts.h"

namespace InvoiceRefusals {
QString refusedSave(const InvoiceBook::SaveResult &result)
{
    const QString count = texts::refusedOnSave(result.refused);
    return result.reason.isEmpty() ? count : count + u'\n' + result.reason;
}

std::optional<bool> offerStoredVersion(InvoiceBook &book, const QString &number, QWidget *parent)
{
    const std::optional<QStringList> stored = book.storedInvoice(number);
    if (stored) {
        if (!Dialogs::confirm(texts::noticeCaption(),
                              QStringLiteral("销售单“%1”已被其他用户修改，您的修改没有保存，输入的内容仍然保留。\n"
                                             "是否查看服务器上现在保存的内容？")
                                  .arg(number),
                              parent))
            return std::nullopt;
        // The two-argument arg() fills both places in one pass, so a "%1" inside the stored text
        // is not taken for a placeholder.
        if (!Dialogs::confirm(texts::noticeCaption(),
                              QStringLiteral("服务器上现在保存的销售单“%1”：\n%2\n\n"
                                             "是否以它为准，再带上您输入的内容？选“是”，窗口显示服务器上的单据，"
                                             "改过的表头项目和全部明细换成您输入的，核对后再点“保存”；选“否”，窗口保持不变。")
                                  .arg(number, stored->join(u'\n')),
                              parent))
            return std::nullopt;
    } else if (!Dialogs::confirm(texts::noticeCaption(),
                                 QStringLiteral("销售单“%1”已被其他用户删除，您的修改没有保存，输入的内容仍然保留。\n"
                                                "是否把您输入的内容作为一张新单据？选“是”，核对后再点“保存”；选“否”，窗口保持不变。")
                                     .arg(number),
                                 parent)) {
        return std::nullopt;
    }
    // The answer comes from the rebase's own fetch, not from `stored`: an invoice deleted while
    // the questions were open gives false.
    return book.rebaseOnStored(number);
}

QString refusedDelete(const InvoiceBook::DeleteResult &result)
{
    // Without a conflict only the count is shown, and `reason` is left out.
    if (!result.conflict)
        return texts::refusedOnSave(result.refused);
    return QStringLiteral("销售单“%1”没有删除：%2。\n窗口已重新读取这张单据，请核对后再删除。")
        .arg(result.number, result.reason);
}

} // namespace InvoiceRefusals
