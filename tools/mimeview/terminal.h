/*
 * terminal.h -- the width of the terminal a stream writes to.
 */
#ifndef MIMEVIEW_TERMINAL_H
#define MIMEVIEW_TERMINAL_H

#include <stdio.h>

namespace mv {

/* The columns of the terminal stream is on; 0 when it is no terminal or
 * says no width (COLUMNS, when set to a number, is taken then). */
int terminalWidth(FILE *stream);

} // namespace mv

#endif /* MIMEVIEW_TERMINAL_H */
