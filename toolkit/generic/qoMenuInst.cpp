/* Menu instances: clones and their chain, configuration over every instance, menubars of
 * toplevels, destruction in order, and the per-interpreter table of menu references. */
#include "qoMenu.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The position of each word here is its menu type: the index found by Kel_GetIndexFromObj is
// stored as it is in menuType and compared with QO_MASTER_MENU, QO_TEAROFF_MENU and QO_MENUBAR.
// Reordering the words without those constants would change the type of new menus. The NULL ends
// the table for the lookup.
const char *menuTypeNames[] = {"normal", "tearoff", "menubar", NULL};

/* Masters whose clones are being made now (outermost first). A cascade whose submenu's master
 * is on the path points back into it and stays unresolved: cloning it would never end. */
thread_local std::vector<QoMenu *> clonePath;

// Expects a master, since only masters are pushed; a clone has to be mapped through masterMenuPtr
// first, as the callers do.
bool OnClonePath(QoMenu *masterPtr) {
    return std::find(clonePath.begin(), clonePath.end(), masterPtr) != clonePath.end();
}

// The result already carries one reference, owned by the caller, who drops it with
// Kel_DecrRefCount.
Kel_Obj *WordObj(const char *text) {
    Kel_Obj *objPtr = Kel_NewStringObj(text, -1);
    Kel_IncrRefCount(objPtr);
    return objPtr;
}

/* Sets one option of an entry; the words are taken and released here. */
int ConfigureEntryWith(QoMenuEntry *mePtr, const char *option, Kel_Obj *valuePtr) {
    // A NULL value stands for the empty string. That word comes from WordObj with its reference,
    // while a caller's value gets one below, so the two releases at the end balance in both cases.
    // A fresh value with no other reference is freed here.
    Kel_Obj *words[2] = {WordObj(option), valuePtr != NULL ? valuePtr : WordObj("")};
    if (valuePtr != NULL) {
        Kel_IncrRefCount(valuePtr);
    }
    int code = QoConfigureMenuEntry(mePtr, 2, words);
    Kel_DecrRefCount(words[0]);
    Kel_DecrRefCount(words[1]);
    return code;
}

// Runs when the interpreter drops its associated data. It releases the reference records and their
// toplevel nodes but not the menus or entries they point to, which have their own destruction
// path.
void DestroyMenuHashTable(ClientData clientData, Kel_Interp *) {
    Kel_HashTable *tablePtr = (Kel_HashTable *)clientData;
    Kel_HashSearch search;
    for (Kel_HashEntry *hPtr = Kel_FirstHashEntry(tablePtr, &search); hPtr != NULL;
         hPtr = Kel_NextHashEntry(&search)) {
        QoMenuReferences *refPtr = (QoMenuReferences *)Kel_GetHashValue(hPtr);
        QoMenuTopLevelList *next;
        for (QoMenuTopLevelList *p = refPtr->topLevelListPtr; p != NULL; p = next) {
            // The link is read before the node is freed, because the loop needs it afterwards.
            next = p->nextPtr;
            Kel_Free((char *)p);
        }
        Kel_Free((char *)refPtr);
    }
    Kel_DeleteHashTable(tablePtr);
    Kel_Free((char *)tablePtr);
}

/* Destroys a clone and, depth first, the clones its cascades show. Cascades that name masters
 * (left unresolved in a cycle) are not followed; each menu is visited once. */
void DestroyMenuWindowVisit(QoMenu *menuPtr, std::vector<QoMenu *> &visited) {
    if (std::find(visited.begin(), visited.end(), menuPtr) != visited.end()) {
        return;
    }
    visited.push_back(menuPtr);
    // Destroying a submenu or the window can end this menu's life, so the record is held until the
    // function has finished reading it. The entry count is read again on each pass because the
    // entries can go away in between.
    Kel_Preserve((ClientData)menuPtr);
    for (int i = 0; i < menuPtr->numEntries; i++) {
        QoMenuEntry *mePtr = menuPtr->entries[i];
        if (mePtr->type != QO_CASCADE_ENTRY || mePtr->childMenuRefPtr == NULL) {
            continue;
        }
        QoMenu *subPtr = mePtr->childMenuRefPtr->menuPtr;
        // A clone descends only into submenus that are clones themselves, so destroying a menubar
        // or tear-off leaves the user's own submenus alone. A master descends into whatever menu
        // its cascade shows, master or clone.
        if (subPtr != NULL && (subPtr->masterMenuPtr != subPtr || menuPtr->masterMenuPtr == menuPtr)) {
            DestroyMenuWindowVisit(subPtr, visited);
        }
    }
    // The window goes after the submenus, and only if their destruction has not already taken it.
    if (menuPtr->qowin != NULL) {
        Qo_DestroyWindow(menuPtr->qowin);
    }
    Kel_Release((ClientData)menuPtr);
}

