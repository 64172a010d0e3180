// The tool-window host: one window of a kind at a time, recreated or reused as the kind
// asks, and every window closed when the project is replaced.
#include "editor/api/uToolWindowHost.h"

#include <QApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

TEST(ToolWindowHost, RecreateClosesTheOpenWindowOfItsKindShowOrCreateReusesIt)
{
    TToolWindowHost host;
    int made = 0;
    const auto make = [&] {
        ++made;
        return new QWidget;
    };
    QPointer<QWidget> first = host.Recreate("terrain", make);
    QPointer<QWidget> second = host.Recreate("terrain", make);
    EXPECT_TRUE(first.isNull());
    ASSERT_FALSE(second.isNull());
    EXPECT_TRUE(second->isVisible());
    EXPECT_EQ(host.Find("terrain"), second.data());

    QPointer<QWidget> ripper = host.ShowOrCreate("ripper", make);
    ripper->hide();
    EXPECT_EQ(host.ShowOrCreate("ripper", make), ripper.data());
    EXPECT_TRUE(ripper->isVisible());
    EXPECT_EQ(made, 3);

    // A window the user closed and freed is made again.
    delete ripper.data();
    EXPECT_EQ(host.Find("ripper"), nullptr);
    EXPECT_NE(host.ShowOrCreate("ripper", make), nullptr);
    EXPECT_EQ(made, 4);
}

TEST(ToolWindowHost, CloseAllFreesKindsAndTrackedWindows)
{
    TToolWindowHost host;
    QPointer<QWidget> kind = host.Recreate("camera", [] { return new QWidget; });
    QPointer<QWidget> tracked = new QWidget;
    host.Track(tracked);
    host.CloseAll();
    EXPECT_TRUE(kind.isNull());
    EXPECT_TRUE(tracked.isNull());
    EXPECT_EQ(host.Find("camera"), nullptr);
    // Closing a kind that is not open does nothing.
    host.Close("camera");
}

// The Camera Settings window used to open exactly over the Environment Settings window: a
// window the host makes opens clear of the open ones while the screen has room.
TEST(ToolWindowHost, ANewWindowOpensClearOfTheOpenOnesWhenTheScreenHasRoom)
{
    TToolWindowHost host;
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    // Each made centred on the screen, as the editor's windows place themselves.
    const auto centred = [&](QSize size) {
        return [&area, size] {
            auto* w = new QWidget;
            w->resize(size);
            w->move(area.center() - QPoint(size.width() / 2, size.height() / 2));
            return w;
        };
    };
    QWidget* environment = host.Recreate("environment", centred({340, 440}));
    QWidget* camera = host.Recreate("camera", centred({340, 430}));
    QWidget* tracked = new QWidget;
    tracked->resize(300, 200);
    tracked->move(area.center());
    host.Track(tracked);
    host.PlaceClearOfOthers(*tracked);
    tracked->show();
    QWidget* ripper = host.ShowOrCreate("ripper", centred({400, 300}));
    const std::vector<QWidget*> open{environment, camera, tracked, ripper};
    for (QWidget* w : open)
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    for (size_t i = 0; i < open.size(); ++i) {
        EXPECT_TRUE(area.contains(open[i]->frameGeometry())) << i;
        for (size_t j = i + 1; j < open.size(); ++j)
            EXPECT_FALSE(open[i]->frameGeometry().intersects(open[j]->frameGeometry()))
                << i << " and " << j;
    }
    // The first stays where it placed itself.
    EXPECT_EQ(environment->pos(), area.center() - QPoint(170, 220));

    // With no room left, a window keeps its own place.
    const QRect full(area.topLeft(), area.size());
    const std::vector<QRect> everywhere{full};
    EXPECT_FALSE(TToolWindowHost::ClearPlace(QRect(10, 10, 50, 50), full, everywhere));
    // Beside the one it met, on the nearest side: 60 pixels up rather than 70 to the left.
    const std::vector<QRect> one{QRect(100, 100, 200, 200)};
    EXPECT_EQ(TToolWindowHost::ClearPlace(QRect(120, 110, 50, 50), QRect(0, 0, 1000, 800), one),
              QPoint(120, 50));
    host.CloseAll();
}
