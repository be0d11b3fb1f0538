/* The PM console window of the PM console-window shell: a frame of the class "Terminal" whose
 * client holds a multi-line edit control where commands are typed and output appears. */
#ifndef KEL_OS2_TERMINAL_H
#define KEL_OS2_TERMINAL_H

#include "kelOS2.h"
#include "kelOS2Int.h"

#include <os2pm.h>

/* RegisterTerminalClass (kelOS2.h) registers the class, CreateTerminal (kelOS2Int.h) makes the
 * window and returns its client, or 0. */
extern "C" {

/* The window's "puts": to the window, or to a channel when one is named and the shell is not
 * interactive or the channel is neither stdout nor stderr. */
int TerminalPutsCmd(ClientData clientData, Kel_Interp *interp, int argc, const char *argv[]);
/* Inserts text at the input anchor, with a line end when newline is set. */
void TerminalWriteText(const char *text, int newline);
}

#endif /* KEL_OS2_TERMINAL_H */
