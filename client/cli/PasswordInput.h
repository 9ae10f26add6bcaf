#pragma once
#include <QString>

// The operator's password: QUENBY_PASSWORD when set, else asked on the terminal
// without echo. Throws AppError when neither is available.
QString readPassword(const QString &user);
