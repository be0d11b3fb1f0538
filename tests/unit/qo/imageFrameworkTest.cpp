// The image framework's C interface: master data and names by image name, deletion through
// Qo_DeleteImage, an application's images deleted with its main window while a use remains,
// string-interface image types, and Qo_SetTSOrigin.
#include "qoFixture.h"
#include "qoImgPhoto.h"
#include "qoOS2Int.h"
#include "qoOS2Draw.h"

#include <string>
#include <vector>

namespace {

// Exercises images from both sides, creating them by script and reading, using and deleting them
// through the C calls. A use taken with Qo_GetImage outlives deletion of its image: the user is
// told through Changed, and what is left of the master goes when that use is freed. The callbacks
// only bump file-level counters or record strings, so changes is set to 0 just before the step
// being counted.
int changes = 0;
void Changed(ClientData, int, int, int, int, int, int) { changes++; }

/* A string-interface type that records the strings it was given. */
std::vector<std::string> seen;
int deleted = 0;
// Stores the name and then the arguments. A missing NULL after the last argument adds an extra
// string, which makes the comparison in the test fail. With "-fail" first it returns an error
// without leaving a message.
int OldCreate(Kel_Interp *, char *name, int argc, char **argv, Qo_ImageType *, Qo_ImageMaster,
              ClientData *dataPtr) {
    seen.assign(1, name);
    for (int i = 0; i < argc; i++) {
        seen.push_back(argv[i]);
    }
    if (argv[argc] != NULL) {
        seen.push_back("no NULL at the end");
    }
    *dataPtr = (ClientData)&seen;
    return argc > 0 && std::string(argv[0]) == "-fail" ? KEL_ERROR : KEL_OK;
}
ClientData OldGet(Qo_Window, ClientData data) { return data; }
void OldDisplay(ClientData, Display *, Drawable, int, int, int, int, int, int) {}
void OldFree(ClientData, Display *) {}
void OldDelete(ClientData) { deleted++; }

// The create procedure takes strings where the type's field expects objects, so the pointer is
// cast through a plain function type. Registering with Qo_CreateOldImageType is what makes the
// framework pass strings.
Qo_ImageType oldType = {
    "oldstyle", (Qo_ImageCreateProc *)(void (*)(void))OldCreate, OldGet, OldDisplay, OldFree,
    OldDelete, NULL, NULL,
};

class ImageFrameworkTest : public QoTest {};

TEST_F(ImageFrameworkTest, MasterDataNamesAndDeletionByName) {
    ASSERT_EQ("fw", Eval("image create photo fw -width 3 -height 2"));
    Qo_ImageType *typePtr = NULL;
    ClientData data = Qo_GetImageMasterData(interp(), "fw", &typePtr);
    EXPECT_EQ(&qoPhotoImageType, typePtr);
    EXPECT_EQ((ClientData)Qo_FindPhoto(interp(), "fw"), data);
    Qo_Image image = Qo_GetImage(interp(), mainWindow(), "fw", Changed, NULL);
    ASSERT_NE(nullptr, image);
    int w = 0, h = 0;
    Qo_SizeOfImage(image, &w, &h);
    EXPECT_EQ(3, w);
    EXPECT_EQ(2, h);
    /* Qo_NameOfImage gives the table's key, through the photo's master handle. */
    EXPECT_STREQ("fw", Qo_NameOfImage(((PhotoMaster *)data)->imageMaster));
    changes = 0;
    // The use taken above is still open, so deletion reports one change and clears type and data,
    // but the name stays listed until Qo_FreeImage.
    Qo_DeleteImage(interp(), "fw");
    EXPECT_EQ(1, changes);
    data = Qo_GetImageMasterData(interp(), "fw", &typePtr);
    EXPECT_EQ(nullptr, typePtr);
    EXPECT_EQ(nullptr, Qo_FindPhoto(interp(), "fw"));
    EXPECT_EQ("fw", Eval("image names"));
    Qo_FreeImage(image);
    EXPECT_EQ("", Eval("image names"));
    data = Qo_GetImageMasterData(interp(), "nosuch", &typePtr);
    EXPECT_EQ(nullptr, data);
    EXPECT_EQ(nullptr, typePtr);
    // Deleting an unknown name does nothing, unlike fetching one, which leaves an error message.
    Qo_DeleteImage(interp(), "nosuch");
    Kel_ResetResult(interp());
    EXPECT_EQ(nullptr, Qo_GetImage(interp(), mainWindow(), "nosuch", Changed, NULL));
    EXPECT_STREQ("image \"nosuch\" doesn't exist", Kel_GetStringResult(interp()));
}

TEST_F(ImageFrameworkTest, StringInterfaceTypesGetStrings) {
    Qo_CreateOldImageType(&oldType);
    EXPECT_EQ("photo bitmap oldstyle", Eval("image types"));
    EXPECT_EQ("os", Eval("image create oldstyle os -a 1 -b {x y}"));
    EXPECT_EQ((std::vector<std::string>{"os", "-a", "1", "-b", "x y"}), seen);
    EXPECT_EQ("oldstyle", Eval("image type os"));
    // Creating under an existing name deletes the old image's data first, so the failure leaves no
    // image called os at all.
    EXPECT_EQ("error: ", Eval("image create oldstyle os -fail"));
    /* The replaced image's data went; the failed one's is its type's to free. */
    EXPECT_EQ(1, deleted);
    EXPECT_EQ("-1", Eval("lsearch [image names] os"));
}

TEST_F(ImageFrameworkTest, AnApplicationsImagesGoWithItsMainWindowWhileAUseRemains) {
    // A second interpreter has its own main window, which can be destroyed without touching the
    // fixture's.
    Kel_Interp *other = Kel_CreateInterp();
    ASSERT_EQ(KEL_OK, Kel_Init(other));
    ASSERT_EQ(KEL_OK, Qo_Init(other)) << Kel_GetStringResult(other);
    ASSERT_EQ(KEL_OK, Kel_Eval(other, "image create photo kept; kept put red -to 0 0 4 4;"
                                      " image create bitmap gone"));
    Qo_Image image = Qo_GetImage(other, Qo_MainWindow(other), "kept", Changed, NULL);
    ASSERT_NE(nullptr, image);
    changes = 0;
    Qo_DestroyWindow(Qo_MainWindow(other));
    EXPECT_EQ(1, changes);
    /* The master outlives its table and goes with its last use. */
    Qo_FreeImage(image);
    Kel_DeleteInterp(other);
    // Runs the idle work still queued, so none of it is left for a later test.
    while (Kel_DoOneEvent(KEL_IDLE_EVENTS | KEL_DONT_WAIT)) {
    }
}

TEST_F(ImageFrameworkTest, TileOriginsAreRelativeToTheToplevel) {
    Qo_Window top = Qo_CreateWindowFromPath(interp(), mainWindow(), ".tso", "");
    Qo_Window child = Qo_CreateWindowFromPath(interp(), top, ".tso.c", NULL);
    ASSERT_NE(nullptr, child);
    Qo_MoveWindow(child, 5, 7);
    Qo_SetWindowBorderWidth(child, 2);
    GC gc = XCreateGC(Qo_Display(top), RootWindow(Qo_Display(top), 0), 0, NULL);
    Qo_SetTSOrigin(child, gc, 10, 10);
    // The child's interior starts at its position plus its border: 5 + 2 = 7 across and 7 + 2 = 9
    // down. Taken from the requested 10, that leaves 3 and 1.
    EXPECT_EQ(3, QoGCOf(gc)->ts_x_origin);
    EXPECT_EQ(1, QoGCOf(gc)->ts_y_origin);
    XFreeGC(Qo_Display(top), gc);
    Qo_DestroyWindow(top);
}

} // namespace
