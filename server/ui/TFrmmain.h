#pragma once
// The server console "三层销售服务器": how to run the system, the list of connected
// clients (kept in step with ConnectionRegistry), and the menu that opens the operator
// window and the About box. Every close request asks "请确认客户端已退出" first.
#include <QMainWindow>

#include "ConnectionRegistry.h"

class QAction;
class QFrame;
class QLabel;
class QTreeWidget;
class TFrmabout;
class TFrmuser;

class TFrmmain : public QMainWindow {
    Q_OBJECT
public:
    explicit TFrmmain(ConnectionRegistry &registry, QWidget *parent = nullptr);
    ~TFrmmain() override;

    // The windows the menu opens; created after the console, so set afterwards.
    void setOperatorWindow(TFrmuser *window) { m_frmuser = window; }
    void setAboutBox(TFrmabout *box) { m_frmabout = box; }

    QTreeWidget *listView() const { return ListView; }

signals:
    // The operator confirmed closing: emitted before the console closes, so the owner
    // can end every client connection first.
    void closeConfirmed();

public slots:
    void N_operatorsClick();
    void N_exitClick();
    void N_helpClick();
    void N_aboutClick();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void buildTexts(QWidget *client);
    void buildConnectionList(QWidget *client);
    void buildMenu();
    QAction *addMenuItem(QMenu *menu, const QString &objectName, const QString &caption, const QString &icon,
                         void (TFrmmain::*handler)());
    void addRow(const ClientEntry &entry, int row);
    void removeRow(int row);

    ConnectionRegistry &m_registry;
    TFrmuser *m_frmuser = nullptr;
    TFrmabout *m_frmabout = nullptr;

    QLabel *Label1 = nullptr;
    QLabel *Label2 = nullptr;
    QLabel *Label3 = nullptr;
    QLabel *Label4 = nullptr;
    QFrame *Panel1 = nullptr;
    QTreeWidget *ListView = nullptr;
};
