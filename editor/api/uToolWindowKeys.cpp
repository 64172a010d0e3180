#include "editor/api/uToolWindowKeys.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>

#include <utility>

TToolWindowKeys::TToolWindowKeys()
{
    qApp->installEventFilter(this);
}

TToolWindowKeys::~TToolWindowKeys()
{
    qApp->removeEventFilter(this);
}

QWidget* TToolWindowKeys::Holder(const QWidget* Replaced)
{
    QWidget* focus = QApplication::focusWidget();
    if (Replaced && focus && focus->window() == Replaced)
        if (const TWatched* w = Find(Replaced))
            return w->Back;
    return focus;
}

void TToolWindowKeys::Watch(QWidget& Window, QWidget* Back)
{
    auto [it, added] = Windows.try_emplace(&Window);
    if (!Back || Back->window() != &Window)
        it->second.Back = Back;
    if (added)
        connect(&Window, &QObject::destroyed, this, [this](QObject* Gone) {
            Windows.erase(Gone);
            if (ClosingActive == Gone)
                ClosingActive = nullptr;
        });
}

TToolWindowKeys::TWatched* TToolWindowKeys::Find(const QObject* Window)
{
    const auto it = Windows.find(Window);
    return it == Windows.end() ? nullptr : &it->second;
}

bool TToolWindowKeys::eventFilter(QObject* Watched, QEvent* Event)
{
    const QEvent::Type type = Event->type();
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::MouseButtonRelease: {
        auto* w = qobject_cast<QWidget*>(Watched);
        if (!w || Ending)
            return false;
        const auto* mouse = static_cast<QMouseEvent*>(Event);
        if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick) {
            Ended = nullptr;
        } else if (Ended && w == Ended) {
            if (type == QEvent::MouseButtonRelease && mouse->buttons() == Qt::NoButton)
                Ended = nullptr;
            return true;
        }
        MouseEvent(*w, type, *mouse);
        return false;
    }
    case QEvent::KeyPress: {
        auto* w = qobject_cast<QWidget*>(Watched);
        const auto* key = static_cast<QKeyEvent*>(Event);
        // The key reaches the window itself when no control of it took it.
        if (!w || !w->isWindow() || !Find(w) || key->key() != Qt::Key_Escape ||
            (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
            return false;
        return EscapePressed(*w);
    }
    case QEvent::Close:
    case QEvent::Hide: {
        // The window is no longer active when it hides: whether it had the keyboard is
        // known as it is asked to close (by a key, a button or its close box). A window
        // minimised hides on its own.
        auto* w = qobject_cast<QWidget*>(Watched);
        if (!w || !w->isWindow() || !Find(w) || (type == QEvent::Hide && Event->spontaneous()))
            return false;
        if (type == QEvent::Close)
            ClosingActive = QApplication::activeWindow() == w ? w : nullptr;
        else if (std::exchange(ClosingActive, nullptr) == w && !Quiet)
            GiveKeyboardBack(*w);
        return false;
    }
    default:
        return false;
    }
}

void TToolWindowKeys::MouseEvent(QWidget& Receiver, QEvent::Type Type, const QMouseEvent& Event)
{
    // The event visits the receiver's parents when the receiver leaves it: the first
    // receiver is the control the drag runs in.
    if (Type == QEvent::MouseButtonPress || Type == QEvent::MouseButtonDblClick) {
        if (!Drag.Target && Find(Receiver.window()))
            Drag = {&Receiver, Event.button(), Event.position().toPoint()};
    } else if (Type == QEvent::MouseMove) {
        if (Drag.Target == &Receiver)
            Drag.At = Event.position().toPoint();
    } else if (Event.buttons() == Qt::NoButton || Event.button() == Drag.Button) {
        Drag = {};  // a release anywhere (an open popup's too) ends it
    }
}

bool TToolWindowKeys::EscapePressed(QWidget& Window)
{
    if (Drag.Target && Drag.Target->window() == &Window) {
        // Ended as the button's release would end it, where the pointer is.
        const TDrag drag = Drag;
        Drag = {};
        Ended = drag.Target;
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(drag.At),
                            drag.Target->mapToGlobal(QPointF(drag.At)), drag.Button, Qt::NoButton,
                            QGuiApplication::keyboardModifiers());
        Ending = true;
        QApplication::sendEvent(drag.Target, &release);
        Ending = false;
        return true;
    }
    Window.close();
    return true;
}

void TToolWindowKeys::GiveKeyboardBack(QWidget& Window)
{
    QWidget* back = Find(&Window)->Back;
    if (!back || !back->isVisible() || back->window() == &Window) {
        // Gone or hidden since: the window it opened from, where its keyboard is.
        QWidget* owner = Window.parentWidget() ? Window.parentWidget()->window() : nullptr;
        if (!owner || !owner->isVisible())
            return;
        back = owner->focusWidget() ? owner->focusWidget() : owner;
    }
    back->window()->activateWindow();
    back->setFocus(Qt::ActiveWindowFocusReason);
}
