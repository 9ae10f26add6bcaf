#pragma once
// Reads a new operator password for the administrator's command line.
#include <QString>

// BRONTIDE_PASSWORD when set; otherwise asks twice on the terminal without echo (or
// reads one line from standard input when that is not a terminal). Throws AppError
// when nothing can be read, the first entry at the terminal is empty or the two
// entries differ.
QString readNewPassword(const QString &operatorName);

// Asks a yes/no question on the terminal; true only for an answer of y, yes or 是.
// False without asking when standard input is not a terminal.
bool confirmAtTerminal(const QString &question);
