#pragma once
// The splash window shown while the start-up windows are being created: no frame,
// 425 x 279, centred on the desktop, filled by one picture.
#include <QWidget>

class QLabel;

class TFrmflash : public QWidget {
    Q_OBJECT
public:
    explicit TFrmflash(QWidget *parent = nullptr);
    ~TFrmflash() override;

    // Shows the window and paints it at once, before the caller goes on with work
    // that keeps the event loop from running.
    void showAndPaint();

    QLabel *Image1 = nullptr;
};

extern TFrmflash *Frmflash;
