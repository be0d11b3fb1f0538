/* The records of menus, their entries and the path-name references that tie them together,
 * and the calls between the widget set's half of menus and the platform's half. */
#ifndef QO_MENU_H
#define QO_MENU_H

#include "qoInt.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Instance kinds. */
#define QO_UNKNOWN_MENU (-1)
#define QO_MASTER_MENU 0
#define QO_TEAROFF_MENU 1
#define QO_MENUBAR 2

/* Entry types. */
#define QO_CASCADE_ENTRY 0
#define QO_CHECK_BUTTON_ENTRY 1
#define QO_COMMAND_ENTRY 2
#define QO_RADIO_BUTTON_ENTRY 3
#define QO_SEPARATOR_ENTRY 4
#define QO_TEAROFF_ENTRY 5

/* Entry states. */
#define QO_ENTRY_ACTIVE 0
#define QO_ENTRY_NORMAL 1
#define QO_ENTRY_DISABLED 2

/* Menu flags. */
#define QO_MENU_REDRAW_PENDING 1
/* Set while RecomputeMenuIdle is queued and cleared when it starts or is cancelled, so at most one
   such call waits per menu. The flags are separate bits: a menu waiting for both layout and redraw
   has 1 | 2 = 3. */
#define QO_MENU_RESIZE_PENDING 2
#define QO_MENU_DELETION_PENDING 4

/* Entry flags. */
#define QO_ENTRY_SELECTED 1
/* Marks an entry for the next DisplayMenu, which clears the bit as it draws. A menubar ignores it
   and draws every entry. */
#define QO_ENTRY_NEEDS_REDISPLAY 2
/* An entry with this bit is drawn out to the window's right edge less the active border, not just
   to its own width. */
#define QO_ENTRY_LAST_COLUMN 4

struct QoMenu;
struct QoMenuReferences;

/* The platform's words of an entry: its PM command id. */
typedef struct QoMenuEntryPlatform {
    unsigned short commandId;
} QoMenuEntryPlatform;

/* One entry of one menu instance. Option values are held as Kel_Obj pointers; the font, colors and
   borders among them may be NULL, and the menu's own value then applies. */
typedef struct QoMenuEntry {
    int type;
    struct QoMenu *menuPtr;
    Qo_OptionTable optionTable;
    Kel_Obj *labelPtr;
    int labelLength;
    int state;
    int underline;
    Kel_Obj *bitmapPtr;
    Kel_Obj *imagePtr;
    Qo_Image image;
    Kel_Obj *selectImagePtr;
    Qo_Image selectImage;
    Kel_Obj *accelPtr;
    int accelLength;
    int indicatorOn;
    Kel_Obj *borderPtr;
    Kel_Obj *fgPtr;
    Kel_Obj *activeBorderPtr;
    Kel_Obj *activeFgPtr;
    Kel_Obj *indicatorFgPtr;
    Kel_Obj *fontPtr;
    int columnBreak;
    int hideMargin;
    int indicatorSpace;
    int labelWidth;
    Kel_Obj *commandPtr;
    Kel_Obj *namePtr;
    Kel_Obj *onValuePtr;
    Kel_Obj *offValuePtr;
    int width;
    int x;
    int height;
    int y;
    /* The four GCs stay None when the entry overrides no font or color. They must also start as
       None, because replacing one frees whatever the slot holds. */
    GC textGC;
    GC activeGC;
    GC disabledGC;
    GC indicatorGC;
    int entryFlags;
    /* The entry's position, which QoMenuConfigureEntryDrawOptions compares with the menu's active
       index, so it has to follow insertions and deletions. */
    int index;
    /* May be NULL, and the reference it points to may hold a NULL menu. Both have to be tested
       before the submenu is used. */
    struct QoMenuReferences *childMenuRefPtr;
    struct QoMenuEntry *nextCascadePtr;
    QoMenuEntryPlatform platformEntryData;
} QoMenuEntry;

/* The platform's words of a menu: its PM menu window, a queued rebuild, the system-menu mark. */
typedef struct QoMenuPlatform {
    unsigned long hwnd;
    int rebuildQueued;
    int systemMenu;
} QoMenuPlatform;

