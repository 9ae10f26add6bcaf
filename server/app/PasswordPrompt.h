#pragma once
// Reads a new operator password for the administrator's command line.
#include <QString>

// BRONTIDE_PASSWORD when set; otherwise asks twice on the terminal without echo (or
// reads one line from standard input when that is not a terminal). Throws AppError
// when nothing can be read or the two entries differ.
QString readNewPassword(const QString &operatorName);
