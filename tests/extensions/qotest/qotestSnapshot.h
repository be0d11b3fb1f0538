// The snapshot of one window for qotest: its pels as a PNG file.
#ifndef QOTEST_SNAPSHOT_H
#define QOTEST_SNAPSHOT_H

#include "os2pm.h"

// Writes the width x height pels the window shows to file; false when they cannot be read
// or the file cannot be written.
bool QotestSavePels(HWND hwnd, int width, int height, const char *file);

#endif
