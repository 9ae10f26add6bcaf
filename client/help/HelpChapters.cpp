/*
 * Holds the manual's table of contents as fixed data: the chapters in reading order, the address
 * of a chapter's page, and a map from window object names to chapter ids. F1 handling turns the
 * focused widget into an id through ofWindow; the help window fills its contents list and runs its
 * search from all(), and loads pages through pageOf. Both all() and pageOf register the
 * compiled-in resources first, so either may be the first call.
 */
#include "HelpChapters.h"

#include <QHash>

// The manual is compiled into this static library: its resources are registered
// before a page is first asked for.
static void registerManual()
{
    static const bool once = [] {
        // Q_INIT_RESOURCE declares an external function, so it must expand outside a namespace;
        // that is why registerManual stands at global scope.
        Q_INIT_RESOURCE(manual);
        return true;
    }();
    Q_UNUSED(once);
}

namespace HelpChapters {

const QList<Chapter> &all()
{
    registerManual();
    // The order here is the order of the contents list, and search keeps it for chapters with
    // equal hit counts.
    static const QList<Chapter> chapters = {
        {QStringLiteral("index"), QStringLiteral("目录")},
        {QStringLiteral("login"), QStringLiteral("1 登录与退出")},
        {QStringLiteral("main"), QStringLiteral("2 主窗口")},
        {QStringLiteral("password"), QStringLiteral("3 更改口令")},
        {QStringLiteral("chfl"), QStringLiteral("4 存货分类档案")},
        {QStringLiteral("ch"), QStringLiteral("5 存货档案")},
        {QStringLiteral("kh"), QStringLiteral("6 客户档案与业务员档案")},
        {QStringLiteral("lookup"), QStringLiteral("7 代码参照")},
        {QStringLiteral("invoice"), QStringLiteral("8 销售开票与审核")},
        {QStringLiteral("list"), QStringLiteral("9 销售单列表")},
        {QStringLiteral("summary"), QStringLiteral("10 销量汇总表")},
        {QStringLiteral("print"), QStringLiteral("11 导出与打印")},
        {QStringLiteral("messages"), QStringLiteral("12 提示信息一览")},
    };
    return chapters;
}

QString pageOf(const QString &id)
{
    registerManual();
    // The id "login" gives "qrc:/manual/login.html"; the id is not checked here,
    // THelpWindow::openChapter does that.
    return QStringLiteral("qrc:/manual/%1.html").arg(id);
}

QString ofWindow(const QString &objectName)
{
    // Names match exactly, case included, so renaming a window's object loses its chapter.
    // "PrintPreview" is the key HelpKey::chapterFor asks for when it meets a print preview dialog.
    static const QHash<QString, QString> windows = {
        {QStringLiteral("Frmlogin"), QStringLiteral("login")},
        {QStringLiteral("MainForm"), QStringLiteral("main")},
        {QStringLiteral("AboutBox"), QStringLiteral("main")},
        {QStringLiteral("Frmchangepassword"), QStringLiteral("password")},
        {QStringLiteral("Frmchfl"), QStringLiteral("chfl")},
        {QStringLiteral("Frmch"), QStringLiteral("ch")},
        {QStringLiteral("Frmkh"), QStringLiteral("kh")},
        {QStringLiteral("Frmywy"), QStringLiteral("kh")},
        {QStringLiteral("Frmkhquery"), QStringLiteral("lookup")},
        {QStringLiteral("Frmywyquery"), QStringLiteral("lookup")},
        {QStringLiteral("frmClbm_Fzlr"), QStringLiteral("lookup")},
        {QStringLiteral("Frmchflquery"), QStringLiteral("lookup")},
        {QStringLiteral("Frmkp"), QStringLiteral("invoice")},
        {QStringLiteral("Frmhistoryquery"), QStringLiteral("invoice")},
        {QStringLiteral("Frmhistoryresult"), QStringLiteral("invoice")},
        {QStringLiteral("Frmxsdquery"), QStringLiteral("list")},
        {QStringLiteral("Frmxsdresult"), QStringLiteral("list")},
        {QStringLiteral("Frmkhhzquery"), QStringLiteral("summary")},
        {QStringLiteral("Frmkhhzresult"), QStringLiteral("summary")},
        {QStringLiteral("Frmchhzquery"), QStringLiteral("summary")},
        {QStringLiteral("Frmchhzresult"), QStringLiteral("summary")},
        {QStringLiteral("Frmywyhzquery"), QStringLiteral("summary")},
        {QStringLiteral("Frmywyhzresult"), QStringLiteral("summary")},
        {QStringLiteral("PrintPreview"), QStringLiteral("print")},
    };
    return windows.value(objectName);
}

} // namespace HelpChapters
