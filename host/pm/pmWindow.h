// Host-internal records of the window core: window classes, windows with their tree links,
// words and presentation parameters, the process-wide window table and the desktop.
#ifndef HOST_PM_WINDOW_H
#define HOST_PM_WINDOW_H

#include "os2pm.h"
#include "pmRegion.h"
#include "pmState.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace host {
namespace pm {

// The private state of a built-in control, owned by its window.
struct ControlState {
    virtual ~ControlState() = default;
};

struct ChildIndex;

struct WindowClass {
    std::string name;
    PFNWP proc = nullptr;
    ULONG style = 0;
    ULONG cbWindowData = 0;
};

struct Window : std::enable_shared_from_this<Window> {
    HWND hwnd = NULLHANDLE;
    std::string className;
    ULONG classStyle = 0;
    PFNWP proc = nullptr;
    HWND parent = NULLHANDLE;
    HWND owner = NULLHANDLE;
    std::vector<HWND> children; // z-order, topmost first; guarded by the tree lock
    std::shared_ptr<ChildIndex> childIndex; // where the children lie, made when they are many
    ULONG style = 0;
    ULONG id = 0;
    LONG x = 0, y = 0, cx = 0, cy = 0;
    std::string text;
    std::vector<unsigned char> words;
    std::map<ULONG, std::vector<unsigned char>> presParams;
    HAB hab = NULLHANDLE;
    HMQ hmq = NULLHANDLE;
    bool destroyed = false;
    std::unique_ptr<ControlState> control;
    // Painting: the update region in window coordinates and how often it changed.
    Region update;
    ULONG updateChanges = 0;
    // The first this many children have no update region in their subtrees (so that finding the
    // next window to paint skips them); 0 when not known.
    size_t cleanChildren = 0;
    // The rectangle a minimised or maximised window returns to.
    bool hasRestore = false;
    LONG restoreX = 0, restoreY = 0, restoreCx = 0, restoreCy = 0;
    // A top-level window: the window in it that had the focus last.
    HWND lastFocus = NULLHANDLE;
    ULONG frameFlags = 0; // QWS_FLAGS (FF_*)
    ULONG dismissValue = 0; // a dialog's WinDismissDlg value
};

using WindowPtr = std::shared_ptr<Window>;

// The lock of the window table and of every window's tree links (parent, owner, children).
// It is never held while a window procedure runs.
std::recursive_mutex &TreeLock();

// The live window of a handle (HWND_DESKTOP is the desktop); null when there is none.
WindowPtr FindWindow(HWND hwnd);
// The desktop window, made on first use with the headless screen's size.
WindowPtr Desktop();
// Enters a new window in the table and gives it a handle.
HWND EnterWindow(const WindowPtr &window);
// Removes a window from the table; its handle is never reused.
void RemoveWindow(HWND hwnd);
// The real handle of a window parameter: HWND_DESKTOP becomes the desktop's handle,
// HWND_OBJECT that of the parent of object windows.
HWND RealHandle(HWND hwnd);
HWND ObjectWindow();

// Registered classes; built-in classes have names "#1" (frame), "#10" (MLE) and so on.
std::shared_ptr<WindowClass> FindClass(const std::string &name);
// The name of a class parameter: a string, or a built-in class given as 0xFFFF00nn.
std::string ClassName(PCSZ pszClass);

// Caller holds the tree lock. Puts child into parent's z-order behind `behind` (HWND_TOP,
// HWND_BOTTOM or a sibling; anything else puts it on top).
void InsertChild(Window &parent, HWND child, HWND behind);
// Caller holds the tree lock. Takes child out of parent's z-order.
void RemoveChild(Window &parent, HWND child);
// Caller holds the tree lock. Keeps parent's child index up to date: after a child entered the
// z-order, after a child's rectangle changed, and when the window's children are all gone.
void IndexChildAdded(Window &parent, HWND child);
void IndexChildMoved(Window &child);
void DropChildIndex(Window &parent);
// Caller holds the tree lock. A window in w's subtree (w included) may have gained an update
// region or a child: w and its ancestors forget which children they knew to be clean.
void ForgetCleanChildren(Window *w);
// Caller holds the tree lock. The children of parent whose rectangle (parent coordinates) meets
// area, topmost first; with upTo, only those above that child.
void ChildrenMeeting(Window &parent, const RECTL &area, HWND upTo, std::vector<Window *> *out);
// TRUE when hwnd is window or one of its descendants.
bool IsWithin(HWND hwnd, const WindowPtr &window);

// The focus loses a window that is gone (called after windows are destroyed).
void DropFocusIfGone();

// The FCF_* creation flags of a frame window; 0 for other windows.
ULONG FrameCreateFlags(HWND hwnd);

// Procedures of the built-in classes.
MRESULT EXPENTRY FrameWindowProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
MRESULT EXPENTRY MleWindowProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
MRESULT EXPENTRY EntryFieldWindowProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
MRESULT EXPENTRY ListBoxWindowProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

// The width of a frame's border at the sides and at top and bottom.
void FrameBorderSize(HWND frame, LONG *cx, LONG *cy);

// The task-list entry of a frame made with FCF_TASKLIST (title cut to 63 bytes).
void AddTaskEntry(HWND frame, const std::string &title);
void RemoveTaskEntry(HWND frame);

// The text of an MLE with LF line breaks; false when hwnd is not one.
bool MleContents(HWND hwnd, std::string *text);

// Copies text with a NUL, at most cb bytes in all; returns the text's full length.
LONG CopyText(const std::string &text, PCH pchBuffer, LONG cb);

// Posts to the queue of a window's thread; FALSE when the window has none or it is full.
BOOL PostToWindow(const WindowPtr &window, ULONG msg, MPARAM mp1, MPARAM mp2);

// Screen size of the profile.
LONG ScreenWidth();
LONG ScreenHeight();

// Caller holds the tree lock. The window's rectangle in its parent's coordinates.
RECTL WindowRect(const Window &window);
// The live window of a handle without taking the tree lock (caller holds it).
Window *FindLocked(HWND hwnd);
// One more change of the tree (see TreeGeneration).
void TreeChanged();
// The window with the given parent is a top-level window.
bool IsTopLevel(const Window &window);

// Painting: invalidates what a change uncovered. `before` holds, per window, the visible region
// (surface coordinates) before a change; after it each window whose visible region grew gets
// the new part added to its update region.
struct Exposure {
    WindowPtr target;    // the subtree looked at: a top-level window, or the changed one's parent
    RECTL area{};        // surface coordinates of what the change touches
    WindowPtr redrawAll; // a window (with its descendants) whose every visible pel is invalid
    std::vector<std::pair<WindowPtr, Region>> before;
};
// Records the visible regions (own coordinates) of the windows near `window` that meet
// `changed` (surface coordinates) before a change of window.
void ExposeBefore(const WindowPtr &window, Exposure *exposure, const RECTL &changed);
void ExposeAfter(Exposure *exposure);

// The queue of a window's thread is woken so that it makes WM_PAINT.
void WakePainter(const Window &window);
// Finds a window of the queue (hwndFilter or within it, when given) with an update region,
// parents first; NULLHANDLE when none.
HWND NextPaintWindow(HMQ hmq, HWND hwndFilter);

// Focus and activation.
HWND ActiveWindow();
// The focus moves to hwnd (NULLHANDLE: none) with the FC_* flags.
BOOL ChangeFocus(HWND hwnd, ULONG fl);
// A top-level window went away or was hidden: the active window moves on.
void ActivateNext(HWND hwndGone);

// The default handling of WM_FOCUSCHANGE at a top-level window: activation, bringing it to
// the top, and WM_SETFOCUS to the window that gains or loses the focus.
void TopLevelFocusChange(HWND top, HWND other, bool gaining, ULONG fl);

} // namespace pm
} // namespace host

#endif
