/* The canvas's postscript command: the job, page arithmetic, document header and prolog, and
 * the operations through which items emit colours, fonts, bitmaps, stipples and paths. */
#include "qoCanvInt.h"
#include "qoCanvPs.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

// Turns a rectangular area of a canvas into a one-page PostScript document. One PsJob holds the
// state of a run: it lives on the stack of QoCanvPostscriptCmd and hangs from the canvas's psInfo,
// where the helpers that item procedures call back into can find it. The options fill the job,
// SetUpPage derives the area, scale and output from them, and EmitItems then walks the items
// twice, because the header has to name the fonts before the items that use them are written. Text
// is built up in the interpreter's result, and Flush moves it out piece by piece to a channel or
// to the job's own string.
typedef struct Qo_PostscriptInfo_ PsJob;

// Gives the byte offset of a job field, through which the option parser writes into the job.
#define OFF(field) ((int)offsetof(PsJob, field))
// The same table parses the options and later frees the strings they stored, so a string option
// added here is released by the existing Qo_FreeOptions call. Starting values are put into the job
// by QoCanvPostscriptCmd before parsing.
Qo_ConfigSpec psConfigSpecs[] = {
    {QO_CONFIG_STRING, "-colormap", NULL, NULL, "", OFF(colorVar), 0, NULL},
    {QO_CONFIG_STRING, "-colormode", NULL, NULL, "", OFF(colorMode), 0, NULL},
    {QO_CONFIG_STRING, "-file", NULL, NULL, "", OFF(fileName), 0, NULL},
    {QO_CONFIG_STRING, "-channel", NULL, NULL, "", OFF(channelName), 0, NULL},
    {QO_CONFIG_STRING, "-fontmap", NULL, NULL, "", OFF(fontVar), 0, NULL},
    {QO_CONFIG_PIXELS, "-height", NULL, NULL, "", OFF(height), 0, NULL},
    {QO_CONFIG_ANCHOR, "-pageanchor", NULL, NULL, "", OFF(pageAnchor), 0, NULL},
    {QO_CONFIG_STRING, "-pageheight", NULL, NULL, "", OFF(pageHeightString), 0, NULL},
    {QO_CONFIG_STRING, "-pagewidth", NULL, NULL, "", OFF(pageWidthString), 0, NULL},
    {QO_CONFIG_STRING, "-pagex", NULL, NULL, "", OFF(pageXString), 0, NULL},
    {QO_CONFIG_STRING, "-pagey", NULL, NULL, "", OFF(pageYString), 0, NULL},
    {QO_CONFIG_BOOLEAN, "-prolog", NULL, NULL, "", OFF(prolog), 0, NULL},
    {QO_CONFIG_BOOLEAN, "-rotate", NULL, NULL, "", OFF(rotate), 0, NULL},
    {QO_CONFIG_PIXELS, "-width", NULL, NULL, "", OFF(width), 0, NULL},
    {QO_CONFIG_PIXELS, "-x", NULL, NULL, "", OFF(x), 0, NULL},
    {QO_CONFIG_PIXELS, "-y", NULL, NULL, "", OFF(y), 0, NULL},
    {QO_CONFIG_END, NULL, NULL, NULL, NULL, 0, 0, NULL}};
#undef OFF

