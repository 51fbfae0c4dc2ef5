// Placing windows: the program's windows open centred on the screen they appear on, and a
// stored place is used only as far as it lies on a screen that is there now.
#pragma once

#include <QList>
#include <QMargins>
#include <QRect>

class QWidget;

namespace qv {

void CenterOnScreen(QWidget* window);

// The room a window's client area has on its screen: the screen's available area less the
// window's frame (or the frame foreseen before the window is shown).
QSize ClientRoom(const QWidget* window);
// Moves the window, frame included, whole onto the screen it overlaps most.
void KeepOnScreen(QWidget* window);
// Does so again when the window shows and when the window manager has framed it.
void KeepOnScreenWhenFramed(QWidget* window);

// The client area a window gets for a wanted client area (place) so that the window, its
// frame included, lies whole within one of the screens' available areas: the area that the
// wanted place overlaps most, or the primary area when it overlaps none. A window larger
// than the area is made as large as the area allows (never below minimum), then moved in.
QRect BringOnScreen(const QRect& place, const QMargins& frame, const QList<QRect>& areas,
                    const QRect& primary, const QSize& minimum = {});

// Gives the window the stored client area (its own geometry, as stored from geometry()),
// brought onto the screens of now.
void RestoreOnScreen(QWidget* window, const QRect& stored);

}  // namespace qv
