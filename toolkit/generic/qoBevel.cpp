/* Relief keywords and the geometry of polygon bevels: lines shifted sideways by a border
 * width, rounded line intersections and the quadrilaterals that make up a bevelled outline. */
#include "qoInt.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Translates relief names to and from numbers and computes the quadrilaterals of a bevelled
// polygon, without drawing them. QoBevelPolygon walks the outline, shifts its edges sideways with
// QoShiftLine, finds the corners with QoIntersect and hands the quadrilaterals one by one to the
// caller's proc. The order of the words in this array must equal the numbering of the QO_RELIEF
// constants, because Qo_GetReliefFromObj returns an index into it and Qo_NameOfRelief indexes it
// by relief.
const char *reliefWords[] = {"flat", "groove", "raised", "ridge", "solid", "sunken", NULL};

int shiftTable[129];

bool IsPrefixOf(const char *string, const char *word) {
    size_t length = strlen(string);
    return length <= strlen(word) && strncmp(string, word, length) == 0;
}

/* Rounds p / q to the nearest integer, halves away from zero. */
long long RoundDiv(long long p, long long q) {
    // Moving the sign to p keeps q / 2 positive: 7 / -2 becomes -7 / 2, and (1 + 7) / 2 = 4 gives
    // -4.
    if (q < 0) {
        p = -p;
        q = -q;
    }
    if (p >= 0) {
        return (p + q / 2) / q;
    }
    return -((q / 2 - p) / q);
}

} // namespace

