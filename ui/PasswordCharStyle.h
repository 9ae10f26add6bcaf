#pragma once
// Makes a line edit in password mode mask every character with a chosen character
// (e.g. '*') instead of the style's own bullet, and never flash the typed one.
#include <QProxyStyle>

class PasswordCharStyle : public QProxyStyle {
    Q_OBJECT
public:
    explicit PasswordCharStyle(QChar maskCharacter, QObject *parent = nullptr);

    int styleHint(StyleHint hint, const QStyleOption *option = nullptr, const QWidget *widget = nullptr,
                  QStyleHintReturn *returnData = nullptr) const override;

private:
    QChar m_maskCharacter;
};
