#pragma once
// What the windows of both programs say alike: the captions of their notices and
// confirmations and the questions and refusals more than one window asks or gives,
// each written once. A text only one window uses stays in that window.
#include <QString>

namespace texts {
// The product, as the main window's title and the About box name it.
inline QString productName() { return QStringLiteral("Varnex管理"); }
// The caption of the system's notices and of most confirmations.
inline QString noticeCaption() { return QStringLiteral("Varnex系统"); }
// The caption of the goods windows' confirmations.
inline QString goodsConfirmCaption() { return QStringLiteral("Tolvik系统"); }

inline QString confirmDelete() { return QStringLiteral("请确认是否要删除"); }
inline QString nothingToDelete() { return QStringLiteral("没有记录可删除"); }
inline QString nothingToEdit() { return QStringLiteral("没有记录不能编辑"); }
// A save of which the server refused `count` changes.
inline QString refusedOnSave(int count) { return QStringLiteral("提交时产生%1条错误!").arg(count); }
// The caption of the question before a program ends.
inline QString promptCaption() { return QStringLiteral("提示信息"); }
// A command stopped by a failure that carries no message of its own.
inline QString unknownFailure() { return QStringLiteral("发生了未知错误，操作已停止。"); }
// A wrong operator name or password, as the server answers it and the login dialogs say it.
inline QString wrongPassword() { return QStringLiteral("口令不正确"); }
// The totals under a list of invoice lines, shown and printed.
inline QString quantityTotal(const QString &sum) { return QStringLiteral("数量合计：%1").arg(sum); }
inline QString amountTotal(const QString &sum) { return QStringLiteral("金额合计：%1").arg(sum); }
} // namespace texts
