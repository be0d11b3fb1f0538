// Host-internal dialogs built in code: the message box and the file dialog as real dialogs of
// host controls, run when a presenter shows the screen or a test asks for them.
#ifndef HOST_PM_DIALOGS_H
#define HOST_PM_DIALOGS_H

#include "os2pmdlg.h"

#include <string>

namespace host {
namespace pm {

// The message box as a dialog; the MBID_* answer.
ULONG MessageBoxDialog(HWND hwndOwner, PCSZ pszText, PCSZ pszCaption, ULONG idWindow, ULONG flStyle);
// The file dialog as a dialog; false when it cannot be made (lSRC says why).
bool RunFileDialog(HWND hwndParent, HWND hwndOwner, PFILEDLG pfild);
// Puts the chosen name into the record (FDS_ERR_PATH_TOO_LONG when it does not fit).
void FileDialogChose(PFILEDLG pfild, const std::string &path);
// Copies text for a test's query: at most size - 1 bytes and a NUL; nothing when to is NULL.
void CopyOut(const std::string &from, PSZ to, ULONG size);

} // namespace pm
} // namespace host

#endif
