#pragma once
// The keys a focused control operates itself, and where a menu opened for a control shows,
// alike in every window of the editor.
#include <QRect>

#include <optional>

class QKeyEvent;
class QMenu;
class QWidget;

// True when Focus operates Key itself: a button or check box Space and Enter (the
// keypad's too), a closed drop-down list Space.
bool ControlOperatesKey(const QWidget* Focus, int Key);

// Enter on the focused button of Window presses it, as Space does (the toolkit presses
// only a dialog's buttons on Enter). True when it did.
bool PressFocusedButton(const QWidget& Window, const QKeyEvent& Key);

// True when the pointer rests over Control.
bool PointerOver(const QWidget& Control);

// Opens Menu for Control: at Pointer (global) when a click asked for it, otherwise (a
// key) below Anchor, a rectangle of Control (the button itself, the current row).
void PopupMenuFor(QMenu& Menu, const QWidget& Control, const QRect& Anchor,
                  std::optional<QPoint> Pointer);
