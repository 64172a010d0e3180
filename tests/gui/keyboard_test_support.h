#pragma once
// The keyboard as a user works it: keys go where the desktop sends them, Tab walks the
// controls, and the access keys of a menu bar are checked.
#include "menu_test_support.h"

#include <QApplication>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <set>

// Where a key goes: an open menu, else the control with the keyboard, else the window.
inline QWidget* KeyTarget()
{
    if (QWidget* popup = QApplication::activePopupWidget())
        return popup;
    if (QWidget* focus = QApplication::focusWidget())
        return focus;
    return QApplication::activeWindow();
}

inline void PressKey(int Key, Qt::KeyboardModifiers Modifiers = {})
{
    QWidget* target = KeyTarget();
    ASSERT_NE(target, nullptr);
    QTest::keyClick(target, Qt::Key(Key), Modifiers);
    QApplication::processEvents();
}

// The window takes the keyboard, as the window manager gives it.
inline bool ActivateWindow(QWidget* Window)
{
    Window->activateWindow();
    return QTest::qWaitFor([Window] { return QApplication::activeWindow() == Window; });
}

// Every other window and popup closes, and Main takes the keyboard again; false when it
// never does.
inline bool CloseOtherWindows(QWidget* Main)
{
    while (QWidget* popup = QApplication::activePopupWidget())
        popup->close();
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w != Main && w->isVisible())
            w->close();
    return ActivateWindow(Main);
}

// Tab until the control has the keyboard; false when Tab never reaches it.
inline bool TabTo(const QWidget* Control)
{
    for (int i = 0; i < 200 && QApplication::focusWidget() != Control; ++i)
        PressKey(Qt::Key_Tab);
    return Control != nullptr && QApplication::focusWidget() == Control;
}

// Every menu title and item of Bar carries an access key, none twice in one menu.
inline void ExpectOwnAccessKeys(const QMenuBar& Bar)
{
    const auto keysOf = [](const QList<QAction*>& Actions, const QString& Where) {
        std::set<int> seen;
        for (const QAction* a : Actions) {
            if (a->isSeparator())
                continue;
            const QKeySequence key = QKeySequence::mnemonic(a->text());
            EXPECT_FALSE(key.isEmpty())
                << Where.toStdString() << ": " << PlainCaption(a).toStdString();
            if (!key.isEmpty()) {
                EXPECT_TRUE(seen.insert(key[0].toCombined()).second)
                    << Where.toStdString() << ": " << PlainCaption(a).toStdString();
            }
        }
    };
    keysOf(Bar.actions(), QStringLiteral("menu bar"));
    std::function<void(QMenu*, const QString&)> walk = [&](QMenu* Menu, const QString& Where) {
        keysOf(Menu->actions(), Where);
        for (QAction* a : Menu->actions())
            if (a->menu())
                walk(a->menu(), Where + QStringLiteral(" > ") + PlainCaption(a));
    };
    for (QAction* top : Bar.actions())
        walk(top->menu(), PlainCaption(top));
}
