/*
 * Key and menu helpers shared by the editor's windows: which keys a focused control handles on its
 * own, Enter pressing the focused button, and where a control's menu pops up.
 */
#include "editor/api/uControlKeys.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QKeyEvent>
#include <QMenu>

bool ControlOperatesKey(const QWidget* Focus, int Key)
{
    if (!Focus)
        return false;
    const bool space = Key == Qt::Key_Space;
    const bool enter = Key == Qt::Key_Return || Key == Qt::Key_Enter;
    if (qobject_cast<const QAbstractButton*>(Focus))
        return space || enter;
    // An editable combo box takes Space as typed text, so only a non-editable one counts.
    if (auto* c = qobject_cast<const QComboBox*>(Focus))
        return space && !c->isEditable();
    return false;
}

bool PressFocusedButton(const QWidget& Window, const QKeyEvent& Key)
{
    // Only a fresh Enter with no modifier besides the keypad flag counts, so Ctrl+Enter or a held
    // key passes through.
    if ((Key.key() != Qt::Key_Return && Key.key() != Qt::Key_Enter) || Key.isAutoRepeat() ||
        (Key.modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return false;
    auto* button = qobject_cast<QAbstractButton*>(QApplication::focusWidget());
    if (!button || button->window() != &Window || !button->isVisible() || !button->isEnabled())
        return false;
    button->click();
    return true;
}

bool PointerOver(const QWidget& Control)
{
    return Control.isVisible() && Control.rect().contains(Control.mapFromGlobal(QCursor::pos()));
}

void PopupMenuFor(QMenu& Menu, const QWidget& Control, const QRect& Anchor,
                  std::optional<QPoint> Pointer)
{
    // Without a pointer, the menu opens at Anchor's bottom-left corner, mapped from Control's
    // coordinates to global ones.
    Menu.popup(Pointer
                   ? *Pointer
                   : Control.mapToGlobal(QPoint(Anchor.left(), Anchor.top() + Anchor.height())));
}
