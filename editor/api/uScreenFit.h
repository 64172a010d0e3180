#pragma once
// Windows open inside the screen's available area (without the panels the desktop keeps),
// their title bars and buttons within reach.
#include <QMargins>
#include <QRect>
#include <QSize>

class QWidget;

// Sizes and places Window so that its frame, Frame around its client area, lies inside
// Area: Wanted when that fits, else as much as fits (never below the window's minimum).
// Centred puts it in the middle of Area; otherwise it moves only as far as it must.
void FitWindowInto(QWidget& Window, const QRect& Area, const QMargins& Frame, QSize Wanted,
                   bool Centred);
// FitWindowInto on the available area of the window's screen, with the frame the window
// manager gives it; again when it shows and when it is first activated, once the window
// manager's frame is known.
void KeepWindowOnScreen(QWidget& Window, QSize Wanted, bool Centred);
