#pragma once
// The salesperson code look-up "业务员代码查询": lists every salesperson as "code
// name"; a double-click on one, or a click and OK, writes its code into the code
// edit of the invoice window and closes the dialog. Cancel writes nothing.
//
// Created once at start-up and kept for the whole run. The invoice window names its
// salesperson code edit with setCodeEdit when it opens; while no such edit exists
// (or it has been destroyed) a choice writes nothing. Showing the dialog reads every
// salesperson through a dataset of its own; ClientDataSetywy stays as it is.
#include "LookupDialog.h"

#include <QLineEdit>
#include <QPointer>

class TFrmywyquery : public CodeListLookup {
    Q_OBJECT
public:
    explicit TFrmywyquery(QWidget *owner = nullptr);

    // The edit that receives the chosen code (DBEdit5 of the invoice window).
    void setCodeEdit(QLineEdit *edit) { m_codeEdit = edit; }
    QLineEdit *codeEdit() const { return m_codeEdit; }

protected:
    void chosen(const QString &code) override;

private:
    QPointer<QLineEdit> m_codeEdit;
};

// Created at start-up, lives until the program ends.
extern TFrmywyquery *Frmywyquery;