/* The procedures every document defines, in our own dictionary. */
const char *const prolog[] = {
    "%%BeginProlog\n"
    "50 dict begin\n"
    "\n"
    "% Variables of the procedures below, defined here as encapsulated documents require.\n"
    "/baseline 0 def\n"
    "/stipimage 0 def\n"
    "/height 0 def\n"
    "/justify 0 def\n"
    "/lineLength 0 def\n"
    "/spacing 0 def\n"
    "/stipple 0 def\n"
    "/strings 0 def\n"
    "/xoffset 0 def\n"
    "/yoffset 0 def\n"
    "/tmpstip null def\n"
    "/stipw 0 def\n"
    "/stiph 0 def\n"
    "/llx 0 def\n"
    "/lly 0 def\n"
    "/urx 0 def\n"
    "/ury 0 def\n"
    "\n",

    "% The ISO 8859-1 encoding, for interpreters whose system dictionary lacks it.\n"
    "/ISOLatin1Encoding where {pop} {\n"
    "    /ISOLatin1Encoding 256 array def\n"
    "    0 1 255 {ISOLatin1Encoding exch /.notdef put} for\n"
    "    32 1 126 {dup StandardEncoding exch get ISOLatin1Encoding 3 1 roll put} for\n"
    "    ISOLatin1Encoding 39 /quotesingle put\n"
    "    ISOLatin1Encoding 96 /grave put\n"
    "    ISOLatin1Encoding 160 [\n"
    "        /space /exclamdown /cent /sterling /currency /yen /brokenbar /section\n"
    "        /dieresis /copyright /ordfeminine /guillemotleft /logicalnot /hyphen\n"
    "        /registered /macron /degree /plusminus /twosuperior /threesuperior /acute\n"
    "        /mu /paragraph /periodcentered /cedilla /onesuperior /ordmasculine\n"
    "        /guillemotright /onequarter /onehalf /threequarters /questiondown\n"
    "        /Agrave /Aacute /Acircumflex /Atilde /Adieresis /Aring /AE /Ccedilla\n"
    "        /Egrave /Eacute /Ecircumflex /Edieresis /Igrave /Iacute /Icircumflex\n"
    "        /Idieresis /Eth /Ntilde /Ograve /Oacute /Ocircumflex /Otilde /Odieresis\n"
    "        /multiply /Oslash /Ugrave /Uacute /Ucircumflex /Udieresis /Yacute /Thorn\n"
    "        /germandbls /agrave /aacute /acircumflex /atilde /adieresis /aring /ae\n"
    "        /ccedilla /egrave /eacute /ecircumflex /edieresis /igrave /iacute\n"
    "        /icircumflex /idieresis /eth /ntilde /ograve /oacute /ocircumflex\n"
    "        /otilde /odieresis /divide /oslash /ugrave /uacute /ucircumflex\n"
    "        /udieresis /yacute /thorn /ydieresis\n"
    "    ] putinterval\n"
    "} ifelse\n"
    "\n"
    "% font ISOEncode font: a copy of the font with the ISO 8859-1 encoding.\n"
    "/ISOEncode {\n"
    "    dup length dict begin\n"
    "        {1 index /FID ne {def} {pop pop} ifelse} forall\n"
    "        /Encoding ISOLatin1Encoding def\n"
    "        currentdict\n"
    "    end\n"
    "    /Temporary exch definefont\n"
    "} bind def\n"
    "\n",

    "% StrokeClip: the current path, as if stroked, becomes the clip area. Some printers\n"
    "% overflow on dashed lines; those are then clipped solid.\n"
    "/StrokeClip {\n"
    "    {strokepath} stopped {\n"
    "        (This page holds dashed lines with stipples that the printer cannot) =\n"
    "        (clip; they are printed solid.) =\n"
    "        [] 0 setdash strokepath\n"
    "    } if\n"
    "    clip\n"
    "} bind def\n"
    "\n"
    "% size EvenPixels size: the size nearest to the one asked that is a whole number\n"
    "% (at least 1) of device pixels.\n"
    "/EvenPixels {\n"
    "    dup 0 matrix currentmatrix dtransform\n"
    "    dup mul exch dup mul add sqrt\n"
    "    dup 0 le {pop} {\n"
    "        dup round dup 1 lt {pop 1} if\n"
    "        exch div mul\n"
    "    } ifelse\n"
    "} bind def\n"
    "\n"
    "% width height string StippleFill: tiles the clip area with the pattern, one unit\n"
    "% being one dot of it; the graphics state is left changed.\n"
    "/StippleFill {\n"
    "    /stipimage exch def\n"
    "    /stiph exch def\n"
    "    /stipw exch def\n"
    "    1 EvenPixels dup scale\n"
    "    clippath pathbbox newpath\n"
    "    /ury exch def /urx exch def /lly exch def /llx exch def\n"
    "    /llx llx stipw div floor stipw mul def\n"
    "    /lly lly stiph div floor stiph mul def\n"
    "    llx stipw urx {\n"
    "        lly stiph ury {\n"
    "            1 index exch gsave translate\n"
    "            stipw stiph true [1 0 0 1 0 0] {stipimage} imagemask\n"
    "            grestore\n"
    "        } for\n"
    "        pop\n"
    "    } for\n"
    "} bind def\n"
    "\n"
    "% AdjustColor: gray below colour level 2, black or white at level 0.\n"
    "/AdjustColor {\n"
    "    CL 2 lt {\n"
    "        currentgray\n"
    "        CL 0 eq {.5 lt {0} {1} ifelse} if\n"
    "        setgray\n"
    "    } if\n"
    "} bind def\n"
    "\n",

    "% x y strings spacing xoffset yoffset justify stipple DrawText: the lines of a text in\n"
    "% the current font and colour, anchored at x y. xoffset and yoffset move the text's\n"
    "% box by that fraction of its width and height; justify shifts each line by that\n"
    "% fraction of the room it leaves. With stipple, each character is filled by the\n"
    "% caller's StippleText.\n"
    "/DrawText {\n"
    "    /stipple exch def\n"
    "    /justify exch def\n"
    "    /yoffset exch def\n"
    "    /xoffset exch def\n"
    "    /spacing exch def\n"
    "    /strings exch def\n"
    "    /lineLength 0 def\n"
    "    strings {\n"
    "        stringwidth pop\n"
    "        dup lineLength gt {/lineLength exch def} {pop} ifelse\n"
    "    } forall\n"
    "    % The font's ink from a sample with ascenders and descenders, centred in each\n"
    "    % line's spacing as the font's ascent and descent lie around it.\n"
    "    newpath 0 0 moveto (TXygqPZ) false charpath flattenpath pathbbox\n"
    "    /baseline exch def\n"
    "    pop exch pop\n"
    "    baseline exch sub /height exch def\n"
    "    /baseline baseline spacing height sub 2 div add def\n"
    "    newpath\n"
    "    translate\n"
    "    lineLength xoffset mul\n"
    "    strings length 1 sub spacing mul height add spacing height sub add yoffset mul\n"
    "    translate\n"
    "    0 baseline neg translate\n"
    "    /tmpstip 1 string def\n"
    "    strings {\n"
    "        dup stringwidth pop lineLength exch sub justify mul 0 moveto\n"
    "        stipple {\n"
    "            {\n"
    "                tmpstip 0 3 -1 roll put\n"
    "                gsave tmpstip true charpath clip StippleText grestore\n"
    "                tmpstip stringwidth rmoveto\n"
    "            } forall\n"
    "        } {show} ifelse\n"
    "        0 spacing neg translate\n"
    "    } forall\n"
    "} bind def\n",

    "%%EndProlog\n"};

// The wrappers at the end use the pointer without a test, so they may run only while a postscript
// command is in progress on this canvas.
PsJob *JobOf(Qo_Canvas canvas) {
    return (PsJob *)((QoCanvas *)canvas)->psInfo;
}

// The attribute makes the compiler check the arguments against the format, counting the format as
// parameter 2 and its values from 3.
void Append(Kel_Interp *interp, const char *format, ...) __attribute__((format(printf, 2, 3)));
void Append(Kel_Interp *interp, const char *format, ...) {
    // Text past 511 characters is cut. That is enough for the numbers formatted here; strings of
    // open length, such as font names, go straight to Kel_AppendResult instead.
    char buf[512];
    va_list ap;
    va_start(ap, format);
    vsnprintf(buf, sizeof(buf), format, ap);
    va_end(ap);
    Kel_AppendResult(interp, buf, (char *)NULL);
}

/* Moves the result to the job's channel, or to its text when it has none: an item that runs
 * scripts can then change only its own part of the result. */