extern "C" {

// Prefixes are accepted: "s" gives solid and "su" sunken, "r" gives ridge and "ra" raised, while
// "g" alone is refused. On failure *reliefPtr is left as it was; interp may be NULL to go without
// a message.
int Qo_GetRelief(Kel_Interp *interp, const char *name, int *reliefPtr) {
    size_t length = strlen(name);
    int relief = -1;
    switch (name[0]) {
    case 'f':
        if (IsPrefixOf(name, "flat")) {
            relief = QO_RELIEF_FLAT;
        }
        break;
    case 'g':
        if (length >= 2 && IsPrefixOf(name, "groove")) {
            relief = QO_RELIEF_GROOVE;
        }
        break;
    case 'r':
        if (length >= 2 && IsPrefixOf(name, "raised")) {
            relief = QO_RELIEF_RAISED;
        } else if (IsPrefixOf(name, "ridge")) {
            relief = QO_RELIEF_RIDGE;
        }
        break;
    case 's':
        if (IsPrefixOf(name, "solid")) {
            relief = QO_RELIEF_SOLID;
        } else if (IsPrefixOf(name, "sunken")) {
            relief = QO_RELIEF_SUNKEN;
        }
        break;
    }
    if (relief < 0) {
        if (interp != NULL) {
            char buf[200];
            snprintf(buf, sizeof(buf), "bad relief type \"%.50s\": must be %s", name,
                     "flat, groove, raised, ridge, solid, or sunken");
            Kel_SetResult(interp, buf, KEL_VOLATILE);
        }
        return KEL_ERROR;
    }
    *reliefPtr = relief;
    return KEL_OK;
}

int Qo_GetReliefFromObj(Kel_Interp *interp, Kel_Obj *objPtr, int *resultPtr) {
    return Kel_GetIndexFromObj(interp, objPtr, reliefWords, "relief", 0, resultPtr);
}

const char *Qo_NameOfRelief(int relief) {
    if (relief >= QO_RELIEF_FLAT && relief <= QO_RELIEF_SUNKEN) {
        return reliefWords[relief];
    }
    return "unknown relief";
}

// Moves p1 to the left of the direction p1 to p2, seen on a screen with y pointing down. The move
// runs along one axis, so the table lengthens it according to the slope. From (0,0) to (10,0) with
// distance 2, k = (2 * 128 + 64) >> 7 = 2 and the result is (0,-2). Equal points give p1 back
// unchanged.
XPoint QoShiftLine(XPoint *p1Ptr, XPoint *p2Ptr, int distance) {
    // Entry 0 is written last and becomes 128, so it doubles as the mark that the table is filled.
    // Entry 128, for 45 degrees, is 181.
    if (shiftTable[0] == 0) {
        for (int i = 128; i >= 0; i--) {
            shiftTable[i] = (int)(128.0 / cos(atan(i / 128.0)) + 0.5);
        }
    }
    XPoint p3 = *p1Ptr;
    int dx = p2Ptr->x - p1Ptr->x, dy = p2Ptr->y - p1Ptr->y;
    bool dxNeg = dx < 0, dyNeg = dy < 0;
    dx = abs(dx);
    dy = abs(dy);
    if (dy <= dx) {
        if (dx == 0) {
            return p3;
        }
        int k = (distance * shiftTable[(dy * 128) / dx] + 64) >> 7;
        p3.y = (short)(p3.y + (dxNeg ? k : -k));
    } else {
        int k = (distance * shiftTable[(dx * 128) / dy] + 64) >> 7;
        p3.x = (short)(p3.x + (dyNeg ? -k : k));
    }
    return p3;
}

int QoIntersect(XPoint *a1Ptr, XPoint *a2Ptr, XPoint *b1Ptr, XPoint *b2Ptr, XPoint *iPtr) {
    long long dxadyb = (long long)(a2Ptr->x - a1Ptr->x) * (b2Ptr->y - b1Ptr->y);
    long long dxbdya = (long long)(b2Ptr->x - b1Ptr->x) * (a2Ptr->y - a1Ptr->y);
    long long dxadxb = (long long)(a2Ptr->x - a1Ptr->x) * (b2Ptr->x - b1Ptr->x);
    long long dyadyb = (long long)(a2Ptr->y - a1Ptr->y) * (b2Ptr->y - b1Ptr->y);
    // Equal products mean parallel lines, or a line whose two points coincide; *iPtr is then left
    // alone.
    if (dxadyb == dxbdya) {
        return 0;
    }
    long long p = a1Ptr->x * dxbdya - b1Ptr->x * dxadyb + (b1Ptr->y - a1Ptr->y) * dxadxb;
    iPtr->x = (short)RoundDiv(p, dxbdya - dxadyb);
    p = a1Ptr->y * dxadyb - b1Ptr->y * dxbdya + (b1Ptr->x - a1Ptr->x) * dyadyb;
    iPtr->y = (short)RoundDiv(p, dxadyb - dxbdya);
    return 1;
}

void QoBevelPolygon(XPoint *pointPtr, int numPoints, int borderWidth, int leftRelief,
                    QoBevelQuadProc *proc, ClientData clientData) {
    // Groove and ridge become two bevels of half the width on opposite sides of the outline with
    // opposite reliefs. A width of 5 gives 2 and -2.
    if (leftRelief == QO_RELIEF_GROOVE || leftRelief == QO_RELIEF_RIDGE) {
        int half = borderWidth / 2;
        QoBevelPolygon(pointPtr, numPoints, half,
                       leftRelief == QO_RELIEF_GROOVE ? QO_RELIEF_RAISED : QO_RELIEF_SUNKEN,
                       proc, clientData);
        QoBevelPolygon(pointPtr, numPoints, -half,
                       leftRelief == QO_RELIEF_GROOVE ? QO_RELIEF_SUNKEN : QO_RELIEF_RAISED,
                       proc, clientData);
        return;
    }
    if (numPoints < 2) {
        return;
    }
    // A closing point equal to the first is dropped, since the loop closes the outline itself.
    if (pointPtr[numPoints - 1].x == pointPtr[0].x &&
        pointPtr[numPoints - 1].y == pointPtr[0].y) {
        numPoints--;
    }
    if (numPoints < 2) {
        return;
    }
    XPoint poly[4] = {}, b1 = {}, b2 = {}, c = {};
    XPoint *p1Ptr = &pointPtr[numPoints - 2];
    XPoint *p2Ptr = p1Ptr + 1;
    int seen = 0;
    // Starts two edges early. Those passes fill b1, b2 and the first two corners of poly, so a
    // call to proc covers the edge before the current one.
    for (int i = -2; i < numPoints; i++, p1Ptr = p2Ptr, p2Ptr++) {
        if (i == -1 || i == numPoints - 1) {
            p2Ptr = pointPtr;
        }
        if (p2Ptr->x == p1Ptr->x && p2Ptr->y == p1Ptr->y) {
            continue;
        }
        XPoint newB1 = QoShiftLine(p1Ptr, p2Ptr, borderWidth);
        XPoint newB2;
        // Adding the edge's own vector keeps the shifted line exactly parallel to the edge, which
        // the test in QoIntersect depends on.
        newB2.x = (short)(newB1.x + (p2Ptr->x - p1Ptr->x));
        newB2.y = (short)(newB1.y + (p2Ptr->y - p1Ptr->y));
        poly[3] = *p1Ptr;
        bool parallel = false;
        if (seen >= 1) {
            parallel = !QoIntersect(&newB1, &newB2, &b1, &b2, &poly[2]);
            // Parallel neighbours have no common corner, so a perpendicular through p1 supplies
            // the ends: poly[2] on the old shifted line, and c on the new one as the start of the
            // next quadrilateral.
            if (parallel) {
                XPoint perp;
                perp.x = (short)(p1Ptr->x + (p2Ptr->y - p1Ptr->y));
                perp.y = (short)(p1Ptr->y - (p2Ptr->x - p1Ptr->x));
                (void)QoIntersect(p1Ptr, &perp, &b1, &b2, &poly[2]);
                (void)QoIntersect(p1Ptr, &perp, &newB1, &newB2, &c);
                XPoint shift1 = QoShiftLine(p1Ptr, &perp, borderWidth);
                XPoint shift2;
                shift2.x = (short)(shift1.x + (perp.x - p1Ptr->x));
                shift2.y = (short)(shift1.y + (perp.y - p1Ptr->y));
                (void)QoIntersect(p1Ptr, p2Ptr, &shift1, &shift2, &poly[3]);
            }
        }
        if (seen >= 2) {
            int dx = poly[3].x - poly[0].x, dy = poly[3].y - poly[0].y;
            bool lightOnLeft = dx > 0 ? (dy <= dx) : (dy < dx);
            proc(clientData, poly, lightOnLeft != (leftRelief == QO_RELIEF_RAISED));
        }
        b1 = newB1;
        b2 = newB2;
        poly[0] = poly[3];
        if (parallel) {
            poly[1] = c;
        } else if (seen >= 1) {
            poly[1] = poly[2];
        }
        seen++;
    }
}

} // extern "C"
