#pragma once
// Esc closes a tool window, as it closes a message box; a drag running in the window (a
// stroke, a dragged point or corner) is ended first, as an open list's popup takes its
// own Esc. A window that closes while it has the keyboard gives it back to the control
// that had it before the window opened.
#include <QEvent>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QWidget>

#include <map>

class QMouseEvent;

class TToolWindowKeys : public QObject {
public:
    TToolWindowKeys();
    ~TToolWindowKeys() override;

    // The control with the keyboard now; for a window about to replace Replaced, the one
    // Replaced would give it back to when the keyboard is in Replaced.
    QWidget* Holder(const QWidget* Replaced);
    // Window answers Esc from now on and gives the keyboard to Back when it closes (a
    // window shown again keeps the control it had when Back is one of its own).
    void Watch(QWidget& Window, QWidget* Back);
    // While set, closing windows give no keyboard back (New, Open, exit, a window made anew).
    bool Quiet = false;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    struct TWatched {
        QPointer<QWidget> Back;  // the control that had the keyboard before
    };
    // The mouse press that starts a drag, until its release.
    struct TDrag {
        QPointer<QWidget> Target;
        Qt::MouseButton Button = Qt::NoButton;
        QPoint At;  // the pointer, in Target's coordinates
    };
    TWatched* Find(const QObject* Window);
    void MouseEvent(QWidget& Receiver, QEvent::Type Type, const QMouseEvent& Event);
    bool EscapePressed(QWidget& Window);
    void GiveKeyboardBack(QWidget& Window);

    std::map<const QObject*, TWatched> Windows;
    TDrag Drag;
    QPointer<QWidget> Ended;                 // a drag Esc ended: its moves and release go nowhere
    const QObject* ClosingActive = nullptr;  // the window asked to close while active
    bool Ending = false;
};
