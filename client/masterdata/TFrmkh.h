#pragma once
// The customer editor "客户档案": every customer in a list, the six fields of the
// current one in edits below it. A save that fails, or whose change the server
// refuses (a duplicate code), asks "客户编号有无重复？" and stays editing.
#include "TRecordEditor.h"

class DBEdit;
class DBGrid;

class TFrmkh : public TRecordEditor {
    Q_OBJECT
public:
    explicit TFrmkh(QWidget *owner = nullptr);

    DBGrid *DBGrid1 = nullptr;
    DBEdit *DBEdit1 = nullptr; // khid, customer code
    DBEdit *DBEdit2 = nullptr; // khname
    DBEdit *DBEdit3 = nullptr; // tel
    DBEdit *DBEdit4 = nullptr; // address
    DBEdit *DBEdit5 = nullptr; // accountid
    DBEdit *DBEdit6 = nullptr; // tax

protected slots:
    void n_saveClick() override;
};

// The open customer editor, set by OpenChildForm; nullptr when none is open.
extern TFrmkh *Frmkh;