// Undoes one instance in a fixed order: platform part, reference record, cascades that showed it,
// place in the chain, entries, then options. QoDestroyMenu calls it after it has emptied a
// master's chain.
void DestroyMenuInstance(QoMenu *menuPtr) {
    Kel_Interp *interp = menuPtr->interp;
    QopDestroyMenu(menuPtr);
    QoMenuReferences *refPtr = menuPtr->menuRefPtr;
    // menuRefPtr is cleared further down, so a second call for the same instance stops here and
    // does not release the entries and options twice.
    if (refPtr == NULL) {
        return;
    }
    // The path is copied out of the hash key because reconfiguring the cascades below can unhook
    // the last user of the record, and the key is deleted together with it.
    std::string path = (const char *)Kel_GetHashKey(QoGetMenuHashTable(interp), refPtr->hashEntryPtr);
    // Cleared before the cascades are reconfigured, so that a lookup by this path no longer finds
    // the dying menu. The test leaves the record alone if another menu has taken the name.
    if (refPtr->menuPtr == menuPtr) {
        refPtr->menuPtr = NULL;
    }
    /* Cascades that showed this menu: a master's keep their text, a clone's go back to the text
     * of its master's entry. */
    std::vector<QoMenuEntry *> cascades;
    // The list is copied first because configuring an entry can unhook it and change
    // nextCascadePtr in mid-walk. Each entry is held so that its memory outlasts the second loop.
    for (QoMenuEntry *p = refPtr->parentEntryPtr; p != NULL; p = p->nextCascadePtr) {
        cascades.push_back(p);
        Kel_Preserve((ClientData)p);
    }
    bool wasMaster = menuPtr->masterMenuPtr == menuPtr;
    for (QoMenuEntry *cascadePtr : cascades) {
        QoMenu *parentPtr = cascadePtr->menuPtr;
        if (parentPtr != NULL && parentPtr->qowin != NULL) {
            if (wasMaster) {
                // With no words the entry keeps its options and is only worked out again, now that
                // its menu is gone.
                QoConfigureMenuEntry(cascadePtr, 0, NULL);
            } else {
                QoMenu *parentMaster = parentPtr->masterMenuPtr;
                Kel_Obj *namePtr = NULL;
                // Clone and master entries correspond by index. If the clone's entry 2 showed its
                // own copy of a submenu, it gets the name stored in the master's entry 2. When the
                // master is shorter the name stays NULL, which ConfigureEntryWith turns into an
                // empty -menu.
                if (cascadePtr->index < parentMaster->numEntries) {
                    namePtr = parentMaster->entries[cascadePtr->index]->namePtr;
                }
                if (parentMaster != parentPtr) {
                    ConfigureEntryWith(cascadePtr, "-menu", namePtr);
                }
            }
        }
        Kel_Release((ClientData)cascadePtr);
    }
    // Looked up again by the saved path, as the old pointer may have been freed while the cascades
    // were reconfigured. The record goes only if no cascade or toplevel still uses the name.
    refPtr = QoFindMenuReferences(interp, path.c_str());
    if (refPtr != NULL) {
        QoFreeMenuReferences(refPtr);
    }
    menuPtr->menuRefPtr = NULL;
    if (!wasMaster) {
        QoMenu *masterPtr = menuPtr->masterMenuPtr;
        // The walk starts at the master, which is the head of the chain. A clone that
        // QoDestroyMenu has already unlinked is not found, and the chain then stays as it is.
        for (QoMenu *p = masterPtr; p != NULL; p = p->nextInstancePtr) {
            if (p->nextInstancePtr == menuPtr) {
                p->nextInstancePtr = menuPtr->nextInstancePtr;
                break;
            }
        }
        // The former clone becomes its own master with an empty chain, so nothing reached through
        // it later leads back to the old instances.
        menuPtr->masterMenuPtr = menuPtr;
        menuPtr->nextInstancePtr = NULL;
    } else if (menuPtr->nextInstancePtr != NULL) {
        // Clones point to their master through masterMenuPtr, so a master may not go first.
        // QoDestroyMenu keeps this rule by emptying the chain before it calls here.
        Kel_Panic("Attempting to delete master menu when there are still clones.");
    }
    // Entries go from last to first, and each is taken out of the array and the count before it is
    // released. With three entries the first pass clears slot 2 and sets the count to 2, so code
    // run by the release sees a consistent, shorter menu.
    for (int i = menuPtr->numEntries - 1; i >= 0; i--) {
        QoMenuEntry *mePtr = menuPtr->entries[i];
        menuPtr->entries[i] = NULL;
        menuPtr->numEntries = i;
        Kel_EventuallyFree((ClientData)mePtr, QoMenuDestroyEntry);
    }
    if (menuPtr->entries != NULL) {
        Kel_Free((char *)menuPtr->entries);
        menuPtr->entries = NULL;
    }
    menuPtr->numEntries = 0;
    QoMenuFreeDrawOptions(menuPtr);
    // The option values are freed last, since the steps before still work with the configured
    // menu.
    Qo_FreeConfigOptions((char *)menuPtr, menuPtr->optionTablesPtr->menuOptionTable,
                         menuPtr->qowin);
}

