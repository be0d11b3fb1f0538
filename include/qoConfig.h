/* Widget configuration: the object-based option tables with rollback, and the string-based
 * configuration specs with their custom option kinds. */
#ifndef QO_CONFIG_H
#define QO_CONFIG_H

#ifdef __cplusplus
extern "C" {
#endif

/* ---------------------------------------------------------------- option tables */
typedef enum {
    /* The first kind is 0, so a zero-filled spec reads as a boolean option and not as the end of a
       table. Tables are passed without a length and need an explicit QO_OPTION_END entry. */
    QO_OPTION_BOOLEAN,
    QO_OPTION_INT,
    QO_OPTION_DOUBLE,
    QO_OPTION_STRING,
    QO_OPTION_STRING_TABLE,
    QO_OPTION_COLOR,
    QO_OPTION_FONT,
    QO_OPTION_BITMAP,
    QO_OPTION_BORDER,
    QO_OPTION_RELIEF,
    QO_OPTION_CURSOR,
    QO_OPTION_JUSTIFY,
    QO_OPTION_ANCHOR,
    QO_OPTION_SYNONYM,
    QO_OPTION_PIXELS,
    QO_OPTION_WINDOW,
    QO_OPTION_END
} Qo_OptionType;

/* Types are plain ints so that a bad table can be told as such. */
typedef struct Qo_OptionSpec {
    int type;
    const char *optionName;
    const char *dbName;
    const char *dbClass;
    const char *defValue;
    /* Both offsets count bytes from recordPtr: this one finds the option's value object and the
       next its converted form, so a record can keep an option in both forms at once. */
    int objOffset;
    int internalOffset;
    int flags;
    ClientData clientData;
    int typeMask;
} Qo_OptionSpec;

#define QO_OPTION_NULL_OK 1
#define QO_OPTION_DONT_SET_DEFAULT 8

typedef struct QoOptionTable *Qo_OptionTable;
struct QoOption;

/* The old internal value of one changed option, kept in the form of its own type. */
typedef union Qo_SavedInternal {
    /* Nothing in the union tells which member was written; that follows from the type of the
       option in optionPtr, so saving and restoring must pick the member by the same rule. */
    int intValue;
    double doubleValue;
    void *pointerValue;
    unsigned long xidValue;
} Qo_SavedInternal;

typedef struct Qo_SavedOption {
    struct QoOption *optionPtr;
    Kel_Obj *valuePtr;
    Qo_SavedInternal internalForm;
} Qo_SavedOption;

#define QO_NUM_SAVED_OPTIONS 20

typedef struct Qo_SavedOptions {
    /* Kept here with the window because Qo_RestoreSavedOptions and Qo_FreeSavedOptions are given
       nothing but the save record. */
    char *recordPtr;
    Qo_Window qowin;
    int numItems;
    Qo_SavedOption items[QO_NUM_SAVED_OPTIONS];
    /* Further records take what does not fit in items: 45 changed options need three, holding 20,
       20 and 5. */
    struct Qo_SavedOptions *nextPtr;
} Qo_SavedOptions;

Qo_OptionTable Qo_CreateOptionTable(Kel_Interp *interp, const Qo_OptionSpec *templatePtr);
void Qo_DeleteOptionTable(Qo_OptionTable optionTable);
int Qo_InitOptions(Kel_Interp *interp, char *recordPtr, Qo_OptionTable optionTable,
                   Qo_Window qowin);
/* When savePtr is given, the old values stay in it until the caller either puts them back with
   Qo_RestoreSavedOptions or drops them with Qo_FreeSavedOptions; it is one or the other, once. */
int Qo_SetOptions(Kel_Interp *interp, char *recordPtr, Qo_OptionTable optionTable, int objc,
                  Kel_Obj *const objv[], Qo_Window qowin, Qo_SavedOptions *savePtr,
                  int *maskPtr);
void Qo_RestoreSavedOptions(Qo_SavedOptions *savePtr);
void Qo_FreeSavedOptions(Qo_SavedOptions *savePtr);
void Qo_FreeConfigOptions(char *recordPtr, Qo_OptionTable optionTable, Qo_Window qowin);
Kel_Obj *Qo_GetOptionInfo(Kel_Interp *interp, char *recordPtr, Qo_OptionTable optionTable,
                          Kel_Obj *namePtr, Qo_Window qowin);
Kel_Obj *Qo_GetOptionValue(Kel_Interp *interp, char *recordPtr, Qo_OptionTable optionTable,
                           Kel_Obj *namePtr, Qo_Window qowin);

/* ---------------------------------------------------------------- configuration specs */
typedef enum {
    /* Not interchangeable with the option-table kinds although many names match: justify is 12
       here and 11 there, and 4 is a uid here but a string table there. */
    QO_CONFIG_BOOLEAN,
    QO_CONFIG_INT,
    QO_CONFIG_DOUBLE,
    QO_CONFIG_STRING,
    QO_CONFIG_UID,
    QO_CONFIG_COLOR,
    QO_CONFIG_FONT,
    QO_CONFIG_BITMAP,
    QO_CONFIG_BORDER,
    QO_CONFIG_RELIEF,
    QO_CONFIG_CURSOR,
    QO_CONFIG_ACTIVE_CURSOR,
    QO_CONFIG_JUSTIFY,
    QO_CONFIG_ANCHOR,
    QO_CONFIG_SYNONYM,
    QO_CONFIG_CAP_STYLE,
    QO_CONFIG_JOIN_STYLE,
    QO_CONFIG_PIXELS,
    QO_CONFIG_MM,
    QO_CONFIG_WINDOW,
    QO_CONFIG_CUSTOM,
    QO_CONFIG_END
} Qo_ConfigType;

typedef int(Qo_OptionParseProc)(ClientData clientData, Kel_Interp *interp, Qo_Window qowin,
                                const char *value, char *widgRec, int offset);
/* A string made for the call is returned with its release function in *freeProcPtr, which is how
   the caller learns that it must free the string. */
typedef const char *(Qo_OptionPrintProc)(ClientData clientData, Qo_Window qowin, char *widgRec,
                                         int offset, Kel_FreeProc **freeProcPtr);

typedef struct Qo_CustomOption {
    Qo_OptionParseProc *parseProc;
    Qo_OptionPrintProc *printProc;
    ClientData clientData;
} Qo_CustomOption;

typedef struct Qo_ConfigSpec {
    int type;
    const char *argvName;
    const char *dbName;
    const char *dbClass;
    const char *defValue;
    int offset;
    int specFlags;
    Qo_CustomOption *customPtr;
} Qo_ConfigSpec;

#define QO_CONFIG_NULL_OK 1
#define QO_CONFIG_COLOR_ONLY 2
#define QO_CONFIG_MONO_ONLY 4
#define QO_CONFIG_DONT_SET_DEFAULT 8
#define QO_CONFIG_OPTION_SPECIFIED 0x10
/* Flags from here up are for a widget's own use, as 0x100, 0x200 and so on; the lower bits belong
   to the toolkit. */
#define QO_CONFIG_USER_BIT 0x100

/* Shares the value 1 with QO_CONFIG_NULL_OK without a clash, because it goes in the flags argument
   of a call while that one goes in a spec's specFlags. */
#define QO_CONFIG_ARGV_ONLY 1
#define QO_CONFIG_OBJS 0x80

int Qo_ConfigureWidget(Kel_Interp *interp, Qo_Window qowin, Qo_ConfigSpec *specs, int argc,
                       const char **argv, char *widgRec, int flags);
int Qo_ConfigureInfo(Kel_Interp *interp, Qo_Window qowin, Qo_ConfigSpec *specs, char *widgRec,
                     const char *argvName, int flags);
int Qo_ConfigureValue(Kel_Interp *interp, Qo_Window qowin, Qo_ConfigSpec *specs,
                      char *widgRec, const char *argvName, int flags);
void Qo_FreeOptions(Qo_ConfigSpec *specs, char *widgRec, Display *display, int needFlags);

/* The stipple offset kind's value. */
typedef struct Qo_TSOffset {
    int flags;
    int x;
    int y;
} Qo_TSOffset;

/* One bit each, so a horizontal and a vertical place combine: left and top give 4 | 32 = 36,
   center and middle 8 | 64 = 72. */
#define QO_OFFSET_INDEX 1
#define QO_OFFSET_RELATIVE 2
#define QO_OFFSET_LEFT 4
#define QO_OFFSET_CENTER 8
#define QO_OFFSET_RIGHT 16
#define QO_OFFSET_TOP 32
#define QO_OFFSET_MIDDLE 64
#define QO_OFFSET_BOTTOM 128

typedef enum {
    QO_STATE_NULL = -1,
    QO_STATE_ACTIVE,
    QO_STATE_DISABLED,
    QO_STATE_NORMAL,
    QO_STATE_HIDDEN
} Qo_State;

#ifdef __cplusplus
}
#endif

#endif /* QO_CONFIG_H */
