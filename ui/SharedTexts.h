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
} // namespace texts