int Flush(Kel_Interp *interp, PsJob *job) {
    // Without a channel the text gathers in job->output and becomes the command's result at the
    // very end, after the last item has run.
    if (job->chan == NULL) {
        Kel_DStringAppend(&job->output, Kel_GetStringResult(interp), -1);
        Kel_ResetResult(interp);
        return KEL_OK;
    }
    Kel_Obj *result = Kel_GetObjResult(interp);
    // The extra reference keeps the result object alive for the length of the write.
    Kel_IncrRefCount(result);
    int written = Kel_WriteObj(job->chan, result);
    Kel_DecrRefCount(result);
    // Cleared before the outcome is tested, so that an error message stands alone instead of
    // following a piece of the document.
    Kel_ResetResult(interp);
    if (written < 0) {
        Kel_AppendResult(interp, "error writing PostScript: ", Kel_PosixError(interp),
                         (char *)NULL);
        return KEL_ERROR;
    }
    return KEL_OK;
}

// The area includes its left and top edges but not x2 and y2, while an item that just touches the
// left or top edge still counts. For an area from 0 to 100, an item starting at x1 = 100 is left
// out and one ending at x2 = 0 is kept.
bool Intersects(const Qo_Item *itemPtr, const PsJob *job) {
    return itemPtr->x1 < job->x2 && itemPtr->x2 >= job->x && itemPtr->y1 < job->y2 &&
           itemPtr->y2 >= job->y;
}

// Returns the error code itself, so a caller can report and leave in one statement.
int BadArea(Kel_Interp *interp, const char *which) {
    Kel_AppendResult(interp, "bad ", which, ": must be at least 1 pixel", (char *)NULL);
    return KEL_ERROR;
}

// Sets the level that AppendSetup writes as CL, which the prolog's AdjustColor tests while the
// page is drawn. An empty or absent mode means full colour.
int ColorLevel(Kel_Interp *interp, PsJob *job) {
    const char *mode = job->colorMode;
    if (mode == NULL || *mode == '\0') {
        job->colorLevel = 2;
        return KEL_OK;
    }
    // Comparing just the characters given accepts abbreviations: "mono" yields 0 and "gr" yields
    // 1. A longer word such as "grayscale" matches none of the names and is refused.
    size_t n = strlen(mode);
    if (strncmp(mode, "monochrome", n) == 0) {
        job->colorLevel = 0;
    } else if (strncmp(mode, "gray", n) == 0) {
        job->colorLevel = 1;
    } else if (strncmp(mode, "color", n) == 0) {
        job->colorLevel = 2;
    } else {
        Kel_AppendResult(interp, "bad color mode \"", mode,
                         "\": must be monochrome, gray, or color", (char *)NULL);
        return KEL_ERROR;
    }
    return KEL_OK;
}

// Chooses where Flush writes. When neither option is given, chan stays NULL and the document is
// returned as the command's result.
int OpenOutput(Kel_Interp *interp, PsJob *job) {
    bool haveFile = job->fileName != NULL && *job->fileName != '\0';
    bool haveChannel = job->channelName != NULL && *job->channelName != '\0';
    if (haveFile) {
        if (haveChannel) {
            Kel_SetResult(interp, (char *)"can't specify both -file and -channel", KEL_STATIC);
            return KEL_ERROR;
        }
        // A safe interpreter may not reach the file system, but it can still use -channel with a
        // channel it already holds.
        if (Kel_IsSafe(interp)) {
            Kel_SetResult(interp, (char *)"can't specify -file in a safe interpreter",
                          KEL_STATIC);
            return KEL_ERROR;
        }
        Kel_DString buffer;
        Kel_DStringInit(&buffer);
        char *name = Kel_TranslateFileName(interp, job->fileName, &buffer);
        if (name == NULL) {
            Kel_DStringFree(&buffer);
            return KEL_ERROR;
        }
        // The translated name may lie in buffer, so buffer is released after the open. Mode "w"
        // empties an existing file.
        job->chan = Kel_OpenFileChannel(interp, name, "w", 0666);
        Kel_DStringFree(&buffer);
        return job->chan == NULL ? KEL_ERROR : KEL_OK;
    }
    if (haveChannel) {
        int mode;
        job->chan = Kel_GetChannel(interp, job->channelName, &mode);
        if (job->chan == NULL) {
            return KEL_ERROR;
        }
        // A channel opened just for reading is refused here, before any text has been produced.
        if (!(mode & KEL_WRITABLE)) {
            job->chan = NULL;
            Kel_ResetResult(interp);
            Kel_AppendResult(interp, "channel \"", job->channelName,
                             "\" wasn't opened for writing", (char *)NULL);
            return KEL_ERROR;
        }
    }
    return KEL_OK;
}