/* Creates or drops the tear-off entry of one instance as -tearoff asks. */
int SyncTearoffEntry(QoMenu *menuPtr) {
    // A tear-off entry can stand only at index 0, so that slot tells whether one exists. Calling
    // this when the option and the entry already agree changes nothing.
    bool has = menuPtr->numEntries > 0 && menuPtr->entries[0]->type == QO_TEAROFF_ENTRY;
    if (menuPtr->tearoff && !has) {
        QoMenuEntry *mePtr = QoMenuNewEntry(menuPtr, 0, QO_TEAROFF_ENTRY);
        if (mePtr == NULL) {
            return KEL_ERROR;
        }
    } else if (!menuPtr->tearoff && has) {
        Kel_EventuallyFree((ClientData)menuPtr->entries[0], QoMenuDestroyEntry);
        // The remaining entries move down and are renumbered, because other code finds an entry's
        // counterpart by its index. Tear-off, A, B becomes A, B with indexes 0 and 1.
        for (int i = 0; i < menuPtr->numEntries - 1; i++) {
            menuPtr->entries[i] = menuPtr->entries[i + 1];
            menuPtr->entries[i]->index = i;
        }
        menuPtr->numEntries--;
        // An empty menu has a NULL array, the same state that DestroyMenuInstance leaves.
        if (menuPtr->numEntries == 0) {
            Kel_Free((char *)menuPtr->entries);
            menuPtr->entries = NULL;
        }
        // The active index follows its entry: 3 becomes 2, the tear-off entry itself at 0 becomes
        // -1 for none, and -1 stays as it is.
        if (menuPtr->active == 0) {
            menuPtr->active = -1;
        } else if (menuPtr->active > 0) {
            menuPtr->active--;
        }
    }
    return KEL_OK;
}

} // namespace

