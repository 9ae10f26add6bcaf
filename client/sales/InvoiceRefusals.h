#pragma once
// What the invoice window says when the server refuses a save or a delete, and the
// way back to a save that can go through when someone else changed or deleted the
// invoice meanwhile: the stored version shown on request, and the operator's input
// put over it. The usual texts stay where the cause is theirs ("提交时产生%d条错误!").
#include "InvoiceBook.h"

#include <optional>

class QWidget;

namespace InvoiceRefusals {

// The message of a save the server refused for another cause than a conflict: the
// usual count of refused changes, then the server's reason (such as the codes that are not stored).
QString refusedSave(const InvoiceBook::SaveResult &result);

// After a save refused as a conflict: names the invoice and what happened to it,
// offers to show the version stored now, then to take it as the base of what was
// typed. Returns nothing when the operator keeps the window as it is; otherwise
// whether the stored invoice was found (true: the window edits it with the input
// put over it; false: it was deleted, and the input is a new invoice now).
std::optional<bool> offerStoredVersion(InvoiceBook &book, const QString &number, QWidget *parent);

// The message of a delete the server refused (the window has re-read the invoice).
QString refusedDelete(const InvoiceBook::DeleteResult &result);

} // namespace InvoiceRefusals
