#pragma once
// Qt's own texts in Simplified Chinese: the Yes/No of the confirmations, the file
// dialog of the CSV export, the print and preview dialogs. They come from the Qt
// translations of the system (Debian's qt6-translations-l10n, qtbase_zh_CN.qm in
// Qt's translations folder), which both packages depend on. Without the file Qt's
// English stays.
class QCoreApplication;

namespace QtChinese {
// Installs the translator on the application; returns whether the file was found.
bool install(QCoreApplication &app);
} // namespace QtChinese
