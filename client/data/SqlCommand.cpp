/*
 * Grows a statement's text and its bound values in step, then hands both to a dataset between
 * closing and opening it.
 */
#include "SqlCommand.h"

#include "ClientDataSet.h"

void SqlCommand::andWhere(const QString &comparison, const QString &marker, const QVariant &value)
{
    text += QStringLiteral(" and ") + comparison;
    params.append(Param{marker, value});
}

void SqlCommand::reopen(ClientDataSet &dataSet) const
{
    dataSet.close();
    dataSet.setCommandText(text);
    for (const Param &param : params)
        dataSet.setParam(param.name, param.value);
    dataSet.open();
}
