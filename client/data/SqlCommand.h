#pragma once
// A statement with its bound values: the text carries ":name" markers, the values
// travel beside it and never become part of the text.
#include "Params.h"

#include <QString>

class ClientDataSet;

struct SqlCommand {
    QString text;
    ParamList params;

    // Appends " and <comparison>" binding `value` to the comparison's marker.
    void andWhere(const QString &comparison, const QString &marker, const QVariant &value);
    // Closes the dataset, gives it this text and these values, and opens it.
    void reopen(ClientDataSet &dataSet) const;
};
