#pragma once
// Every window the editor has, opened as a user opens it, for checks that hold in each: the
// main window, each tool window and each modifier's settings window, each page of a window
// with pages in turn. Also the controls of a window that the keyboard can reach.
#include "editor/uModifierPage.h"
#include "main_form_test_support.h"
#include "modifiers/uModifierRegistry.h"

#include <QApplication>
#include <QButtonGroup>
#include <QListWidget>
#include <QRadioButton>
#include <QTabWidget>
#include <QToolButton>

#include <functional>
#include <vector>

// The controls of Window that Tab can stop at as it shows now; a control whose keyboard
// goes to another counts as that one.
inline std::vector<QWidget*> TabStops(QWidget& Window)
{
    std::vector<QWidget*> out;
    for (QWidget* w : Window.findChildren<QWidget*>())
        if (w->window() == &Window && !w->focusProxy() && w->isVisibleTo(&Window) &&
            w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus)
            out.push_back(w);
    return out;
}

// The stop Tab makes for Control: a group of radio buttons is one stop (the arrows choose
// within it), named by its group; any other control is a stop of its own.
inline const QObject* TabStopOf(const QWidget* Control)
{
    if (auto* radio = qobject_cast<const QRadioButton*>(Control)) {
        if (radio->group() && radio->group()->exclusive())
            return radio->group();
        if (radio->autoExclusive())
            return radio->parent();
    }
    return Control;
}

// The controls of Window that the accessibility bus shows as focusable as it shows now:
// those whose keyboard goes to another included, not the parts of a compound control (a
// spin box's field), which speak through it.
inline std::vector<QWidget*> FocusableOnTheBus(QWidget& Window)
{
    std::vector<QWidget*> out;
    for (QWidget* w : Window.findChildren<QWidget*>())
        if (w->window() == &Window && w->isVisibleTo(&Window) && w->isEnabled() &&
            w->focusPolicy() != Qt::NoFocus &&
            !(w->focusProxy() && w->focusProxy()->isAncestorOf(w)))
            out.push_back(w);
    return out;
}

// Modifier Index alone on the page's stack, its row opened as a user opens it: a click,
// then a double-click.
inline void OpenSoleModifier(TModifierPage& Page, int32_t Index)
{
    Page.ClearStackClick();
    Page.AddModifierMenuClick(Index);
    QListWidget* list = Page.ModifierList();
    ASSERT_EQ(list->count(), 1) << GetModifierDescriptor(Index).TypeId;
    const QPoint at = list->visualItemRect(list->item(0)).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
}

class EveryWindowFixture : public MainFormFixture {
protected:
    using TVisit = std::function<void(QWidget& Window, const QString& What)>;

    // Window once for each page of its page controls (itself when it has none).
    static void VisitPages(QWidget& Window, const QString& What, const TVisit& Visit)
    {
        const QList<QTabWidget*> pages = Window.findChildren<QTabWidget*>();
        if (pages.isEmpty()) {
            QCoreApplication::processEvents();
            Visit(Window, What);
            return;
        }
        for (QTabWidget* t : pages)
            for (int i = 0; i < t->count(); ++i) {
                t->setCurrentIndex(i);
                QCoreApplication::processEvents();
                Visit(Window, What + QStringLiteral(", ") + t->tabText(i));
            }
    }
    // The main window with a cube selected (and in modelling), each tool window (closed again
    // after) and each modifier's settings window on a sphere.
    void VisitEveryWindow(const TVisit& Visit)
    {
        Click("Create", "Cube");
        VisitPages(*Form, QStringLiteral("Main window"), Visit);
        // Modelling shows the colour fields and the Paint page.
        auto* edit = Form->findChild<QToolButton*>(QStringLiteral("ToolButtonEdit"));
        ASSERT_NE(edit, nullptr);
        QTest::mouseClick(edit, Qt::LeftButton);
        VisitPages(*Form, QStringLiteral("Main window, modelling"), Visit);
        QTest::mouseClick(edit, Qt::LeftButton);
        for (const TToolWindowMenuItem& item : kToolWindowMenuItems) {
            QWidget* w = OpenedWindow([&] { Click(item.Menu, item.Item); });
            ASSERT_NE(w, nullptr) << item.Item;
            VisitPages(*w, QString::fromLatin1(item.Item), Visit);
            w->close();
        }
        Click("Create", "Sphere");
        auto* page = Form->findChild<TModifierPage*>(QStringLiteral("ModifierPage"));
        ASSERT_NE(page, nullptr);
        for (int32_t i = 0; i < ModifierDescriptorCount(); ++i) {
            const TModifierDescriptor& d = GetModifierDescriptor(i);
            QWidget* w = OpenedWindow([&] { OpenSoleModifier(*page, i); });
            ASSERT_NE(w, nullptr) << d.TypeId;
            VisitPages(*w, QStringLiteral("Settings ") + QString::fromStdString(d.TypeId), Visit);
            w->close();
        }
    }
};
