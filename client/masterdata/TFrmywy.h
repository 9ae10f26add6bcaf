#pragma once
// The salesperson editor "业务员档案": every salesperson in a list, the four fields of
// the current one in edits below it; the plain record editor without additions. A
// save whose change the server refuses raises an error and stays editing, with the
// change pending.
#include "TRecordEditor.h"

class DBEdit;
class DBGrid;

class TFrmywy : public TRecordEditor {
    Q_OBJECT
public:
    explicit TFrmywy(QWidget *owner = nullptr);

    DBGrid *DBGrid1 = nullptr;
    DBEdit *DBEdit1 = nullptr; // ywyid, salesperson code
    DBEdit *DBEdit2 = nullptr; // ywyname
    DBEdit *DBEdit3 = nullptr; // tel
    DBEdit *DBEdit4 = nullptr; // address

protected:
    QString refusedSaveMessage(int refusedCount) const override;
};

// The open salesperson editor, set by OpenChildForm; nullptr when none is open.
extern TFrmywy *Frmywy;