typedef struct QoMenu {
    /* NULL once the window is destroyed, while the record can live on under Kel_Preserve. Code
       that runs from idle calls or after a script tests it before touching the window. */
    Qo_Window qowin;
    Display *display;
    Kel_Interp *interp;
    Kel_Command widgetCmd;
    QoMenuEntry **entries;
    int numEntries;
    /* Index of the active entry, or -1 for none. Change it through QoActivateMenuEntry, which
       keeps the states of the old and new entries in step. */
    int active;
    int menuType;
    Kel_Obj *menuTypePtr;
    Kel_Obj *borderPtr;
    Kel_Obj *borderWidthPtr;
    Kel_Obj *activeBorderPtr;
    Kel_Obj *activeBorderWidthPtr;
    Kel_Obj *reliefPtr;
    Kel_Obj *fontPtr;
    Kel_Obj *fgPtr;
    Kel_Obj *disabledFgPtr;
    Kel_Obj *activeFgPtr;
    Kel_Obj *indicatorFgPtr;
    /* The gray50 stipple, fetched on first need and also used in the entries' disabled GCs.
       QoMenuFreeDrawOptions gives it back. */
    Pixmap gray;
    GC textGC;
    GC disabledGC;
    GC activeGC;
    GC indicatorGC;
    GC disabledImageGC;
    int totalWidth;
    int totalHeight;
    int tearoff;
    Kel_Obj *titlePtr;
    Kel_Obj *tearoffCommandPtr;
    Kel_Obj *takeFocusPtr;
    Kel_Obj *cursorPtr;
    Kel_Obj *postCommandPtr;
    /* The number of the last posting walk that reached this menu. A value equal to the current
       walk's number means its post command is not to run again. */
    int postCommandGeneration;
    int menuFlags;
    /* The cascade whose submenu is posted from this menu, or NULL. It is set only after the
       submenu's post command succeeds and cleared before its unpost command runs. */
    QoMenuEntry *postedCascade;
    struct QoMenu *nextInstancePtr;
    struct QoMenu *masterMenuPtr;
    struct QoMenuOptionTables *optionTablesPtr;
    Qo_Window parentTopLevelPtr;
    struct QoMenuReferences *menuRefPtr;
    QoMenuPlatform platformData;
    Qo_SavedOptions *errorStructPtr;
} QoMenu;

typedef struct QoMenuTopLevelList {
    struct QoMenuTopLevelList *nextPtr;
    Qo_Window qowin;
} QoMenuTopLevelList;

typedef struct QoMenuReferences {
    /* NULL when no menu goes with the path name at present; cascade entries can still point to the
       record. */
    QoMenu *menuPtr;
    QoMenuTopLevelList *topLevelListPtr;
    QoMenuEntry *parentEntryPtr;
    Kel_HashEntry *hashEntryPtr;
} QoMenuReferences;

typedef struct QoMenuOptionTables {
    Qo_OptionTable menuOptionTable;
    Qo_OptionTable entryOptionTables[6];
} QoMenuOptionTables;

extern const char *qoMenuStateStrings[];
extern const Qo_OptionSpec qoBasicMenuEntryConfigSpecs[];
extern const Qo_OptionSpec qoCheckButtonEntryConfigSpecs[];
extern const Qo_OptionSpec qoRadioButtonEntryConfigSpecs[];
extern const Qo_OptionSpec qoCascadeEntryConfigSpecs[];
extern const Qo_OptionSpec qoSeparatorEntryConfigSpecs[];
extern const Qo_OptionSpec qoTearoffEntryConfigSpecs[];
extern const Qo_OptionSpec qoMenuConfigSpecs[];

/* ---------------------------------------------------------------- generic (qoMenu.cpp) */
void QoCreateMenuCmd(Kel_Interp *interp);
int QoGetMenuIndex(Kel_Interp *interp, QoMenu *menuPtr, Kel_Obj *objPtr, int lastOK,
                   int *indexPtr);
int QoInvokeMenu(Kel_Interp *interp, QoMenu *menuPtr, int index);
QoMenuEntry *QoMenuNewEntry(QoMenu *menuPtr, int index, int type);
int QoConfigureMenuEntry(QoMenuEntry *mePtr, int objc, Kel_Obj *const objv[]);
void QoMenuDestroyEntry(char *memPtr);
void QoMenuFreeRecord(char *memPtr);

/* ---------------------------------------------------------------- instances (qoMenuInst.cpp) */
int QoCloneMenu(QoMenu *menuPtr, Kel_Obj *newMenuNamePtr, Kel_Obj *newMenuTypePtr);
/* Clones menuPtr's master for an instance of pathMaster; nothing (KEL_OK, no clone) when that
 * master is already on the path of clones being made, which would never end. */
int QoCloneMenuOnPath(QoMenu *pathMaster, QoMenu *menuPtr, Kel_Obj *newMenuNamePtr,
                      Kel_Obj *newMenuTypePtr);
Kel_Obj *QoNewMenuName(Kel_Interp *interp, Kel_Obj *parentPtr, QoMenu *menuPtr);
int QoConfigureMenu(Kel_Interp *interp, QoMenu *menuPtr, int objc, Kel_Obj *const objv[]);
int QoConfigureMenuCloneEntries(Kel_Interp *interp, QoMenu *menuPtr, int index, int objc,
                                Kel_Obj *const objv[]);
