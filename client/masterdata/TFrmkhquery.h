#pragma once
// The customer code look-up "客户代码查询 ": lists every customer as "code name";
// a double-click on a customer, or a click and OK, puts its code into selkhid and
// ends the dialog with OK. Cancel leaves selkhid as it was. Each caller creates the
// dialog, shows it modally and frees it.
//
// Showing it reads every customer through a dataset of its own, so a customer
// editor open at the same time keeps its list and its pending record.
#include "LookupDialog.h"

class TFrmkhquery : public CodeListLookup {
    Q_OBJECT
public:
    explicit TFrmkhquery(QWidget *owner = nullptr);

protected:
    void chosen(const QString &code) override;
};
