#pragma once
// The floor-plan builder's window tests: the editor with the builder opened from its tool
// button, and the clicks and typing a user makes in it.
#include "editor_window_fixture.h"
#include "floorplan/uFloorPlanDocument.h"
#include "floorplan/ui/uFloorPlanWindow.h"
#include "menu_test_support.h"

#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QToolButton>
#include <QTreeWidget>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

class FloorPlanWindowTest : public EditorWindowTest {
public:
    TFloorPlanDocument& Plans() { return Form->Document().GetFloorPlans(); }

    // Opens the builder with the tool button, as a user does.
    TFloorPlanForm* Open()
    {
        auto* button = Form->findChild<QToolButton*>(QStringLiteral("ToolButtonFloorPlan"));
        EXPECT_NE(button, nullptr);
        EXPECT_TRUE(button && button->isVisible());
        if (button)
            QTest::mouseClick(button, Qt::LeftButton);
        TFloorPlanForm* w = FindFloorPlanWindow(*Form);
        EXPECT_NE(w, nullptr);
        if (w) {
            EXPECT_TRUE(QTest::qWaitForWindowExposed(w));
            w->Warn = [this](const std::string& c, const std::string& t) {
                Warnings.push_back(c + ": " + t);
            };
        }
        return w;
    }
    // By caption; the plan build button by its object name, as its caption changes.
    QPushButton* Button(TFloorPlanForm* w, const char* caption)
    {
        const QString name = QLatin1String(caption) == QLatin1String("Build Plan")
                                 ? QStringLiteral("BuildPlanButton")
                                 : QStringLiteral("Button ") + QLatin1String(caption);
        auto* b = w->findChild<QPushButton*>(name);
        EXPECT_NE(b, nullptr) << caption;
        return b;
    }
    void ClickButton(TFloorPlanForm* w, const char* caption)
    {
        QPushButton* b = Button(w, caption);
        ASSERT_TRUE(b->isEnabled()) << caption;
        QTest::mouseClick(b, Qt::LeftButton);
    }
    QPoint At(TFloorPlanForm* w, float x, float z)
    {
        const TPlanPixel p = w->Canvas().View().PlanToScreen(x, z);
        return QPoint(p.X, p.Y);
    }
    void ClickPlan(TFloorPlanForm* w, float x, float z)
    {
        QTest::mouseClick(&w->Canvas(), Qt::LeftButton, {}, At(w, x, z));
        // Clicks far apart in time, so no two of them make a double click.
        QTest::qWait(QApplication::doubleClickInterval() / 4);
    }
    void DragOnCanvas(TFloorPlanForm* w, Qt::MouseButton b, QPoint from, QPoint to)
    {
        QWidget* c = &w->Canvas();
        QTest::mousePress(c, b, {}, from);
        QMouseEvent move(QEvent::MouseMove, QPointF(to), c->mapToGlobal(QPointF(to)), Qt::NoButton,
                         b, {});
        QApplication::sendEvent(c, &move);
        QTest::mouseRelease(c, b, {}, to);
    }
    void TypeInto(TFloorPlanForm* w, const char* edit, const QString& text)
    {
        auto* e = w->findChild<QLineEdit*>(QLatin1String(edit));
        ASSERT_NE(e, nullptr) << edit;
        e->setText(text);
        emit e->editingFinished();
    }
    QString EditText(TFloorPlanForm* w, const char* edit)
    {
        return w->findChild<QLineEdit*>(QLatin1String(edit))->text();
    }
    // Clicks an item of the main window's Edit menu.
    void EditMenu(const char* Item)
    {
        for (QAction* top : Form->menuBar()->actions())
            if (PlainCaption(top) == QLatin1String("Edit"))
                for (QAction* a : top->menu()->actions())
                    if (PlainCaption(a) == QLatin1String(Item) ||
                        SameUndoItem(PlainCaption(a), QLatin1String(Item))) {
                        a->trigger();
                        return;
                    }
        ADD_FAILURE() << "no Edit > " << Item;
    }
    TSceneNode* RootChildNamed(const std::string& name)
    {
        for (TSceneNode* c : Form->Scene().GetRoot()->GetChildren())
            if (c->Name == name)
                return c;
        return nullptr;
    }
    static float MaxX(const TSceneNode* group, const char* part)
    {
        for (const TSceneNode* c : group->GetChildren())
            if (c->Name == part) {
                const TMeshData* m = dynamic_cast<const TSceneObject*>(c)->GetBaseMesh();
                float x = -1e30f;
                for (const TMeshVertex& v : m->Vertices)
                    x = std::max(x, v.Position.X);
                return x;
            }
        return -1;
    }
    // The tree shows a node with this name, when the tree lists the scene at all.
    void ExpectInTreeIfListed(const std::string& name)
    {
        auto* tree = Form->findChild<QTreeWidget*>();
        if (!tree || tree->topLevelItemCount() == 0)
            return;
        const QList<QTreeWidgetItem*> found =
            tree->findItems(QString::fromStdString(name), Qt::MatchExactly | Qt::MatchRecursive);
        EXPECT_FALSE(found.isEmpty()) << name;
    }

    // Types Text into an edit as a user does: a click into it, Ctrl+A over what it holds,
    // the keys, then Leave (Tab goes on to the next control, Enter stays).
    void TypeAndLeave(TFloorPlanForm* w, const char* edit, const QString& text,
                      Qt::Key Leave = Qt::Key_Tab)
    {
        auto* e = w->findChild<QLineEdit*>(QLatin1String(edit));
        ASSERT_NE(e, nullptr) << edit;
        w->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(w));
        QTest::mouseClick(e, Qt::LeftButton);
        ASSERT_TRUE(e->hasFocus()) << edit;
        QTest::keyClick(e, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(e, text);
        QTest::keyClick(e, Leave);
    }
    // The settings of the first plan in the file File > Save writes: Height, Wall, Slab,
    // roof type, rise and inset, as the file holds them.
    std::vector<std::string> SavedPlanSettings()
    {
        const std::string path = Folder.filePath(QStringLiteral("plan.qstn")).toStdString();
        Form->Document().SaveToFile(path, false);
        std::ifstream file(path, std::ios::binary);
        std::string line;
        bool inPlan = false;
        while (std::getline(file, line)) {
            while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
                line.pop_back();
            inPlan = inPlan || line == "BEGIN_PLAN";
            if (inPlan && line.rfind("SETTINGS ", 0) == 0) {
                std::istringstream fields(line.substr(9));
                std::vector<std::string> values;
                for (std::string v; fields >> v;)
                    values.push_back(v);
                return values;
            }
        }
        ADD_FAILURE() << "no plan settings in the saved file";
        return {};
    }

    std::vector<std::string> Warnings;
};