// Needs the complete font table, so it runs after the prepass. deltaX and deltaY lead from the
// page position to the lower left corner of the area, in canvas pixels before scaling.
void AppendHeader(Kel_Interp *interp, QoCanvas *canvasPtr, PsJob *job, int deltaX,
                  int deltaY) {
    Kel_AppendResult(interp, "%!PS-Adobe-3.0 EPSF-3.0\n", "%%Creator: Qo Canvas Widget\n",
                     "%%Title: Window ", Qo_PathName(canvasPtr->qowin), "\n",
                     "%%CreationDate: ", (char *)NULL);
    time_t now = time(NULL);
    char timeBuf[64];
    if (ctime_r(&now, timeBuf) == NULL) {
        // ctime_r ends its text with a newline, so the fallback supplies one too; otherwise the
        // next header comment would run on in the same line.
        strcpy(timeBuf, "\n");
    }
    Kel_AppendResult(interp, timeBuf, (char *)NULL);
    double s = job->scale;
    if (!job->rotate) {
        // The box is the scaled area placed at the page position, with 1 added to the upper edges
        // so that a fractional edge stays inside. A centred area of 200 by 100 at scale 0.5 and
        // page position 306, 396 has deltas -100 and -50, which gives 256 371 357 422.
        Append(interp, "%%%%BoundingBox: %d %d %d %d\n", QoCanvInt(job->pageX + s * deltaX),
               QoCanvInt(job->pageY + s * deltaY),
               QoCanvInt(job->pageX + s * ((double)deltaX + job->width) + 1),
               QoCanvInt(job->pageY + s * ((double)deltaY + job->height) + 1));
    } else {
        // Turning by 90 degrees sends (x, y) to (-y, x), so the height now spreads leftwards from
        // pageX and the width upwards from pageY. The same area of 200 by 100 gives 281 346 332
        // 447.
        Append(interp, "%%%%BoundingBox: %d %d %d %d\n",
               QoCanvInt(job->pageX - s * ((double)deltaY + job->height)),
               QoCanvInt(job->pageY + s * deltaX), QoCanvInt(job->pageX - s * deltaY + 1),
               QoCanvInt(job->pageY + s * ((double)deltaX + job->width) + 1));
    }
    Kel_AppendResult(interp, "%%Pages: 1\n", "%%DocumentData: Clean7Bit\n", "%%Orientation: ",
                     job->rotate ? "Landscape\n" : "Portrait\n", (char *)NULL);
    // The first font carries the keyword and the others follow on continuation lines. With an
    // empty font table the comment is left out altogether.
    const char *p = "%%DocumentNeededResources: font ";
    Kel_HashSearch search;
    for (Kel_HashEntry *hPtr = Kel_FirstHashEntry(&job->fontTable, &search); hPtr != NULL;
         hPtr = Kel_NextHashEntry(&search)) {
        Kel_AppendResult(interp, p, Kel_GetHashKey(&job->fontTable, hPtr), "\n", (char *)NULL);
        p = "%%+ font ";
    }
    Kel_AppendResult(interp, "%%EndComments\n\n", (char *)NULL);
    for (const char *piece : prolog) {
        Kel_AppendResult(interp, piece, (char *)NULL);
    }
}

// PostScript applies the transformation written last to a coordinate first. A point is therefore
// moved by the deltas, then scaled, then rotated, then carried to the page position, and changing
// the order of these lines would move the drawing away from the bounding box in the header.
int AppendSetup(Kel_Interp *interp, PsJob *job, int deltaX, int deltaY) {
    Append(interp, "%%%%BeginSetup\n/CL %d def\n", job->colorLevel);
    Kel_HashSearch search;
    for (Kel_HashEntry *hPtr = Kel_FirstHashEntry(&job->fontTable, &search); hPtr != NULL;
         hPtr = Kel_NextHashEntry(&search)) {
        Kel_AppendResult(interp, "%%IncludeResource: font ",
                         Kel_GetHashKey(&job->fontTable, hPtr), "\n", (char *)NULL);
    }
    // The save is undone by the restore in the trailer that QoCanvPostscriptCmd writes; both
    // depend on -prolog and have to stay paired.
    Kel_AppendResult(interp, "%%EndSetup\n\n", "%%Page: 1 1\n", "save\n", (char *)NULL);
    Append(interp, "%.1f %.1f translate\n", job->pageX, job->pageY);
    if (job->rotate) {
        Kel_AppendResult(interp, "90 rotate\n", (char *)NULL);
    }
    Append(interp, "%.4g %.4g scale\n", job->scale, job->scale);
    // x still counts from the canvas origin, so job->x is taken off here: for x = 20 and deltaX =
    // -100 the shift is -120, which puts the left edge at -100. y needs no such term, because
    // Qo_PostscriptY already makes the bottom of the area 0. The negation is done in long long
    // because the lowest int has no positive counterpart.
    Append(interp, "%d %d translate\n", QoCanvAddInt(deltaX, -(long long)job->x), deltaY);
    Append(interp, "%d %.15g moveto %d %.15g lineto %d %.15g lineto %d %.15g", job->x,
           Qo_PostscriptY((double)job->y, job), job->x2, Qo_PostscriptY((double)job->y, job),
           job->x2, Qo_PostscriptY((double)job->y2, job), job->x,
           Qo_PostscriptY((double)job->y2, job));
    // clip leaves the path in place, so newpath is needed to keep the outline of the area out of
    // the first item's path.
    Kel_AppendResult(interp, " lineto closepath clip newpath\n", (char *)NULL);
    return KEL_OK;
}

