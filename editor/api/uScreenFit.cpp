/*
 * Keeps a top-level window inside the usable area of its screen, with its frame counted.
 * KeepWindowOnScreen fits the window at once, guessing the frame from another shown window when
 * its own is not known yet. It then attaches one TScreenFitter, which fits the window again on
 * Show and on the first activation, once the real frame exists, and then deletes itself.
 * FitWindowInto does the work: it bounds the size to the room left inside the frame, then clamps
 * the frame's top-left so the window fits.
 */
#include "editor/api/uScreenFit.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace {

QMargins FrameOf(const QWidget& W)
{
    // Frame margins are the gaps between the inner geometry and the frame geometry; they are zero
    // before the window manager frames the window.
    const QRect g = W.geometry(), f = W.frameGeometry();
    return QMargins(g.left() - f.left(), g.top() - f.top(), f.right() - g.right(),
                    f.bottom() - g.bottom());
}

// The frame the window manager gives: the window's own once shown, else that of another
// window shown already, else none.
QMargins ExpectedFrame(const QWidget& Window)
{
    if (Window.isVisible())
        return FrameOf(Window);
    for (const QWidget* w : QApplication::topLevelWidgets())
        if (w != &Window && w->isVisible() && !w->isMinimized())
            if (const QMargins m = FrameOf(*w); !m.isNull())
                return m;
    return {};
}

QRect AvailableArea(const QWidget& Window)
{
    const QScreen* screen = Window.screen();
    // A hidden window's own screen may be stale, so the screen under its geometry's centre is
    // tried; failing that, the primary screen. An invalid rectangle means there is no screen at
    // all.
    if (!screen || !Window.isVisible())
        if (const QScreen* at = QGuiApplication::screenAt(Window.geometry().center()))
            screen = at;
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

// Fits the window once more when it shows and when it is first activated; the window
// manager's frame is known by then.
class TScreenFitter : public QObject {
public:
    static constexpr const char* kName = "ScreenFitter";

    // Parented to Window, so the fitter goes with it if no activation ever comes.
    explicit TScreenFitter(QWidget& Window) : QObject(&Window), Window(Window)
    {
        setObjectName(QLatin1String(kName));
        Window.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override
    {
        if (Watched == &Window &&
            (Event->type() == QEvent::Show || Event->type() == QEvent::WindowActivate)) {
            const QRect area = AvailableArea(Window);
            if (area.isValid())
                FitWindowInto(Window, area, FrameOf(Window), Window.size(), false);
            // Show alone keeps the fitter; the first activation is the last fit.
            if (Event->type() == QEvent::WindowActivate)
                deleteLater();
        }
        // Returns false, so the window still gets every event.
        return false;
    }

private:
    QWidget& Window;
};

}  // namespace

void FitWindowInto(QWidget& Window, const QRect& Area, const QMargins& Frame, QSize Wanted,
                   bool Centred)
{
    const QSize room(Area.width() - Frame.left() - Frame.right(),
                     Area.height() - Frame.top() - Frame.bottom());
    // The minimum size wins over the room, so a window whose minimum is larger than the area can
    // still overflow it.
    const QSize size = Wanted.boundedTo(room).expandedTo(Window.minimumSize());
    if (size != Window.size())
        Window.resize(size);
    const QSize outer(size.width() + Frame.left() + Frame.right(),
                      size.height() + Frame.top() + Frame.bottom());
    // Without Centred, the frame's current position is only clamped.
    QPoint at = Window.frameGeometry().topLeft();
    if (Centred)
        at = Area.topLeft() +
             QPoint((Area.width() - outer.width()) / 2, (Area.height() - outer.height()) / 2);
    // The title bar stays on screen before anything else.
    at.setX(std::max(Area.left(), std::min(at.x(), Area.right() + 1 - outer.width())));
    // When the frame is taller than the area, max wins over min: with top 0, bottom 1079 and an
    // outer height of 1200, min gives -120 and max gives 0, so the top stays visible.
    at.setY(std::max(Area.top(), std::min(at.y(), Area.bottom() + 1 - outer.height())));
    // A window's position is that of its frame.
    if (at != Window.pos())
        Window.move(at);
}

void KeepWindowOnScreen(QWidget& Window, QSize Wanted, bool Centred)
{
    const QRect area = AvailableArea(Window);
    if (area.isValid())
        FitWindowInto(Window, area, ExpectedFrame(Window), Wanted, Centred);
    // Looked up by object name among direct children, so repeated calls attach only one fitter.
    if (!Window.findChild<QObject*>(QLatin1String(TScreenFitter::kName),
                                    Qt::FindDirectChildrenOnly))
        new TScreenFitter(Window);
}
