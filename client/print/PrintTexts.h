#pragma once
// What every way of printing says alike, in both the window program and the command
// line: the invoices that are not there and the printer or file that cannot be used.
#include <QString>

namespace printtexts {
inline QString noInvoiceToPrint() { return QStringLiteral("没有可打印的发票"); }
inline QString printerUnavailable() { return QStringLiteral("无法开始打印：打印机或输出文件不可用。"); }
inline QString cannotWrite(const QString &path) { return QStringLiteral("无法写入文件“%1”。").arg(path); }
} // namespace printtexts
