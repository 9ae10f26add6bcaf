/*
 * Runs a modal preview over a caller-supplied paint function, gives printers the common page
 * settings and confirms that an output file has content.
 */
#include "PrintPreview.h"

#include "CommandGuard.h"
#include "Error.h"
#include "PrintTexts.h"

#include <QFileInfo>
#include <QPageLayout>
#include <QPageSize>
#include <QPrintPreviewDialog>
#include <QPrinter>

namespace PrintPreview {

void show(QPrinter &printer, const QString &title, QWidget *parent, const std::function<void(QPrinter &)> &paint)
{
    QPrintPreviewDialog dialog(&printer, parent);
    dialog.setWindowTitle(QStringLiteral("打印预览 - %1").arg(title));
    // The lambda may hold references to paint and dialog because exec() below returns only when
    // the dialog is finished, and the connection ends with the dialog.
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog,
                     [&paint, &dialog](QPrinter *target) { runCommand(&dialog, [&] { paint(*target); }); });
    dialog.exec();
}

void setUp(QPrinter &printer, const QString &documentName, bool landscape)
{
    printer.setDocName(documentName);
    printer.setCreator(QStringLiteral("Quenby"));
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setPageOrientation(landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
    printer.setPageMargins(QMarginsF(12, 12, 12, 12), QPageLayout::Millimeter);
}

void checkWritten(const QString &path)
{
    // QFileInfo gives size 0 for a missing file, so absent and empty files both throw.
    if (QFileInfo(path).size() <= 0)
        throw AppError(printtexts::cannotWrite(path));
}

} // namespace PrintPreview
