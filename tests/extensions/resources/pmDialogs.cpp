// A library with dialog templates for the dialog tests: 100 a dialog of three items (one with a
// child) of the test's own class "DlgItem", 101 a template whose items claim more children than
// it holds, 102 a dialog with a default push button.
#include <os2pmdlg.h>
#include <os2res.h>

namespace {

const ULONG kTitled = FCF_TITLEBAR;

const DLGTITEM kItems[] = {
    {WC_FRAME, "Test dialog", FS_DLGBORDER, 10, 20, 160, 80, 100, 3, const_cast<ULONG *>(&kTitled)},
    {"DlgItem", "first", WS_VISIBLE, 4, 8, 40, 12, 10, 0, nullptr},
    {"DlgItem", "second", WS_VISIBLE | WS_TABSTOP, 48, 8, 40, 12, 11, 1, nullptr},
    {"DlgItem", "inner", WS_VISIBLE, 2, 2, 8, 8, 12, 0, nullptr},
    {"DlgItem", "third", WS_VISIBLE | WS_TABSTOP, 92, 8, 40, 12, 13, 0, nullptr},
};
const DLGTEMPLATE kDialog = {sizeof kItems / sizeof kItems[0], 0, kItems};

const DLGTITEM kBrokenItems[] = {
    {WC_FRAME, "Broken", FS_DLGBORDER, 0, 0, 100, 50, 101, 2, nullptr},
    {"DlgItem", "only", WS_VISIBLE, 4, 8, 40, 12, 10, 0, nullptr},
};
const DLGTEMPLATE kBroken = {sizeof kBrokenItems / sizeof kBrokenItems[0], 0, kBrokenItems};

const DLGTITEM kButtonItems[] = {
    {WC_FRAME, "Buttons", FS_DLGBORDER, 0, 0, 120, 60, 102, 2, const_cast<ULONG *>(&kTitled)},
    {WC_BUTTON, "~Yes", WS_VISIBLE | WS_TABSTOP | 0x0400, 4, 4, 40, 14, 6, 0, nullptr},
    {WC_BUTTON, "~No", WS_VISIBLE | WS_TABSTOP, 48, 4, 40, 14, 7, 0, nullptr},
};
const DLGTEMPLATE kButtons = {sizeof kButtonItems / sizeof kButtonItems[0], 0, kButtonItems};

const HOSTRESOURCE kResources[] = {
    {RT_DIALOG, 100, sizeof kDialog, &kDialog},
    {RT_DIALOG, 101, sizeof kBroken, &kBroken},
    {RT_DIALOG, 102, sizeof kButtons, &kButtons},
    {RT_DIALOG, 103, 4, &kDialog},
};

} // namespace

extern "C" __attribute__((visibility("default"))) const HOSTRESOURCETABLE HOST_RESOURCE_TABLE = {
    sizeof kResources / sizeof kResources[0], kResources};
