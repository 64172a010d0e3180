// In every window Tab walks the controls in the order a reader meets them on screen: row
// after row from the top, left to right within a row (a panel whole before the next), and
// reaches each of them.
#include "every_window_support.h"

#include <QApplication>
#include <QTest>

#include <algorithm>
#include <vector>

namespace {

// Where a control stands in its window.
QRect PlaceIn(QWidget& Window, const QWidget& Control)
{
    return QRect(Control.mapTo(&Window, QPoint(0, 0)), Control.size());
}

// A comes before B on screen: wholly above it, or sharing a row with it and left of it.
bool BeforeOnScreen(const QRect& A, const QRect& B)
{
    if (A.bottom() < B.top())
        return true;
    if (B.bottom() < A.top())
        return false;
    return A.left() < B.left();
}

// The part of the window A stands in that B does not: the child of their nearest common
// parent that holds A (A itself when it holds B).
QWidget* PartHolding(QWidget* A, QWidget* B)
{
    QList<QWidget*> aboveB;
    for (QWidget* w = B; w; w = w->parentWidget())
        aboveB << w;
    QWidget* part = A;
    for (QWidget* w = A; w; w = w->parentWidget()) {
        if (aboveB.contains(w))
            return w == A ? A : part;
        part = w;
    }
    return A;
}

// A comes before B in reading order: a panel is read whole before the panel beside or
// below it; controls at the same level by rows, then left to right.
bool ReadBefore(QWidget& Window, QWidget* A, QWidget* B)
{
    return BeforeOnScreen(PlaceIn(Window, *PartHolding(A, B)), PlaceIn(Window, *PartHolding(B, A)));
}

QString Describe(QWidget& Window, QWidget* Control)
{
    const QRect r = PlaceIn(Window, *Control);
    return QString::fromLatin1(Control->metaObject()->className()) + QLatin1Char(' ') +
           Control->objectName() + QStringLiteral(" at %1,%2").arg(r.left()).arg(r.top());
}

class TabOrderTest : public EveryWindowFixture {
protected:
    // The controls Tab reaches in Window, from Start round to it again (or as far as a
    // walk of Most steps gets).
    static std::vector<QWidget*> TabWalk(QWidget* Start, size_t Most)
    {
        std::vector<QWidget*> walk;
        Start->setFocus(Qt::TabFocusReason);
        QWidget* at = QApplication::focusWidget();
        if (!at)
            return walk;
        walk.push_back(at);
        for (size_t i = 0; i < Most; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            at = QApplication::focusWidget();
            if (!at || at == walk.front())
                break;
            walk.push_back(at);
        }
        return walk;
    }
    // Records where Window's Tab walk leaves screen order or misses a control.
    void CheckTabOrder(QWidget& Window, const QString& What)
    {
        Window.activateWindow();
        ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &Window; }))
            << What.toStdString();
        const std::vector<QWidget*> controls = TabStops(Window);
        if (controls.empty())
            return;
        std::vector<QWidget*> walk = TabWalk(controls.front(), 2 * controls.size() + 8);
        // The walk is a ring: read it from the control nothing stands before.
        const auto before = [&](QWidget* A, QWidget* B) { return ReadBefore(Window, A, B); };
        const auto standingBefore = [&](QWidget* c) {
            return std::count_if(walk.begin(), walk.end(),
                                 [&](QWidget* o) { return before(o, c); });
        };
        std::rotate(walk.begin(),
                    std::min_element(walk.begin(), walk.end(),
                                     [&](QWidget* a, QWidget* b) {
                                         return standingBefore(a) < standingBefore(b);
                                     }),
                    walk.end());
        for (size_t i = 0; i < walk.size(); ++i)
            for (size_t j = i + 1; j < walk.size(); ++j)
                if (before(walk[j], walk[i]))
                    Faults << What + QStringLiteral(": Tab reaches ") + Describe(Window, walk[j]) +
                                  QStringLiteral(" after ") + Describe(Window, walk[i]);
        const auto reached = [&](QWidget* c) {
            return std::any_of(walk.begin(), walk.end(),
                               [&](QWidget* w) { return TabStopOf(w) == TabStopOf(c); });
        };
        for (QWidget* c : controls)
            if (!reached(c))
                Faults << What + QStringLiteral(": Tab never reaches ") + Describe(Window, c);
    }

    QStringList Faults;
};

TEST_F(TabOrderTest, EveryWindowIsWalkedInScreenOrder)
{
    VisitEveryWindow([&](QWidget& Window, const QString& What) { CheckTabOrder(Window, What); });
    EXPECT_TRUE(Faults.isEmpty()) << Faults.join(QLatin1Char('\n')).toStdString();
}

}  // namespace
