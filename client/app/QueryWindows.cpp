#include "QueryWindows.h"

#include "OpenChildForm.h"
#include "TMainForm.h"

#include <QAction>

#if __has_include("TFrmywyquery.h")
#include "TFrmywyquery.h"
#define HAVE_FRMYWYQUERY 1
#endif
#if __has_include("TFrmxsdquery.h")
#include "TFrmxsdquery.h"
#define HAVE_FRMXSDQUERY 1
#endif
#if __has_include("TFrmkhhzquery.h")
#include "TFrmkhhzquery.h"
#define HAVE_FRMKHHZQUERY 1
#endif
#if __has_include("TFrmchfl.h")
#include "TFrmchfl.h"
#define HAVE_FRMCHFL 1
#endif
#if __has_include("TFrmch.h")
#include "TFrmch.h"
#define HAVE_FRMCH 1
#endif
#if __has_include("TFrmkh.h")
#include "TFrmkh.h"
#define HAVE_FRMKH 1
#endif
#if __has_include("TFrmywy.h")
#include "TFrmywy.h"
#define HAVE_FRMYWY 1
#endif
#if __has_include("TFrmkp.h")
#include "TFrmkp.h"
#define HAVE_FRMKP 1
#endif

QList<Startup::StartupForm> queryWindows()
{
    QList<Startup::StartupForm> forms;
#ifdef HAVE_FRMYWYQUERY
    forms.append({QStringLiteral("Frmywyquery"), [] { Frmywyquery = new TFrmywyquery(MainForm); }});
#endif
#ifdef HAVE_FRMXSDQUERY
    forms.append({QStringLiteral("Frmxsdquery"), [] { Frmxsdquery = new TFrmxsdquery(MainForm); }});
#endif
#ifdef HAVE_FRMKHHZQUERY
    forms.append({QStringLiteral("Frmkhhzquery"), [] { Frmkhhzquery = new TFrmkhhzquery(MainForm); }});
#endif
    return forms;
}

namespace {

template <class Form>
void opensChild(QAction *item, Form *&reference)
{
    QObject::connect(item, &QAction::triggered, MainForm, [&reference] { OpenChildForm(reference, MainForm); });
}

template <class Dialog>
void showsModally(QAction *item, Dialog *&reference)
{
    QObject::connect(item, &QAction::triggered, MainForm, [&reference] {
        if (reference)
            reference->exec();
    });
}

} // namespace

void connectWindowCommands()
{
#ifdef HAVE_FRMCHFL
    opensChild(MainForm->N6, Frmchfl);
#endif
#ifdef HAVE_FRMCH
    opensChild(MainForm->N3, Frmch);
#endif
#ifdef HAVE_FRMKH
    opensChild(MainForm->N4, Frmkh);
#endif
#ifdef HAVE_FRMYWY
    opensChild(MainForm->N5, Frmywy);
#endif
#ifdef HAVE_FRMKP
    opensChild(MainForm->N8, Frmkp);
#endif
#ifdef HAVE_FRMXSDQUERY
    showsModally(MainForm->N10, Frmxsdquery);
#endif
#ifdef HAVE_FRMKHHZQUERY
    showsModally(MainForm->N11, Frmkhhzquery);
#endif
}
