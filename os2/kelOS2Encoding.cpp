// The system encoding of the OS/2 layer: the encoding name of a code page and the initial
// system encoding taken from the process code page.
#include "kelOS2Int.h"

#include <os2cp.h>

#include <stdio.h>
#include <string.h>

namespace {

/* Code pages whose encoding files are named after their standard rather than the number. */
struct CodePageName {
    ULONG codePage;
    const char *name;
};

const CodePageName codePageNames[] = {
    {1208, "utf-8"},      {819, "iso8859-1"},   {912, "iso8859-2"},   {913, "iso8859-3"},
    {914, "iso8859-4"},   {915, "iso8859-5"},   {1089, "iso8859-6"},  {813, "iso8859-7"},
    {916, "iso8859-8"},   {920, "iso8859-9"},   {919, "iso8859-10"},  {921, "iso8859-13"},
    {923, "iso8859-15"},  {878, "koi8-r"},      {1168, "koi8-u"},     {954, "euc-jp"},
    {943, "cp932"},       {970, "euc-kr"},      {1381, "euc-cn"},     {1383, "euc-cn"},
    {1386, "cp936"},      {1275, "macRoman"},
};

/* Held for the life of the process from when it is first read, so that the encoding is
 * loaded once; read when first used rather than at start-up. */
Kel_Encoding latin1Encoding;

} // namespace

extern "C" {

void KelOS2CodePageEncoding(unsigned long codePage, char *buffer, size_t size) {
    for (const CodePageName &entry : codePageNames) {
        if (entry.codePage == codePage) {
            snprintf(buffer, size, "%s", entry.name);
            return;
        }
    }
    snprintf(buffer, size, "cp%lu", codePage);
}

void KelpSetInitialEncodings(void) {
    static int libraryPathConverted = 0;
    ULONG codePages[1];
    ULONG length;
    APIRET rc = DosQueryCp(sizeof(codePages), codePages, &length);
    kelOS2LastRc = rc;
    /* A list too small for every prepared code page still holds the process's own. */
    if ((rc == NO_ERROR || rc == ERROR_CPLIST_TOO_SMALL) && length >= sizeof(ULONG)) {
        char name[32];
        KelOS2CodePageEncoding(codePages[0], name, sizeof(name));
        if (Kel_SetSystemEncoding(nullptr, name) != KEL_OK) {
            Kel_SetSystemEncoding(nullptr, nullptr);
        }
    } else {
        Kel_SetSystemEncoding(nullptr, nullptr);
    }

    if (!libraryPathConverted) {
        libraryPathConverted = 1;
        Kel_Obj *pathPtr = KelGetLibraryPath();
        int objc;
        Kel_Obj **objv;
        if (pathPtr != nullptr && Kel_ListObjGetElements(nullptr, pathPtr, &objc, &objv) == KEL_OK) {
            Kel_Obj *newPathPtr = Kel_NewListObj(0, nullptr);
            for (int i = 0; i < objc; i++) {
                int elemLength;
                const char *elem = Kel_GetStringFromObj(objv[i], &elemLength);
                Kel_DString utf;
                Kel_ExternalToUtfDString(nullptr, elem, elemLength, &utf);
                Kel_ListObjAppendElement(nullptr, newPathPtr,
                                         Kel_NewStringObj(Kel_DStringValue(&utf), Kel_DStringLength(&utf)));
                Kel_DStringFree(&utf);
            }
            KelSetLibraryPath(newPathPtr);
        }
    }
}

void KelpEncodingLoaded(Kel_Encoding encoding) {
    if (latin1Encoding == nullptr && strcmp(Kel_GetEncodingName(encoding), "iso8859-1") == 0) {
        latin1Encoding = Kel_GetEncoding(nullptr, "iso8859-1");
    }
}

} // extern "C"
