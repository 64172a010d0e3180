// The windows on the screen they open on, as a laptop user meets them: the main window
// inside the screen's available area, at its designed client size when that fits and
// smaller when not, and small enough to go under a title bar and a panel on a 1280 x 720
// screen; every tool window on screen with its buttons in reach. ctest runs these on
// screens of 1280 x 720 and 1366 x 768 as well as on the large one.
#include "editor/api/uScreenFit.h"
#include "editor/uModifierPage.h"
#include "editor/uTimelinePanel.h"
#include "main_form_test_support.h"
#include "modifiers/uModifierRegistry.h"

#include <QAbstractButton>
#include <QApplication>
#include <QListWidget>
#include <QScreen>
#include <QScrollArea>
#include <QSet>
#include <QStatusBar>

namespace {

// A laptop screen of 1280 x 720 under a window manager's title bar and a desktop panel.
constexpr int kLaptopWidth = 1280, kLaptopHeight = 720, kTitleBar = 30, kPanel = 30;

class ScreenFitTest : public MainFormFixture {
protected:
    QRect Available() const { return Form->screen()->availableGeometry(); }
    // The buttons of Window that show, outside the area in which they can be reached
    // (inside the window, or inside a scroll area that brings them there).
    static QStringList OutOfReach(QWidget* Window)
    {
        QStringList out;
        for (QAbstractButton* b : Window->findChildren<QAbstractButton*>()) {
            if (!b->isVisibleTo(Window) || b->window() != Window)
                continue;
            bool scrolled = false;
            for (QWidget* p = b->parentWidget(); p && p != Window; p = p->parentWidget())
                scrolled = scrolled || qobject_cast<QScrollArea*>(p);
            if (scrolled)
                continue;
            const QRect at(b->mapTo(Window, QPoint(0, 0)), b->size());
            if (!Window->rect().contains(at))
                out << b->text() + QStringLiteral(" at %1,%2").arg(at.x()).arg(at.y());
        }
        return out;
    }
};

TEST_F(ScreenFitTest, TheMainWindowOpensInsideTheScreenAtTheSizeThatFits)
{
    const QRect avail = Available();
    SCOPED_TRACE(
        QStringLiteral("screen %1x%2").arg(avail.width()).arg(avail.height()).toStdString());
    EXPECT_TRUE(avail.contains(Form->frameGeometry()))
        << Form->frameGeometry().x() << "," << Form->frameGeometry().y() << " "
        << Form->frameGeometry().width() << "x" << Form->frameGeometry().height();
    const int menu = Form->menuBar()->height();
    const QWidget* central = Form->centralWidget();
    const QSize client(central->width(), central->height() + Form->statusBar()->height());
    const QSize margins = Form->frameGeometry().size() - Form->size();
    if (avail.width() >= 1280 + margins.width() &&
        avail.height() >= 760 + menu + margins.height()) {
        EXPECT_EQ(client, QSize(1280, 760));
    } else {
        EXPECT_LE(client.width(), 1280);
        EXPECT_LE(client.height(), 760);
        EXPECT_LE(Form->frameGeometry().height(), avail.height());
    }
    // The menu bar, the status bar and the timeline show on the screen.
    for (QWidget* w :
         {static_cast<QWidget*>(Form->menuBar()), static_cast<QWidget*>(Form->statusBar()),
          static_cast<QWidget*>(Form->TimelinePanel())}) {
        const QRect at(w->mapToGlobal(QPoint(0, 0)), w->size());
        EXPECT_TRUE(avail.contains(at)) << w->metaObject()->className();
    }
}

TEST_F(ScreenFitTest, TheSmallestMainWindowGoesUnderATitleBarAndAPanelOfALaptop)
{
    const QSize least = Form->minimumSize();
    EXPECT_LE(least.width(), kLaptopWidth);
    EXPECT_LE(least.height(), kLaptopHeight - kTitleBar - kPanel);
    EXPECT_LE(Form->TimelinePanel()->minimumWidth(), kLaptopWidth);

    // Fitted to that area, the window takes it whole.
    const QRect area(0, kPanel, kLaptopWidth, kLaptopHeight - kPanel);
    const QMargins frame(0, kTitleBar, 0, 0);
    FitWindowInto(*Form, area, frame, QSize(1280, 790), true);
    QApplication::processEvents();
    EXPECT_EQ(Form->size(), QSize(kLaptopWidth, kLaptopHeight - kPanel - kTitleBar));
    EXPECT_EQ(Form->pos().y(), kPanel);

    // The timeline's first row follows the width: its right end stays inside, the slider
    // gives up its width first.
    auto* slider = Form->TimelinePanel()->findChild<QWidget*>(QStringLiteral("FrameSlider"));
    auto* loop = Form->TimelinePanel()->findChild<QWidget*>(QStringLiteral("LoopProjectCheck"));
    ASSERT_TRUE(slider && loop);
    const int wide = slider->width();
    Form->resize(least);
    QApplication::processEvents();
    EXPECT_LT(slider->width(), wide);
    EXPECT_LE(loop->geometry().right(), Form->TimelinePanel()->width() - 1);
    EXPECT_LT(slider->geometry().right(),
              Form->TimelinePanel()->findChild<QWidget*>(QStringLiteral("StartEdit"))->x());
    // The side panel scrolls: its last page's controls are reached by scrolling.
    auto* side = Form->findChild<QScrollArea*>(QStringLiteral("SidePanelScroll"));
    ASSERT_NE(side, nullptr);
    EXPECT_GE(Form->PanelTabs()->height(), Form->PanelTabs()->minimumHeight());
}

// A window larger than the area shrinks to it; one that fits keeps its size and only
// moves as far as it must; the title bar never leaves the area.
TEST(ScreenFit, AWindowFitsTheAreaWithItsFrame)
{
    struct TCase {
        QSize Wanted;
        QPoint At;  // the frame's top-left before
        QSize Least;
        bool Centred;
        QSize Size;    // after
        QPoint Frame;  // the frame's top-left after
    };
    const QRect area(0, 30, 1280, 690);
    const QMargins frame(0, 30, 0, 0);
    const TCase cases[] = {
        {{1280, 790}, {0, 0}, {640, 480}, true, {1280, 660}, {0, 30}},
        {{800, 600}, {0, 0}, {100, 100}, true, {800, 600}, {240, 60}},
        {{800, 600}, {1000, 500}, {100, 100}, false, {800, 600}, {480, 90}},
        {{800, 600}, {-50, -20}, {100, 100}, false, {800, 600}, {0, 30}},
        {{300, 900}, {100, 100}, {100, 100}, false, {300, 660}, {100, 30}},
        // Never below the window's least size: the title bar still shows.
        {{300, 900}, {100, 100}, {100, 700}, false, {300, 700}, {100, 30}},
    };
    for (const TCase& c : cases) {
        QWidget w;
        w.setMinimumSize(c.Least);
        w.move(c.At);
        w.resize(c.Wanted);
        FitWindowInto(w, area, frame, c.Wanted, c.Centred);
        EXPECT_EQ(w.size(), c.Size) << c.Wanted.width() << "x" << c.Wanted.height();
        EXPECT_EQ(w.pos(), c.Frame) << c.Wanted.width() << "x" << c.Wanted.height();
    }
}

TEST_F(ScreenFitTest, EveryToolWindowOpensOnScreenWithItsButtonsInReach)
{
    Click("Create", "Sphere");
    const QRect avail = Available();
    const auto check = [&](QWidget* w, const std::string& What) {
        ASSERT_NE(w, nullptr) << What;
        EXPECT_TRUE(avail.contains(w->frameGeometry()))
            << What << " at " << w->frameGeometry().x() << "," << w->frameGeometry().y() << " "
            << w->frameGeometry().width() << "x" << w->frameGeometry().height();
        EXPECT_EQ(OutOfReach(w).join(", ").toStdString(), "") << What;
    };
    for (const TToolWindowMenuItem& item : kToolWindowMenuItems) {
        QWidget* w = OpenedWindow([&] { Click(item.Menu, item.Item); });
        check(w, item.Item);
        if (w)
            w->close();
    }
    // The tallest settings windows.
    auto* page = Form->findChild<TModifierPage*>(QStringLiteral("ModifierPage"));
    ASSERT_NE(page, nullptr);
    for (int32_t i = 0; i < ModifierDescriptorCount(); ++i) {
        const std::string id = GetModifierDescriptor(i).TypeId;
        if (id != "array_circular" && id != "xform")
            continue;
        page->ClearStackClick();
        page->AddModifierMenuClick(i);
        QListWidget* list = page->ModifierList();
        const QPoint at = list->visualItemRect(list->item(0)).center();
        QWidget* w = OpenedWindow([&] {
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
            QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
        });
        check(w, id);
        if (w)
            w->close();
    }
}

}  // namespace