/* Computes the page set-up from the options; errors end the command before any output. */
int SetUpPage(Kel_Interp *interp, QoCanvas *canvasPtr, PsJob *job, int *deltaXPtr,
              int *deltaYPtr) {
    Qo_Window qowin = canvasPtr->qowin;
    // -1 is the starting value from QoCanvPostscriptCmd and stands for the window's current size.
    if (job->width == -1) {
        job->width = Qo_Width(qowin);
    }
    if (job->height == -1) {
        job->height = Qo_Height(qowin);
    }
    // These two checks also guarantee a divisor of at least 1 for the scale below.
    if (job->width < 1) {
        return BadArea(interp, "-width");
    }
    if (job->height < 1) {
        return BadArea(interp, "-height");
    }
    // x2 and y2 lie just past the area. Intersects tests against them and Qo_PostscriptY measures
    // from y2, so they have to be set before any item is asked for output.
    job->x2 = QoCanvAddInt(job->x, job->width);
    job->y2 = QoCanvAddInt(job->y, job->height);
    // An empty option leaves the starting position in place, as if it had not been given.
    if (job->pageXString != NULL && *job->pageXString != '\0' &&
        QoGetPostscriptPoints(interp, job->pageXString, &job->pageX) != KEL_OK) {
        return KEL_ERROR;
    }
    if (job->pageYString != NULL && *job->pageYString != '\0' &&
        QoGetPostscriptPoints(interp, job->pageYString, &job->pageY) != KEL_OK) {
        return KEL_ERROR;
    }
    // The page width takes precedence over the page height, and one scale serves both directions,
    // so the proportions are kept. scale first receives the wanted size in points and is then
    // divided by pixels: "4i" is 288 points, and for 576 pixels that gives 0.5.
    if (job->pageWidthString != NULL && *job->pageWidthString != '\0') {
        if (QoGetPostscriptPoints(interp, job->pageWidthString, &job->scale) != KEL_OK) {
            return KEL_ERROR;
        }
        job->scale /= job->width;
    } else if (job->pageHeightString != NULL && *job->pageHeightString != '\0') {
        if (QoGetPostscriptPoints(interp, job->pageHeightString, &job->scale) != KEL_OK) {
            return KEL_ERROR;
        }
        job->scale /= job->height;
    } else {
        Screen *screen = Qo_Screen(qowin);
        // With no page size given, the area prints as large as it appears on the screen, going by
        // the screen's reported width. A screen 508 mm and 1920 pixels wide is 1440 points wide,
        // so one pixel becomes 0.75 points.
        job->scale = (72.0 / 25.4) * WidthMMOfScreen(screen) / WidthOfScreen(screen);
    }
    int deltaX = 0, deltaY = 0;
    // The page position is where the anchor point of the area lands, so each delta steps back from
    // that point to the lower left corner. East anchors step back the whole width and centred ones
    // half of it, rounded down: 100 for a width of 201.
    switch (job->pageAnchor) {
    case QO_ANCHOR_NW:
    case QO_ANCHOR_W:
    case QO_ANCHOR_SW:
        deltaX = 0;
        break;
    case QO_ANCHOR_N:
    case QO_ANCHOR_CENTER:
    case QO_ANCHOR_S:
        deltaX = -(job->width / 2);
        break;
    case QO_ANCHOR_NE:
    case QO_ANCHOR_E:
    case QO_ANCHOR_SE:
        deltaX = -job->width;
        break;
    }
    // PostScript's y grows upwards, so the north anchors are the ones that move down by the full
    // height, while the south anchors already sit on the lower edge.
    switch (job->pageAnchor) {
    case QO_ANCHOR_N:
    case QO_ANCHOR_NE:
    case QO_ANCHOR_NW:
        deltaY = -job->height;
        break;
    case QO_ANCHOR_W:
    case QO_ANCHOR_CENTER:
    case QO_ANCHOR_E:
        deltaY = -(job->height / 2);
        break;
    case QO_ANCHOR_S:
    case QO_ANCHOR_SE:
    case QO_ANCHOR_SW:
        deltaY = 0;
        break;
    }
    *deltaXPtr = deltaX;
    *deltaYPtr = deltaY;
    if (ColorLevel(interp, job) != KEL_OK) {
        return KEL_ERROR;
    }
    // Comes last because opening a file empties it: a mistake in another option must not destroy
    // an existing document.
    return OpenOutput(interp, job);
}

/* Emits every item of the area; the prepass only collects the fonts. */
int EmitItems(Kel_Interp *interp, QoCanvas *canvasPtr, PsJob *job) {
    Qo_Canvas canvas = (Qo_Canvas)canvasPtr;
    for (Qo_Item *itemPtr = canvasPtr->firstItemPtr; itemPtr != NULL;
         itemPtr = itemPtr->nextPtr) {
        // An item's procedure can run scripts, and a script can destroy the canvas. The window
        // pointer becoming NULL is the sign of it.
        if (canvasPtr->qowin == NULL) {
            Kel_SetResult(interp, (char *)"canvas was destroyed", KEL_STATIC);
            return KEL_ERROR;
        }
        if ((itemPtr->redraw_flags & ITEM_DELETED) || !Intersects(itemPtr, job) ||
            itemPtr->typePtr->postscriptProc == NULL) {
            continue;
        }
        // The text an item produces in this pass is thrown away. What remains is the set of names
        // that Qo_PostscriptFont has put into job->fontTable.
        if (job->prepass) {
            int code = itemPtr->typePtr->postscriptProc(interp, canvas, itemPtr, 1);
            Kel_ResetResult(interp);
            if (code != KEL_OK) {
                // A failure ends the collecting but is not passed on. If the item fails again in
                // the second pass, the error is reported there together with the item's id.
                break;
            }
            continue;
        }
        if (QoCanvItemHidden(canvasPtr, itemPtr)) {
            continue;
        }
        // gsave and grestore confine an item's colour, font, clip area and transformation to that
        // item. StippleFill and DrawText rely on this, since both leave the graphics state
        // changed.
        Kel_AppendResult(interp, "gsave\n", (char *)NULL);
        if (Flush(interp, job) != KEL_OK) {
            return KEL_ERROR;
        }
        int code = itemPtr->typePtr->postscriptProc(interp, canvas, itemPtr, 0);
        // The result now holds the item's own message, which stays as it is; the id goes into the
        // error trace.
        if (code != KEL_OK) {
            char msg[64];
            snprintf(msg, sizeof(msg), "\n    (generating Postscript for item %d)",
                     itemPtr->id);
            Kel_AddErrorInfo(interp, msg);
            return KEL_ERROR;
        }
        // Tested again right after the item's procedure, before any more output is added for a
        // canvas that may be gone.
        if (canvasPtr->qowin == NULL) {
            Kel_SetResult(interp, (char *)"canvas was destroyed", KEL_STATIC);
            return KEL_ERROR;
        }
        Kel_AppendResult(interp, "grestore\n", (char *)NULL);
        if (Flush(interp, job) != KEL_OK) {
            return KEL_ERROR;
        }
    }
    return KEL_OK;
}

} // namespace