extern "C" {

// Clones a submenu on behalf of a cascade in pathMaster. It puts pathMaster on the path first, so
// that deeper cascades leading back to it are left unresolved as well.
int QoCloneMenuOnPath(QoMenu *pathMaster, QoMenu *menuPtr, Kel_Obj *newMenuNamePtr,
                      Kel_Obj *newMenuTypePtr) {
    QoMenu *masterPtr = menuPtr->masterMenuPtr;
    if (masterPtr == pathMaster || OnClonePath(masterPtr)) {
        // KEL_OK here means that no clone was made, because it would close a cycle. Callers have
        // to look up the new name to learn whether a menu exists.
        return KEL_OK;
    }
    // Pushed only when not yet present, and popped only if pushed here, so an outer call's mark on
    // the same master survives.
    bool pushed = !OnClonePath(pathMaster);
    if (pushed) {
        clonePath.push_back(pathMaster);
    }
    int code = QoCloneMenu(masterPtr, newMenuNamePtr, newMenuTypePtr);
    if (pushed) {
        clonePath.pop_back();
    }
    return code;
}

// The caller must hold a reference to newMenuNamePtr, since the name is read again after the words
// of the command are released. A NULL type gives a normal menu. The result is an error if the new
// menu can't be found afterwards or doesn't match its source.
int QoCloneMenu(QoMenu *menuPtr, Kel_Obj *newMenuNamePtr, Kel_Obj *newMenuTypePtr) {
    Kel_Interp *interp = menuPtr->interp;
    int type = QO_MASTER_MENU;
    if (newMenuTypePtr != NULL &&
        Kel_GetIndexFromObj(interp, newMenuTypePtr, menuTypeNames, "menu type", 0, &type) != KEL_OK) {
        return KEL_ERROR;
    }
    QoMenu *masterPtr = menuPtr->masterMenuPtr;
    // From here on there is no early return, so that this push is matched by the pop at the end.
    // While the master is on the path, cascades below that point back to it are skipped.
    clonePath.push_back(masterPtr);
    // The script command can destroy the source menu; holding it keeps the record readable for the
    // checks that follow.
    Kel_Preserve((ClientData)menuPtr);
    Kel_Obj *words[4] = {WordObj("qoMenuDup"), WordObj(Qo_PathName(menuPtr->qowin)),
                         newMenuNamePtr, WordObj(menuTypeNames[type])};
    // The other three words came from WordObj with a reference of their own. The caller's word
    // needs one more, because the loop below drops one from each.
    Kel_IncrRefCount(newMenuNamePtr);
    int code = Kel_EvalObjv(interp, 4, words, 0);
    for (Kel_Obj *w : words) {
        Kel_DecrRefCount(w);
    }
    QoMenuReferences *refPtr = QoFindMenuReferencesObj(interp, newMenuNamePtr);
    QoMenu *newPtr = refPtr != NULL ? refPtr->menuPtr : NULL;
    // A script that reports success is not enough. The new name must lead to a different menu with
    // as many entries as the source, since clone entries are matched to master entries by index,
    // and the source window must still exist.
    if (code == KEL_OK && (newPtr == NULL || menuPtr->qowin == NULL ||
                           newPtr->numEntries != menuPtr->numEntries || newPtr == menuPtr)) {
        code = KEL_ERROR;
    }
    if (code == KEL_OK) {
        /* Into the master's chain: after the source when it ends the chain, else after the
         * master. */
        QoMenu *afterPtr = menuPtr->nextInstancePtr == NULL ? menuPtr : masterPtr;
        newPtr->nextInstancePtr = afterPtr->nextInstancePtr;
        afterPtr->nextInstancePtr = newPtr;
        newPtr->masterMenuPtr = masterPtr;
        /* The master's bindings apply to the clone: its path follows the clone's own tag. */
        Kel_Obj *bt[2] = {WordObj("bindtags"), WordObj(Qo_PathName(newPtr->qowin))};
        if (Kel_EvalObjv(interp, 2, bt, 0) == KEL_OK) {
            // The tag list is copied because the result object belongs to the interpreter and is
            // replaced by the next command.
            Kel_Obj *tagsPtr = Kel_DuplicateObj(Kel_GetObjResult(interp));
            Kel_IncrRefCount(tagsPtr);
            int n;
            Kel_Obj **elems;
            if (Kel_ListObjGetElements(NULL, tagsPtr, &n, &elems) == KEL_OK) {
                for (int i = 0; i < n; i++) {
                    if (strcmp(Kel_GetString(elems[i]), Qo_PathName(newPtr->qowin)) == 0) {
                        Kel_Obj *m = Kel_NewStringObj(Qo_PathName(masterPtr->qowin), -1);
                        // Tags of ".c Menu all" for a clone of ".m" become ".c .m Menu all". The
                        // loop ends right after the insertion, as the element array was obtained
                        // before the list changed.
                        Kel_ListObjReplace(NULL, tagsPtr, i + 1, 0, 1, &m);
                        break;
                    }
                }
                Kel_Obj *set[3] = {bt[0], bt[1], tagsPtr};
                Kel_EvalObjv(interp, 3, set, 0);
            }
            Kel_DecrRefCount(tagsPtr);
        }
        Kel_DecrRefCount(bt[0]);
        Kel_DecrRefCount(bt[1]);
        Kel_ResetResult(interp);
        /* Every cascade of the clone shows its own clone of the submenu. */
        for (int i = 0; i < menuPtr->numEntries && i < newPtr->numEntries; i++) {
            QoMenuEntry *mePtr = menuPtr->entries[i];
            if (mePtr->type != QO_CASCADE_ENTRY || mePtr->childMenuRefPtr == NULL ||
                mePtr->childMenuRefPtr->menuPtr == NULL) {
                continue;
            }
            // The submenu is cloned from its master even if the source's cascade shows a clone, so
            // the new one joins the right chain.
            QoMenu *subMaster = mePtr->childMenuRefPtr->menuPtr->masterMenuPtr;
            if (OnClonePath(subMaster)) {
                continue;
            }
            // This parent object is handed over without a reference; QoNewMenuName takes one and
            // drops it, which frees the object.
            Kel_Obj *parentPtr = Kel_NewStringObj(Qo_PathName(newPtr->qowin), -1);
            Kel_Obj *subNamePtr = QoNewMenuName(interp, parentPtr, subMaster);
            Kel_IncrRefCount(subNamePtr);
            Kel_Preserve((ClientData)newPtr);
            // The recursion ends because each level puts its own master on the path. After the
            // nested scripts the clone and its entry are checked again before the cascade is
            // pointed at the new submenu.
            if (QoCloneMenu(subMaster, subNamePtr, NULL) == KEL_OK && newPtr->qowin != NULL &&
                i < newPtr->numEntries) {
                ConfigureEntryWith(newPtr->entries[i], "-menu", subNamePtr);
            }
            Kel_Release((ClientData)newPtr);
            Kel_DecrRefCount(subNamePtr);
        }
        // A submenu that could not be cloned does not fail this clone, so any message it left is
        // dropped.
        Kel_ResetResult(interp);
    }
    Kel_Release((ClientData)menuPtr);
    clonePath.pop_back();
    return code;
}

// Builds an unused path below parentPtr from the menu's own path. Parent ".top" and menu
// ".file.sub" give ".top.#file#sub"; if that is taken, ".top.#file#sub1" is tried next. The
// returned object has no reference yet, so the caller takes one.
Kel_Obj *QoNewMenuName(Kel_Interp *interp, Kel_Obj *parentPtr, QoMenu *menuPtr) {
    // Taking and dropping a reference frees a parent object made just for this call, and leaves
    // one the caller holds unharmed.
    Kel_IncrRefCount(parentPtr);
    std::string base = Kel_GetString(parentPtr);
    Kel_DecrRefCount(parentPtr);
    std::string child = Qo_PathName(menuPtr->qowin);
    std::replace(child.begin(), child.end(), '.', '#');
    // The root window's path is "." and already ends in the separator; adding another would give
    // "..#file".
    if (base.empty() || base.back() != '.') {
        base += '.';
    }
    base += child;
    std::string name = base;
    Qo_Window mainWin = Qo_MainWindow(interp);
    for (int i = 1;; i++) {
        Kel_CommandInfo info;
        // A name has to be free both as a command and as a window path, since a menu window uses
        // it for both. Without a main window only the command can be checked.
        bool taken = Kel_GetCommandInfo(interp, name.c_str(), &info) != 0;
        if (!taken && mainWin != NULL) {
            QoWindow *winPtr = (QoWindow *)mainWin;
            taken = Kel_FindHashEntry(&winPtr->mainPtr->nameTable, name.c_str()) != NULL;
        }
        if (!taken) {
            break;
        }
        name = base + std::to_string(i);
    }
    return Kel_NewStringObj(name.c_str(), (int)name.size());
}

// Applies the same words to the whole chain, whichever instance was passed in, so that clones look
// like their master. Should one instance fail, those already changed are put back, which is why
// each keeps its old values in errorStructPtr until the second loop.
int QoConfigureMenu(Kel_Interp *interp, QoMenu *menuPtr, int objc, Kel_Obj *const objv[]) {
    QoMenu *masterPtr = menuPtr->masterMenuPtr;
    int code = KEL_OK;
    QoMenu *failedAt = NULL;
    for (QoMenu *p = masterPtr; p != NULL; p = p->nextInstancePtr) {
        p->errorStructPtr = (Qo_SavedOptions *)Kel_Alloc(sizeof(Qo_SavedOptions));
        if (Qo_SetOptions(interp, (char *)p, p->optionTablesPtr->menuOptionTable, objc, objv,
                          p->qowin, p->errorStructPtr, NULL) != KEL_OK) {
            Kel_Free((char *)p->errorStructPtr);
            p->errorStructPtr = NULL;
            code = KEL_ERROR;
            // Nothing is saved for this instance, so the second loop stops before it. The
            // instances ahead of it are rolled back.
            failedAt = p;
            break;
        }
        // The type is settled at the first configuration and then kept. The lookup gets a NULL
        // interpreter and so leaves no message; an unknown word keeps the normal type. A menubar
        // gets no QopMakeMenuWindow call, unlike the other two types.
        if (p->menuType == QO_UNKNOWN_MENU) {
            int type = QO_MASTER_MENU;
            if (p->menuTypePtr != NULL) {
                Kel_GetIndexFromObj(NULL, p->menuTypePtr, menuTypeNames, NULL, 0, &type);
            }
            p->menuType = type;
            if (type == QO_MASTER_MENU) {
                QopMakeMenuWindow(p->qowin, 1);
            } else if (type == QO_TEAROFF_MENU) {
                QopMakeMenuWindow(p->qowin, 0);
            }
        }
        if (SyncTearoffEntry(p) != KEL_OK) {
            code = KEL_ERROR;
            // Here the options of this instance were already stored, so the rollback has to
            // include it and stops at the next one. If it is the last, failedAt is NULL and the
            // loop runs to the end.
            failedAt = p->nextInstancePtr;
            Kel_SetResult(interp, (char *)"couldn't create menu entry", KEL_STATIC);
            break;
        }
        QoMenuConfigureDrawOptions(p);
        // Entries are worked out again with no words of their own, after the menu's options and
        // draw options are in place.
        for (int i = 0; i < p->numEntries; i++) {
            QoConfigureMenuEntry(p->entries[i], 0, NULL);
        }
        QoEventuallyRecomputeMenu(p);
    }
    for (QoMenu *p = masterPtr; p != NULL && p != failedAt; p = p->nextInstancePtr) {
        if (p->errorStructPtr == NULL) {
            continue;
        }
        if (code != KEL_OK) {
            Qo_RestoreSavedOptions(p->errorStructPtr);
            // The restored -tearoff may disagree with the entries: after a failed change from 1 to
            // 0, the tear-off entry was removed and has to be made again.
            SyncTearoffEntry(p);
            QoMenuConfigureDrawOptions(p);
            QoEventuallyRecomputeMenu(p);
        } else {
            Qo_FreeSavedOptions(p->errorStructPtr);
        }
        // Restoring or freeing the saved options deals with the values inside; the structure
        // itself was allocated above and is freed here.
        Kel_Free((char *)p->errorStructPtr);
        p->errorStructPtr = NULL;
    }
    return code;
}

// Configures entry index in the master first and then in each clone that has it. When a cascade's
// -menu changes, each clone drops its old copy of the submenu and gets a new one, as clones show
// clones and not the named menu.
int QoConfigureMenuCloneEntries(Kel_Interp *interp, QoMenu *menuPtr, int index, int objc,
                                Kel_Obj *const objv[]) {
    QoMenu *masterPtr = menuPtr->masterMenuPtr;
    if (index >= masterPtr->numEntries) {
        return KEL_OK;
    }
    QoMenuEntry *mePtr = masterPtr->entries[index];
    bool cascade = mePtr->type == QO_CASCADE_ENTRY;
    // The old name is copied because configuring the entry can free the string. Whether there was
    // a name is kept apart, so that no name and an empty name count as different.
    std::string oldName = cascade && mePtr->namePtr != NULL ? Kel_GetString(mePtr->namePtr) : "";
    bool hadName = cascade && mePtr->namePtr != NULL;
    Kel_Preserve((ClientData)masterPtr);
    // If the words are wrong for the master, the clones are left untouched.
    if (QoConfigureMenuEntry(mePtr, objc, objv) != KEL_OK) {
        Kel_Release((ClientData)masterPtr);
        return KEL_ERROR;
    }
    bool changed = false;
    if (cascade) {
        bool hasName = mePtr->namePtr != NULL;
        changed = hasName != hadName || (hasName && oldName != Kel_GetString(mePtr->namePtr));
    }
    int code = KEL_OK;
    for (QoMenu *p = masterPtr->nextInstancePtr; p != NULL; p = p->nextInstancePtr) {
        if (index >= p->numEntries) {
            continue;
        }
        QoMenuEntry *cloneEntry = p->entries[index];
        Kel_Preserve((ClientData)cloneEntry);
        if (changed && cloneEntry->childMenuRefPtr != NULL &&
            cloneEntry->childMenuRefPtr->menuPtr != NULL) {
            QoMenu *subPtr = cloneEntry->childMenuRefPtr->menuPtr;
            // Only a clone of the old submenu belongs to this instance and may go; a cascade that
            // names a master leaves it alone. This comes before the new words are applied, while
            // the entry still refers to the old submenu.
            if (subPtr->masterMenuPtr != subPtr) {
                QoDestroyMenuWindow(subPtr);
            }
        }
        // Destroying the submenu can have taken this clone or its entry along, so both are checked
        // before the entry is configured. The entry is still readable because it was preserved
        // above.
        if (p->qowin == NULL || cloneEntry->menuPtr == NULL ||
            QoConfigureMenuEntry(cloneEntry, objc, objv) != KEL_OK) {
            Kel_Release((ClientData)cloneEntry);
            code = KEL_ERROR;
            break;
        }
        // The words just applied gave the clone's entry the master's text for -menu. If a menu of
        // that name exists, the text is now replaced by the name of a clone of its own; otherwise
        // it stays.
        if (changed && mePtr->namePtr != NULL) {
            QoMenuReferences *refPtr = QoFindMenuReferencesObj(interp, mePtr->namePtr);
            if (refPtr != NULL && refPtr->menuPtr != NULL) {
                Kel_Obj *namePtr = QoNewMenuName(interp, Kel_NewStringObj(Qo_PathName(p->qowin), -1),
                                                 refPtr->menuPtr);
                Kel_IncrRefCount(namePtr);
                Kel_Obj *typePtr = WordObj("normal");
                if (QoCloneMenuOnPath(masterPtr, refPtr->menuPtr, namePtr, typePtr) == KEL_OK) {
                    // QoCloneMenuOnPath also reports success when it refuses a cycle, so the new
                    // menu has to be found before the cascade is pointed at it.
                    QoMenuReferences *newRef = QoFindMenuReferencesObj(interp, namePtr);
                    if (newRef != NULL && newRef->menuPtr != NULL && cloneEntry->menuPtr != NULL) {
                        ConfigureEntryWith(cloneEntry, "-menu", namePtr);
                    }
                }
                Kel_ResetResult(interp);
                Kel_DecrRefCount(typePtr);
                Kel_DecrRefCount(namePtr);
            }
        }
        Kel_Release((ClientData)cloneEntry);
    }
    Kel_Release((ClientData)masterPtr);
    return code;
}

// Replaces the menubar of a toplevel. The caller passes the old name as well, since the toplevel's
// node in that name's list can be found only through it. A NULL or empty new name just removes the
// menubar.
void QoSetWindowMenuBar(Kel_Interp *interp, Qo_Window qowin, const char *oldMenuName,
                        const char *menuName) {
    QoMenuInit();
    if (oldMenuName != NULL) {
        QoMenuReferences *refPtr = QoFindMenuReferences(interp, oldMenuName);
        if (refPtr != NULL) {
            if (refPtr->menuPtr != NULL) {
                // The toplevel shows a clone, found in the chain by its type and
                // parentTopLevelPtr. Destroying it changes the chain, so the walk ends there.
                for (QoMenu *p = refPtr->menuPtr->masterMenuPtr; p != NULL; p = p->nextInstancePtr) {
                    if (p->menuType == QO_MENUBAR && p->parentTopLevelPtr == qowin) {
                        QoDestroyMenuWindow(p);
                        break;
                    }
                }
            }
            // Looked up anew because destroying the clone can release the record.
            refPtr = QoFindMenuReferences(interp, oldMenuName);
            if (refPtr != NULL) {
                QoMenuTopLevelList **pp = &refPtr->topLevelListPtr;
                while (*pp != NULL) {
                    if ((*pp)->qowin == qowin) {
                        QoMenuTopLevelList *gone = *pp;
                        *pp = gone->nextPtr;
                        Kel_Free((char *)gone);
                        break;
                    }
                    pp = &(*pp)->nextPtr;
                }
                QoFreeMenuReferences(refPtr);
            }
        }
    }
    if (menuName != NULL && menuName[0] != '\0') {
        // The record is made even if no such menu exists yet, so that the toplevel is remembered
        // under the name.
        QoMenuReferences *refPtr = QoCreateMenuReferences(interp, menuName);
        bool installed = false;
        if (refPtr->menuPtr != NULL) {
            QoMenu *masterPtr = refPtr->menuPtr->masterMenuPtr;
            Kel_Obj *namePtr = QoNewMenuName(interp, Kel_NewStringObj(Qo_PathName(qowin), -1),
                                             masterPtr);
            Kel_IncrRefCount(namePtr);
            Kel_Obj *typePtr = WordObj("menubar");
            if (QoCloneMenu(masterPtr, namePtr, typePtr) == KEL_OK) {
                QoMenuReferences *cloneRef = QoFindMenuReferencesObj(interp, namePtr);
                if (cloneRef != NULL && cloneRef->menuPtr != NULL) {
                    QoMenu *clonePtr = cloneRef->menuPtr;
                    // This mark is what lets the search above find the clone when the menubar is
                    // replaced later.
                    clonePtr->parentTopLevelPtr = qowin;
                    Kel_Obj *words[2] = {WordObj("-cursor"), WordObj("")};
                    // QoConfigureMenu goes over the whole chain, so the cursor is cleared on the
                    // master and its other clones too.
                    QoConfigureMenu(interp, clonePtr, 2, words);
                    Kel_DecrRefCount(words[0]);
                    Kel_DecrRefCount(words[1]);
                    QopSetWindowMenuBar(qowin, clonePtr);
                    installed = true;
                }
            }
            Kel_ResetResult(interp);
            Kel_DecrRefCount(typePtr);
            Kel_DecrRefCount(namePtr);
            // Cloning runs scripts that can free the record, so it is fetched again. Creating it
            // if needed means the list below has a record to hang on.
            refPtr = QoCreateMenuReferences(interp, menuName);
        }
        if (!installed) {
            QopSetWindowMenuBar(qowin, NULL);
        }
        // The node is added whether or not a menubar was installed; QoDestroyMenu uses the list to
        // take menubars away when the menu goes.
        QoMenuTopLevelList *nodePtr = (QoMenuTopLevelList *)Kel_Alloc(sizeof(QoMenuTopLevelList));
        nodePtr->qowin = qowin;
        nodePtr->nextPtr = refPtr->topLevelListPtr;
        refPtr->topLevelListPtr = nodePtr;
    } else {
        QopSetWindowMenuBar(qowin, NULL);
    }
    QopSetMainMenubar(interp, qowin, menuName);
}

void QoDestroyMenuWindow(QoMenu *menuPtr) {
    std::vector<QoMenu *> visited;
    DestroyMenuWindowVisit(menuPtr, visited);
}

// Destroys an instance; for a master, all its clones go first. The pending flag turns a nested
// call for the same master into a no-op while its clones are being destroyed.
void QoDestroyMenu(QoMenu *menuPtr) {
    if (menuPtr->menuFlags & QO_MENU_DELETION_PENDING) {
        return;
    }
    Kel_Preserve((ClientData)menuPtr);
    if (menuPtr->masterMenuPtr == menuPtr) {
        menuPtr->menuFlags |= QO_MENU_DELETION_PENDING;
        while (menuPtr->nextInstancePtr != NULL) {
            // Each clone is unlinked before its window is destroyed, so the loop moves on whatever
            // that destruction does. M, A, B becomes M, B on the first pass.
            QoMenu *clonePtr = menuPtr->nextInstancePtr;
            menuPtr->nextInstancePtr = clonePtr->nextInstancePtr;
            clonePtr->nextInstancePtr = NULL;
            if (clonePtr->qowin != NULL) {
                Qo_DestroyWindow(clonePtr->qowin);
            }
        }
        menuPtr->menuFlags &= ~QO_MENU_DELETION_PENDING;
    }
    // Toplevels listed under this name lose their menubar. Their nodes stay in the list, so the
    // record outlives the menu and still knows them.
    if (menuPtr->menuRefPtr != NULL && menuPtr->menuRefPtr->menuPtr == menuPtr) {
        for (QoMenuTopLevelList *p = menuPtr->menuRefPtr->topLevelListPtr; p != NULL; p = p->nextPtr) {
            QopSetWindowMenuBar(p->qowin, NULL);
        }
    }
    DestroyMenuInstance(menuPtr);
    Kel_Release((ClientData)menuPtr);
}

void QoUnhookCascadeEntry(QoMenuEntry *mePtr) {
    QoMenuReferences *refPtr = mePtr->childMenuRefPtr;
    if (refPtr == NULL) {
        return;
    }
    // Walking with a pointer to the link lets the first and later entries be removed in the same
    // way. The entry's own links are cleared before the record is released, as it may be freed at
    // the end.
    QoMenuEntry **pp = &refPtr->parentEntryPtr;
    while (*pp != NULL) {
        if (*pp == mePtr) {
            *pp = mePtr->nextCascadePtr;
            break;
        }
        pp = &(*pp)->nextCascadePtr;
    }
    mePtr->nextCascadePtr = NULL;
    mePtr->childMenuRefPtr = NULL;
    QoFreeMenuReferences(refPtr);
}

// The table is made on first use, one per interpreter, and is freed by DestroyMenuHashTable along
// with the interpreter's data.
Kel_HashTable *QoGetMenuHashTable(Kel_Interp *interp) {
    Kel_HashTable *tablePtr = (Kel_HashTable *)Kel_GetAssocData(interp, "qoMenus", NULL);
    if (tablePtr == NULL) {
        tablePtr = (Kel_HashTable *)Kel_Alloc(sizeof(Kel_HashTable));
        Kel_InitHashTable(tablePtr, KEL_STRING_KEYS);
        Kel_SetAssocData(interp, "qoMenus", DestroyMenuHashTable, (ClientData)tablePtr);
    }
    return tablePtr;
}

QoMenuReferences *QoCreateMenuReferences(Kel_Interp *interp, const char *pathName) {
    Kel_HashTable *tablePtr = QoGetMenuHashTable(interp);
    int isNew;
    Kel_HashEntry *hPtr = Kel_CreateHashEntry(tablePtr, pathName, &isNew);
    if (!isNew) {
        return (QoMenuReferences *)Kel_GetHashValue(hPtr);
    }
    QoMenuReferences *refPtr = (QoMenuReferences *)Kel_Alloc(sizeof(QoMenuReferences));
    // Zeroing leaves the menu, the cascade list and the toplevel list empty. A new record has no
    // user yet, so the caller fills one of them in.
    memset(refPtr, 0, sizeof(*refPtr));
    refPtr->hashEntryPtr = hPtr;
    Kel_SetHashValue(hPtr, refPtr);
    return refPtr;
}

// Returns NULL for an unknown path and makes no record, unlike QoCreateMenuReferences.
QoMenuReferences *QoFindMenuReferences(Kel_Interp *interp, const char *pathName) {
    Kel_HashEntry *hPtr = Kel_FindHashEntry(QoGetMenuHashTable(interp), pathName);
    return hPtr != NULL ? (QoMenuReferences *)Kel_GetHashValue(hPtr) : NULL;
}

QoMenuReferences *QoFindMenuReferencesObj(Kel_Interp *interp, Kel_Obj *objPtr) {
    return QoFindMenuReferences(interp, Kel_GetString(objPtr));
}

int QoFreeMenuReferences(QoMenuReferences *menuRefPtr) {
    // A name is in use while a menu, a cascade or a toplevel refers to it. Only when all three are
    // gone does the record go, with result 1; after that the caller must not use the pointer.
    if (menuRefPtr->menuPtr == NULL && menuRefPtr->parentEntryPtr == NULL &&
        menuRefPtr->topLevelListPtr == NULL) {
        Kel_DeleteHashEntry(menuRefPtr->hashEntryPtr);
        Kel_Free((char *)menuRefPtr);
        return 1;
    }
    return 0;
}

} // extern "C"
