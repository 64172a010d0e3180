/*
 * Keeps the editor's tool windows: a map from kind to window for kinds shown one at a time, and a
 * list of tracked windows, all watched by the Keys member so Esc closes them and the keyboard goes
 * back where it was. Recreate and ShowOrCreate get a window from the caller's factory, move it
 * clear of the other open windows before it is first shown, record it, register it with Keys and
 * present it. Close, CloseAll and the destructor free windows through Destroy. Entries are
 * QPointers, so a window deleted elsewhere reads as null and Destroy skips it.
 */
#include "editor/api/uToolWindowHost.h"

#include "editor/api/uAccessibleNames.h"
#include "editor/api/uScreenFit.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <cassert>
#include <limits>

void TToolWindowHost::Destroy(QWidget* Window)
{
    if (!Window)
        return;
    // Closed by the editor, not by the user: the keyboard stays where it is.
    Keys.Quiet = true;
    Window->close();
    Keys.Quiet = false;
    delete Window;
}

QWidget* TToolWindowHost::Recreate(const std::string& Kind, const std::function<QWidget*()>& Make)
{
    // Read before Close: when the keyboard is in the old window of Kind, Holder returns the
    // control that window would have given it back to, so the new window does not hand the
    // keyboard to a control about to be deleted.
    QWidget* back = Keys.Holder(Find(Kind));
    Close(Kind);
    QWidget* w = Make();
    assert(w);
    // Placed while still hidden, so the window first appears at its clear place.
    PlaceClearOfOthers(*w);
    Windows[Kind] = w;
    Keys.Watch(*w, back);
    Present(*w);
    return w;
}

QWidget* TToolWindowHost::ShowOrCreate(const std::string& Kind,
                                       const std::function<QWidget*()>& Make)
{
    QWidget* w = Find(Kind);
    if (!w) {
        w = Make();
        assert(w);
        PlaceClearOfOthers(*w);
        Windows[Kind] = w;
    }
    // Holder(nullptr) is the current focus; when it lies inside the window itself, Watch keeps the
    // Back the window already had.
    Keys.Watch(*w, Keys.Holder(nullptr));
    Present(*w);
    return w;
}

void TToolWindowHost::Present(QWidget& Window)
{
    // Read before show(), which makes every window visible.
    const bool first = !Window.isVisible();
    Window.show();
    if (first) {
        // On screen with its buttons in reach, and its fields named by their captions
        // (laid out by now).
        KeepWindowOnScreen(Window, Window.size(), false);
        NameInputControls(Window);
    }
    Window.raise();
    Window.activateWindow();
}

QWidget* TToolWindowHost::Find(const std::string& Kind) const
{
    const auto it = Windows.find(Kind);
    // data() is null when the window was deleted since it was recorded.
    return it == Windows.end() ? nullptr : it->second.data();
}

void TToolWindowHost::Close(const std::string& Kind)
{
    const auto it = Windows.find(Kind);
    if (it == Windows.end())
        return;
    // The entry leaves Windows before the window closes, so a lookup of Kind during the close
    // finds nothing.
    QPointer<QWidget> w = it->second;
    Windows.erase(it);
    Destroy(w.data());
}

void TToolWindowHost::Track(QWidget* Window)
{
    if (!Window)
        return;
    // Entries are never removed one by one; a deleted window's QPointer becomes null and the loops
    // that read the list skip it.
    Tracked.emplace_back(Window);
    Keys.Watch(*Window, Keys.Holder(nullptr));
}

void TToolWindowHost::CloseAll()
{
    // A window's close may open or close others; work on taken lists.
    std::map<std::string, QPointer<QWidget>> windows;
    windows.swap(Windows);
    std::vector<QPointer<QWidget>> tracked;
    tracked.swap(Tracked);
    for (auto& [kind, w] : windows)
        Destroy(w.data());
    for (QPointer<QWidget>& w : tracked)
        Destroy(w.data());
}

std::optional<QPoint> TToolWindowHost::ClearPlace(const QRect& Frame, const QRect& Area,
                                                  const std::vector<QRect>& Taken)
{
    // True when r meets none of Taken.
    const auto clear = [&](const QRect& r) {
        return std::none_of(Taken.begin(), Taken.end(),
                            [&](const QRect& t) { return t.intersects(r); });
    };
    if (clear(Frame))
        return Frame.topLeft();
    // The best place touches the area's edges or another window's: try every such
    // column and row, with the window's own.
    const int w = Frame.width(), h = Frame.height();
    // Example: Frame at (100, 100), 200 by 100, Area (0, 0, 1000, 800), one taken window from (50,
    // 50) to (349, 249). xs are 100, 0, 800, 350, -150; ys are 100, 0, 700, 250, -50. (100, 250)
    // is inside and clear at distance 150, beating (350, 100) at 250, so it is returned.
    std::vector<int> xs{Frame.left(), Area.left(), Area.right() + 1 - w};
    std::vector<int> ys{Frame.top(), Area.top(), Area.bottom() + 1 - h};
    for (const QRect& t : Taken) {
        xs.insert(xs.end(), {t.right() + 1, t.left() - w});
        ys.insert(ys.end(), {t.bottom() + 1, t.top() - h});
    }
    std::optional<QPoint> best;
    // Squared distances are taken in 64 bits so large screen offsets cannot overflow.
    int64_t bestDistance = std::numeric_limits<int64_t>::max();
    for (int x : xs)
        for (int y : ys) {
            const QRect r(QPoint(x, y), Frame.size());
            // contains() requires the whole frame inside Area, so candidates such as x = -150 are
            // dropped.
            if (!Area.contains(r) || !clear(r))
                continue;
            const int64_t dx = x - Frame.left(), dy = y - Frame.top();
            if (dx * dx + dy * dy < bestDistance) {
                bestDistance = dx * dx + dy * dy;
                best = QPoint(x, y);
            }
        }
    return best;
}

void TToolWindowHost::PlaceClearOfOthers(QWidget& Window) const
{
    std::vector<QRect> taken;
    // Each visible window overwrites it, so the last one read gives the margins.
    QMargins frame;  // the window manager's frame, as the open windows have it
    const auto take = [&](const QWidget* w) {
        if (!w || w == &Window || !w->isVisible())
            return;
        taken.push_back(w->frameGeometry());
        const QRect g = w->geometry(), f = w->frameGeometry();
        frame = QMargins(g.left() - f.left(), g.top() - f.top(), f.right() - g.right(),
                         f.bottom() - g.bottom());
    };
    for (const auto& [kind, w] : Windows)
        take(w.data());
    for (const QPointer<QWidget>& w : Tracked)
        take(w.data());
    if (taken.empty())
        return;
    // A window without a screen yet is placed on the primary screen.
    QScreen* screen = Window.screen() ? Window.screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // A window shown without a size of its own takes its layout's at show: take it now.
    if (!Window.isVisible() && !Window.testAttribute(Qt::WA_Resized))
        Window.adjustSize();
    // A hidden window's frame is estimated as its geometry plus the margins the other windows
    // show.
    const QRect own =
        Window.isVisible() ? Window.frameGeometry() : Window.geometry().marginsAdded(frame);
    if (const std::optional<QPoint> at = ClearPlace(own, screen->availableGeometry(), taken))
        if (*at != own.topLeft())
            Window.move(*at);
}