// Each step runs only while code is still KEL_OK, so any failure falls through to the shared
// clean-up at the end. A new step should follow that pattern instead of returning early, or the
// options, the file, the font table and psInfo would be left behind.
int QoCanvPostscriptCmd(QoCanvas *canvasPtr, Kel_Interp *interp, int objc,
                        Kel_Obj *const objv[]) {
    PsJob job;
    // Zeroing makes each string option and the channel NULL, which the code below reads as not
    // given.
    memset(&job, 0, sizeof(job));
    job.x = canvasPtr->xOrigin;
    job.y = canvasPtr->yOrigin;
    job.width = job.height = -1;
    // 4.25 and 5.5 inches at 72 points each, that is 306 and 396, the middle of a Letter page.
    job.pageX = 72 * 4.25;
    job.pageY = 72 * 5.5;
    job.scale = 1.0;
    job.pageAnchor = QO_ANCHOR_CENTER;
    job.prolog = 1;
    job.qowin = canvasPtr->qowin;
    job.pixelsPerMM = canvasPtr->pixelsPerMM;
    Kel_InitHashTable(&job.fontTable, KEL_STRING_KEYS);
    Kel_DStringInit(&job.output);
    // The earlier pointer is put back at the end, so a postscript command started from an item's
    // script on the same canvas leaves the outer job in force. It also keeps psInfo from pointing
    // at this stack frame after the return.
    void *oldInfo = canvasPtr->psInfo;
    canvasPtr->psInfo = &job;
    // Fetched before any item runs, because the options have to be freed with it even if a script
    // destroys the canvas meanwhile.
    Display *display = canvasPtr->display;
    bool fileChannel = false;
    int deltaX = 0, deltaY = 0;
    // The first two words are not options, hence the offset of 2. The flags allow the words to be
    // passed as objects.
    int code = Qo_ConfigureWidget(interp, canvasPtr->qowin, psConfigSpecs, objc - 2,
                                  (const char **)(objv + 2), (char *)&job,
                                  QO_CONFIG_ARGV_ONLY | QO_CONFIG_OBJS);
    if (code == KEL_OK) {
        code = SetUpPage(interp, canvasPtr, &job, &deltaX, &deltaY);
        // Noted now because the file name is freed before the channel is closed. It is true just
        // for a channel opened here; one named by -channel belongs to the caller and stays open.
        fileChannel = job.chan != NULL && job.fileName != NULL && *job.fileName != '\0';
    }
    if (code == KEL_OK) {
        job.prepass = 1;
        // The return value is ignored on purpose: errors of the prepass are dropped, and a
        // destroyed canvas is detected by the test of qowin below.
        EmitItems(interp, canvasPtr, &job);
        Kel_ResetResult(interp);
        job.prepass = 0;
        if (canvasPtr->qowin == NULL) {
            Kel_SetResult(interp, (char *)"canvas was destroyed", KEL_STATIC);
            code = KEL_ERROR;
        }
    }
    // With -prolog off, the header, the procedures, the page set-up and the trailer are all left
    // out. The output is then a fragment that uses the procedures and CL without defining them, so
    // the enclosing document has to provide both.
    if (code == KEL_OK && job.prolog) {
        AppendHeader(interp, canvasPtr, &job, deltaX, deltaY);
        code = Flush(interp, &job);
        if (code == KEL_OK) {
            code = AppendSetup(interp, &job, deltaX, deltaY);
        }
    }
    if (code == KEL_OK) {
        code = Flush(interp, &job);
    }
    if (code == KEL_OK) {
        code = EmitItems(interp, canvasPtr, &job);
    }
    if (code == KEL_OK && job.prolog) {
        // restore answers the save in the set-up, and end closes the dictionary that the prolog
        // began.
        Kel_AppendResult(interp, "restore showpage\n\n", "%%Trailer\nend\n%%EOF\n",
                         (char *)NULL);
        code = Flush(interp, &job);
    }
    if (code == KEL_OK) {
        // Hands over the gathered text. When the document went to a channel this string is empty,
        // and so is the command's result.
        Kel_DStringResult(interp, &job.output);
    }
    Kel_DStringFree(&job.output);
    Qo_FreeOptions(psConfigSpecs, (char *)&job, display, 0);
    if (fileChannel) {
        // After an earlier failure the close gets no interpreter, so that its own message can't
        // replace the first one. After success, a failed close turns the whole command into an
        // error, since buffered text may not have reached the file.
        if (Kel_Close(code == KEL_OK ? interp : NULL, job.chan) != KEL_OK) {
            code = KEL_ERROR;
        }
    }
    Kel_DeleteHashTable(&job.fontTable);
    canvasPtr->psInfo = oldInfo;
    return code;
}