void QoDestroyMenuWindow(QoMenu *menuPtr);
void QoDestroyMenu(QoMenu *menuPtr);
void QoUnhookCascadeEntry(QoMenuEntry *mePtr);
Kel_HashTable *QoGetMenuHashTable(Kel_Interp *interp);
QoMenuReferences *QoCreateMenuReferences(Kel_Interp *interp, const char *pathName);
QoMenuReferences *QoFindMenuReferences(Kel_Interp *interp, const char *pathName);
QoMenuReferences *QoFindMenuReferencesObj(Kel_Interp *interp, Kel_Obj *objPtr);
int QoFreeMenuReferences(QoMenuReferences *menuRefPtr);

/* ---------------------------------------------------------------- posting and drawing glue
 * (qoMenuDraw.cpp) */
void QoMenuInit(void);
/* Starts a new walk over the cascade tree. QoPostCommand below runs the command of a single menu
   and does not look at its submenus. */
int QoPreprocessMenu(QoMenu *menuPtr);
int QoPostCommand(QoMenu *menuPtr);
int QoActivateMenuEntry(QoMenu *menuPtr, int index);
int QoPostTearoffMenu(Kel_Interp *interp, QoMenu *menuPtr, int x, int y);
int QoPostSubmenu(Kel_Interp *interp, QoMenu *menuPtr, QoMenuEntry *mePtr);
/* Queues the layout for idle time, so several changes in a row cost one pass. QoRecomputeMenu runs
   a queued layout at once, and does nothing when none is queued. */
void QoEventuallyRecomputeMenu(QoMenu *menuPtr);
void QoRecomputeMenu(QoMenu *menuPtr);
/* A NULL entry marks all entries of the menu. */
void QoEventuallyRedrawMenu(QoMenu *menuPtr, QoMenuEntry *mePtr);
void QoMenuWorldChanged(ClientData instanceData);
void QoMenuImageProc(ClientData clientData, int x, int y, int width, int height, int imgWidth,
                     int imgHeight);
void QoMenuSelectImageProc(ClientData clientData, int x, int y, int width, int height,
                           int imgWidth, int imgHeight);
void QoMenuEventProc(ClientData clientData, XEvent *eventPtr);
void QoMenuCmdDeletedProc(ClientData clientData);
void QoMenuConfigureDrawOptions(QoMenu *menuPtr);
int QoMenuConfigureEntryDrawOptions(QoMenuEntry *mePtr, int index);
void QoMenuFreeDrawOptions(QoMenu *menuPtr);
void QoMenuEntryFreeDrawOptions(QoMenuEntry *mePtr);
void QoMenuInitializeDrawingFields(QoMenu *menuPtr);
void QoMenuInitializeEntryDrawingFields(QoMenuEntry *mePtr);
void QoMenuCancelIdleCalls(QoMenu *menuPtr);
extern QoClassProcs qoMenuClass;

/* ---------------------------------------------------------------- platform (qoOS2Menu*.cpp) */
int QopNewMenu(QoMenu *menuPtr);
void QopDestroyMenu(QoMenu *menuPtr);
int QopMenuNewEntry(QoMenuEntry *mePtr);
void QopDestroyMenuEntry(QoMenuEntry *mePtr);
int QopConfigureMenuEntry(QoMenuEntry *mePtr);
int QopPostMenu(Kel_Interp *interp, QoMenu *menuPtr, int x, int y);
void QopSetWindowMenuBar(Qo_Window qowin, QoMenu *menuPtr);
/* Opens a cascade of a menubar as the window system opens it from the keyboard (the menubar
 * itself is the window system's, never mapped as a toolkit window). */
int QopPostMenubarCascade(QoMenu *menuPtr, QoMenuEntry *mePtr);
/* Shows the active entry (index, -1 for none) in the window system's menu while that menu is
 * posted and tracked there. */
void QopShowActiveMenuEntry(QoMenu *menuPtr, int index);
void QopMenuInit(void);
/* Has to leave the menu's size in totalWidth and totalHeight, which the generic half reads right
   after the call. */
void QopComputeStandardMenuGeometry(QoMenu *menuPtr);
void QopComputeMenubarGeometry(QoMenu *menuPtr);
void QopDrawMenuEntry(QoMenuEntry *mePtr, Drawable d, Qo_Font qofont,
                      const Qo_FontMetrics *menuMetricsPtr, int x, int y, int width, int height,
                      int strictMotif, int drawArrow);

#ifdef __cplusplus
}
#endif

#endif /* QO_MENU_H */
