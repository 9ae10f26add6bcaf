#pragma once
// One column of a DBGrid: the field it shows and how. A grid with no columns
// declared shows every field of the dataset under its display label.
#include <QColor>
#include <QFont>
#include <QString>
#include <optional>

struct DBGridColumn {
    QString fieldName;
    QString title;          // empty: the field's display label
    int width = -1;         // pixels; -1 keeps the grid's default
    bool readOnly = false;
    bool visible = true;    // hidden columns are left out; indexes count visible ones
    QColor color;           // cell background; invalid: the grid's colour
    std::optional<QFont> font;
};