extern "C" {

// Reads a number, an optional one-letter unit and optional spaces around the unit, and returns
// points: "2.54c", "1i" and "25.4m" are each 72, while "p" or no unit leaves the number alone.
// Anything further is refused, so "5cm" fails on its "m". On failure doublePtr is left untouched.
int QoGetPostscriptPoints(Kel_Interp *interp, const char *string, double *doublePtr) {
    char *end;
    double d = strtod(string, &end);
    // strtod leaves end at the start when it finds no number.
    if (end == string) {
        goto error;
    }
    // The cast matters because isspace is undefined for negative values, which a plain char can
    // hold.
    while (*end != '\0' && isspace((unsigned char)*end)) {
        end++;
    }
    switch (*end) {
    case 'c':
        d *= 72.0 / 2.54;
        end++;
        break;
    case 'i':
        d *= 72.0;
        end++;
        break;
    case 'm':
        d *= 72.0 / 25.4;
        end++;
        break;
    case '\0':
        break;
    case 'p':
        end++;
        break;
    default:
        goto error;
    }
    while (*end != '\0' && isspace((unsigned char)*end)) {
        end++;
    }
    /* A page position or size that is no finite number would print as no number. */
    if (*end != '\0' || !std::isfinite(d)) {
        goto error;
    }
    *doublePtr = d;
    return KEL_OK;
error:
    Kel_AppendResult(interp, "bad distance \"", string, "\"", (char *)NULL);
    return KEL_ERROR;
}

int Qo_PostscriptColor(Kel_Interp *interp, Qo_PostscriptInfo psInfo, XColor *colorPtr) {
    PsJob *job = (PsJob *)psInfo;
    // Colours add nothing to the font table, so the prepass skips them.
    if (job->prepass) {
        return KEL_OK;
    }
    // The colour map is an array variable indexed by colour name, and its value is emitted word
    // for word in place of the usual line, without AdjustColor. A colour that has no entry is no
    // error and falls through to its RGB values.
    if (job->colorVar != NULL && *job->colorVar != '\0') {
        const char *cmd = Kel_GetVar2(interp, job->colorVar, Qo_NameOfColor(colorPtr), 0);
        if (cmd != NULL) {
            Kel_AppendResult(interp, cmd, "\n", (char *)NULL);
            return KEL_OK;
        }
    }
    // X keeps 16 bits for each component and the upper 8 are used: 0xffff gives 255 and prints as
    // 1.000, while 0x8080 gives 128 and prints as 0.502.
    Append(interp, "%.3f %.3f %.3f setrgbcolor AdjustColor\n",
           (double)((colorPtr->red >> 8) & 0xff) / 255.0,
           (double)((colorPtr->green >> 8) & 0xff) / 255.0,
           (double)((colorPtr->blue >> 8) & 0xff) / 255.0);
    return KEL_OK;
}

// Unlike the colour, bitmap and path functions, this one does its full work in the prepass as
// well, because entering the name in the font table is what that pass is for.
int Qo_PostscriptFont(Kel_Interp *interp, Qo_PostscriptInfo psInfo, Qo_Font font) {
    PsJob *job = (PsJob *)psInfo;
    Kel_DString ds;
    Kel_DStringInit(&ds);
    int points = 0;
    bool mapped = false;
    if (job->fontVar != NULL && *job->fontVar != '\0') {
        const char *name = Qo_NameOfFont(font);
        const char *list = Kel_GetVar2(interp, job->fontVar, name, 0);
        if (list != NULL) {
            int argc;
            char **argv = NULL;
            bool ok = false;
            // An entry must be a list of exactly two elements, the PostScript name and the size,
            // as in "Helvetica 12". No interpreter is passed, since the message below reports the
            // whole entry.
            if (Kel_SplitList(NULL, list, &argc, &argv) == KEL_OK && argc == 2) {
                char *end;
                double size = strtod(argv[1], &end);
                // The whole element has to be a positive, finite number; "12pt" is refused because
                // text remains after the 12.
                if (end != argv[1] && *end == '\0' && size > 0 && std::isfinite(size)) {
                    Kel_DStringAppend(&ds, argv[0], -1);
                    points = QoCanvInt(size);
                    ok = true;
                }
            }
            // A list that splits but has the wrong number of elements also has to be freed. The
            // name was put into ds first, so it outlives this call.
            if (argv != NULL) {
                ckfree(argv);
            }
            if (!ok) {
                Kel_DStringFree(&ds);
                Kel_ResetResult(interp);
                Kel_AppendResult(interp, "bad font map entry for \"", name, "\": \"", list, "\"",
                                 (char *)NULL);
                return KEL_ERROR;
            }
            mapped = true;
        }
    }
    if (!mapped) {
        // Fills ds with the PostScript name and gives the size in points; a result of 0 or less
        // leads to the calculation below.
        points = Qo_PostscriptFontName(font, &ds);
        if (points <= 0) {
            /* The size as stored is in pixels or the default: print the font's actual size
             * in points, converted with the canvas's pixels per millimetre. */
            const QoFont *fontPtr = (const QoFont *)font;
            int size = fontPtr->fa.size;
            if (size > 0) {
                points = size;
            } else {
                // A negative size counts pixels, and zero falls back to the line height. At 4
                // pixels per millimetre, a size of -16 is 4 mm or 11.34 points, to which 0.5 is
                // added before the conversion. Negating as double avoids overflow for the lowest
                // int.
                double pixels = size < 0 ? -(double)size
                                         : (double)(fontPtr->fm.ascent + fontPtr->fm.descent);
                // Prevents a division by zero when the canvas has no usable resolution.
                double ppm = job->pixelsPerMM > 0 ? job->pixelsPerMM : 1.0;
                points = QoCanvInt(pixels / ppm * 72.0 / 25.4 + 0.5);
            }
            if (points < 1) {
                points = 1;
            }
        }
    }
    const char *psName = Kel_DStringValue(&ds);
    int isNew;
    // A name already present keeps its one entry, so a font used by many items is listed once in
    // the header. Only the key matters; no value is stored.
    Kel_CreateHashEntry(&job->fontTable, psName, &isNew);
    Kel_AppendResult(interp, "/", psName, " findfont ", (char *)NULL);
    Append(interp, "%d scalefont ", points);
    // Symbol has an encoding of its own, and imposing ISO 8859-1 on it would replace its
    // characters.
    if (strcasecmp(psName, "Symbol") != 0) {
        Kel_AppendResult(interp, "ISOEncode ", (char *)NULL);
    }
    Kel_AppendResult(interp, "setfont\n", (char *)NULL);
    Kel_DStringFree(&ds);
    return KEL_OK;
}

// Emits part of a bitmap as a hexadecimal string in angle brackets, in the layout imagemask reads:
// rows from the bottom up, 8 pixels to a byte with the leftmost in the highest bit, and each row
// starting on a new byte.
int Qo_PostscriptBitmap(Kel_Interp *interp, Qo_Window qowin, Qo_PostscriptInfo psInfo,
                        Pixmap bitmap, int startX, int startY, int width, int height) {
    PsJob *job = (PsJob *)psInfo;
    if (job->prepass) {
        return KEL_OK;
    }
    Window root;
    int dummyX, dummyY;
    // The zeros stand if the geometry can't be read; every pixel then counts as outside the
    // bitmap.
    unsigned int totalWidth = 0, totalHeight = 0, dummyBorder, dummyDepth;
    XGetGeometry(Qo_Display(qowin), bitmap, &root, &dummyX, &dummyY, &totalWidth,
                 &totalHeight, &dummyBorder, &dummyDepth);
    // The image can be NULL on failure. The loops still run and write zero bits, so the string
    // keeps the length that the stated width and height call for.
    XImage *imagePtr = XGetImage(Qo_Display(qowin), bitmap, 0, 0, totalWidth, totalHeight, 1,
                                 XYPixmap);
    Kel_AppendResult(interp, "<", (char *)NULL);
    /* The host keeps a bitmap's rows bottom row first. */
    char buf[128];
    int used = 0, digits = 0;
    // startY counts from the top, so the loop begins with the lowest row wanted. For a whole
    // bitmap of height 8, y = 7 reads stored row 0 and y = 0 reads stored row 7.
    for (int y = startY + height - 1; y >= startY; y--) {
        int value = 0, mask = 0x80;
        for (int x = startX; x < startX + width; x++) {
            if (imagePtr != NULL && x >= 0 && y >= 0 && x < (int)totalWidth &&
                y < (int)totalHeight &&
                XGetPixel(imagePtr, x, (int)totalHeight - 1 - y) != 0) {
                value |= mask;
            }
            mask >>= 1;
            // A byte is finished after 8 pixels or at the end of the row, with unused low bits
            // left 0. A row of 10 pixels thus takes two bytes, the second using its top two bits.
            if (mask == 0 || x == startX + width - 1) {
                used += snprintf(buf + used, sizeof(buf) - (size_t)used, "%02x", value);
                value = 0;
                mask = 0x80;
                digits += 2;
                // Breaks the line after 60 digits. White space inside a hexadecimal string is
                // ignored by PostScript.
                if (digits >= 60) {
                    buf[used++] = '\n';
                    buf[used] = '\0';
                    digits = 0;
                }
                // One round adds at most two digits, a newline and the closing zero, so emptying
                // the buffer once more than 120 characters are used leaves room for the next
                // round.
                if (used > (int)sizeof(buf) - 8) {
                    Kel_AppendResult(interp, buf, (char *)NULL);
                    used = 0;
                }
            }
        }
    }
    // After a flush the buffer still holds text already sent, and with an empty area it was never
    // filled. Ending it at used keeps either from being printed.
    buf[used] = '\0';
    Kel_AppendResult(interp, buf, ">", (char *)NULL);
    if (imagePtr != NULL) {
        XDestroyImage(imagePtr);
    }
    return KEL_OK;
}

// Writes width, height and pattern in the order in which StippleFill takes them off the stack. An
// 8 by 8 pattern gives "8 8", a string of 16 digits and the procedure's name. The caller must
// already have made the shape to be filled the clip area.
int Qo_PostscriptStipple(Kel_Interp *interp, Qo_Window qowin, Qo_PostscriptInfo psInfo,
                         Pixmap bitmap) {
    PsJob *job = (PsJob *)psInfo;
    if (job->prepass) {
        return KEL_OK;
    }
    int width = 0, height = 0;
    Qo_SizeOfBitmap(Qo_Display(qowin), bitmap, &width, &height);
    Append(interp, "%d %d ", width, height);
    if (Qo_PostscriptBitmap(interp, qowin, psInfo, bitmap, 0, 0, width, height) != KEL_OK) {
        return KEL_ERROR;
    }
    Kel_AppendResult(interp, " StippleFill\n", (char *)NULL);
    return KEL_OK;
}

// Canvas y grows downwards and PostScript y upwards, so the distance from the bottom of the area
// is used. For an area from y = 100 to y2 = 300, canvas y 100 becomes 200 and 300 becomes 0.
double Qo_PostscriptY(double y, Qo_PostscriptInfo psInfo) {
    return ((PsJob *)psInfo)->y2 - y;
}

// Takes numPoints pairs of x and y in canvas coordinates and adds them to the current path as one
// open line. It neither begins a new path nor closes, strokes or fills it; that is up to the
// caller. A single point gives just a moveto.
void Qo_PostscriptPath(Kel_Interp *interp, Qo_PostscriptInfo psInfo, double *coordPtr,
                       int numPoints) {
    if (((PsJob *)psInfo)->prepass || numPoints <= 0) {
        return;
    }
    Append(interp, "%.15g %.15g moveto\n", coordPtr[0], Qo_PostscriptY(coordPtr[1], psInfo));
    for (int i = 1; i < numPoints; i++) {
        coordPtr += 2;
        Append(interp, "%.15g %.15g lineto\n", coordPtr[0],
               Qo_PostscriptY(coordPtr[1], psInfo));
    }
}

/* ---------------------------------------------------------------- the canvas's wrappers */

int Qo_CanvasPsColor(Kel_Interp *interp, Qo_Canvas canvas, XColor *colorPtr) {
    // This and the following wrappers let an item procedure work from the canvas alone, finding
    // the running job through it.
    return Qo_PostscriptColor(interp, JobOf(canvas), colorPtr);
}

int Qo_CanvasPsFont(Kel_Interp *interp, Qo_Canvas canvas, Qo_Font font) {
    return Qo_PostscriptFont(interp, JobOf(canvas), font);
}

int Qo_CanvasPsBitmap(Kel_Interp *interp, Qo_Canvas canvas, Pixmap bitmap, int x, int y,
                      int width, int height) {
    // The window serves to reach the display that holds the bitmap.
    return Qo_PostscriptBitmap(interp, Qo_CanvasQowin(canvas), JobOf(canvas), bitmap, x, y,
                               width, height);
}

int Qo_CanvasPsStipple(Kel_Interp *interp, Qo_Canvas canvas, Pixmap bitmap) {
    return Qo_PostscriptStipple(interp, Qo_CanvasQowin(canvas), JobOf(canvas), bitmap);
}

double Qo_CanvasPsY(Qo_Canvas canvas, double y) {
    // Works in the prepass too, since y2 is already set by then.
    return Qo_PostscriptY(y, JobOf(canvas));
}

void Qo_CanvasPsPath(Kel_Interp *interp, Qo_Canvas canvas, double *coordPtr, int numPoints) {
    // Emits nothing during the prepass, so items can call it in either pass without testing which
    // one is running.
    Qo_PostscriptPath(interp, JobOf(canvas), coordPtr, numPoints);
}

} // extern "C"
