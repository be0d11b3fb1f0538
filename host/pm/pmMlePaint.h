// The multi-line edit control's view: painting its text, selection and caret, the text position
// under a point, and scrolling so that the cursor shows.
#ifndef HOST_PM_MLE_PAINT_H
#define HOST_PM_MLE_PAINT_H

#include "pmMleText.h"

namespace host {
namespace pm {

// Answers WM_PAINT: the lines from model.firstChar's line on, in the window's font.
void MlePaint(HWND hwnd, const MleText &model, bool focused, LONG tabStop);
// The text position nearest to a point of the window.
IPT MleCharFromPoint(HWND hwnd, const MleText &model, LONG x, LONG y, LONG tabStop);
// Moves model.firstChar so that the cursor's line is in view.
void MleShowCursor(HWND hwnd, MleText &model);

} // namespace pm
} // namespace host

#endif
