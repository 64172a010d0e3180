// The floor-plan builder as a user drives it: drawing on the canvas, building, editing a
// built plan, undo and redo from the main window, the refusals, and the window following
// the document across a close and a reopen.
#include "base/uTextFile.h"
#include "floor_plan_window_fixture.h"
#include "floorplan/uFloorPlanBuild.h"
#include "floorplan/uFloorPlanDocument.h"
#include "floorplan/ui/uFloorPlanWindow.h"
#include "menu_test_support.h"
#include "scene/uHierarchyCommands.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QPushButton>
#include <QSet>
#include <QToolButton>
#include <QTreeWidget>
#include <QWheelEvent>

#include <algorithm>
#include <functional>

TEST_F(FloorPlanWindowTest, DrawARectangleBuildItMoveAPointUndoAndRedo)
{
    TFloorPlanForm* w = Open();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowTitle(), "Floor Plan Builder");
    EXPECT_EQ(w->StatusText(), "Create a plan to begin drawing");
    EXPECT_FALSE(Button(w, "Build Plan")->isEnabled());

    ClickButton(w, "New");
    const TFloorPlan* plan = Plans().FindPlan(w->CurrentPlanId());
    ASSERT_NE(plan, nullptr);
    EXPECT_EQ(plan->Name(), "Plan 1");
    EXPECT_EQ(plan->PointCount(), 4);
    ClickButton(w, "Clear polygon");
    EXPECT_EQ(plan->PointCount(), 0);

    ClickButton(w, "Draw points");
    EXPECT_EQ(w->StatusText(), "Click points on the canvas");
    // Clicks land on the grid: 0.1 off a corner still adds the corner.
    ClickPlan(w, -2.1f, -1.5f);
    ClickPlan(w, 2, -1.4f);
    ClickPlan(w, 2, 1.5f);
    ClickPlan(w, -2, 1.5f);
    ASSERT_EQ(plan->PointCount(), 4);
    EXPECT_TRUE(plan->IsClosed());
    EXPECT_EQ(plan->GetPoint(0).X, -2);
    EXPECT_EQ(plan->GetPoint(1).Z, -1.5f);
    std::string message;
    EXPECT_TRUE(plan->Validate(message)) << message;
    EXPECT_EQ(Form->Document().GetHistory().NextUndo()->GetDescription(), "Edit floor plan");

    // A double click adds its point once.
    ClickPlan(w, -2.5f, 0);
    EXPECT_EQ(plan->PointCount(), 5);
    QTest::mouseDClick(&w->Canvas(), Qt::LeftButton, {}, At(w, -2.5f, 0));
    EXPECT_EQ(plan->PointCount(), 5);
    ClickButton(w, "Select points");
    EXPECT_EQ(w->StatusText(), "Click and drag a point");
    QTest::mouseClick(&w->Canvas(), Qt::LeftButton, {}, At(w, -2.5f, 0));
    ClickButton(w, "Remove current point");
    EXPECT_EQ(plan->PointCount(), 4);

    ClickButton(w, "Build Plan");
    EXPECT_EQ(w->StatusText(), "Plan built");
    EXPECT_EQ(Button(w, "Build Plan")->text(), "Update Plan");
    TSceneNode* group = RootChildNamed("Floor - Plan 1");
    ASSERT_NE(group, nullptr);
    ASSERT_EQ(group->ChildCount(), 2);
    EXPECT_EQ(group->GetChild(0)->Name, "Slab");
    EXPECT_EQ(group->GetChild(1)->Name, "Walls");
    ExpectInTreeIfListed("Floor - Plan 1");
    EXPECT_EQ(MaxX(group, "Slab"), 2);
    const uint32_t groupId = group->GetId();

    // Drag point 1 from x = 2 to x = 3: one edit, and the group follows at once.
    DragOnCanvas(w, Qt::LeftButton, At(w, 2, -1.5f), At(w, 3, -1.5f));
    EXPECT_EQ(plan->GetPoint(1).X, 3);
    group = Form->Scene().FindNodeById(groupId);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(MaxX(group, "Slab"), 3);
    EXPECT_FALSE(Plans().IsBindingStale(Plans().FindBindingForPlan(plan->Id())));

    Form->Undo();
    EXPECT_EQ(plan->GetPoint(1).X, 2);
    EXPECT_EQ(MaxX(Form->Scene().FindNodeById(groupId), "Slab"), 2);
    Form->Redo();
    EXPECT_EQ(plan->GetPoint(1).X, 3);
    EXPECT_EQ(MaxX(Form->Scene().FindNodeById(groupId), "Slab"), 3);

    // Pan with the right button and zoom with the wheel move the view, not the plan.
    const float ppu = w->Canvas().View().PixelsPerUnit;
    DragOnCanvas(w, Qt::RightButton, QPoint(100, 100), QPoint(135, 100));
    EXPECT_FLOAT_EQ(w->Canvas().View().CenterX, -35 / ppu);
    QWheelEvent wheel(QPointF(50, 50), w->Canvas().mapToGlobal(QPointF(50, 50)), QPoint(),
                      QPoint(0, 120), Qt::NoButton, {}, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&w->Canvas(), &wheel);
    EXPECT_FLOAT_EQ(w->Canvas().View().PixelsPerUnit, ppu * 1.15f);
    EXPECT_EQ(plan->GetPoint(1).X, 3);
}

TEST_F(FloorPlanWindowTest, TheCanvasShowsAPlanAsTheTopViewShowsWhatItBuilds)
{
    TFloorPlanForm* w = Open();
    ASSERT_NE(w, nullptr);
    ClickButton(w, "New");
    ClickButton(w, "Clear polygon");
    ClickButton(w, "Draw points");
    // An L drawn on the canvas with its notch at the top right: steps of one unit from the
    // canvas centre, y down the screen.
    const TPlanView& view = w->Canvas().View();
    const QPoint centre(w->Canvas().width() / 2, w->Canvas().height() / 2);
    const int unit = int(std::lround(view.PixelsPerUnit));
    const QPoint corners[] = {{-2, -2}, {0, -2}, {0, 0}, {2, 0}, {2, 2}, {-2, 2}};
    for (const QPoint& c : corners) {
        QTest::mouseClick(&w->Canvas(), Qt::LeftButton, {}, centre + c * unit);
        QTest::qWait(QApplication::doubleClickInterval() / 4);
    }
    const TFloorPlan* plan = Plans().FindPlan(w->CurrentPlanId());
    ASSERT_NE(plan, nullptr);
    ASSERT_EQ(plan->PointCount(), 6);
    ClickButton(w, "Build Plan");
    TSceneNode* group = RootChildNamed("Floor - Plan 1");
    ASSERT_NE(group, nullptr);
    TSceneNode* slab = nullptr;
    for (TSceneNode* c : group->GetChildren())
        if (c->Name == "Slab")
            slab = c;
    ASSERT_NE(slab, nullptr);

    // Where the Top view shows the slab's corners, in the same steps.
    const TMeshData* mesh = dynamic_cast<TSceneObject*>(slab)->GetBaseMesh();
    ASSERT_NE(mesh, nullptr);
    const TMatrix4& world = slab->GetWorldMatrix();
    QSet<std::pair<int, int>> shown;
    const QPoint origin = OrthoPixel(1, MatTransformPoint(Vec3(0, 0, 0), world));
    const double zoom = Form->Ortho().Zoom;
    for (const TMeshVertex& v : mesh->Vertices) {
        const QPoint p = OrthoPixel(1, MatTransformPoint(v.Position, world)) - origin;
        shown.insert({int(std::lround(p.x() / zoom)), int(std::lround(p.y() / zoom))});
    }
    for (const QPoint& c : corners)
        EXPECT_TRUE(shown.contains({c.x(), c.y()})) << c.x() << ", " << c.y();
    // The notch's outer corner is where the canvas showed nothing.
    EXPECT_FALSE(shown.contains({2, -2}));
}

TEST_F(FloorPlanWindowTest, RefusalsKeepThePlanAndSayWhy)
{
    TFloorPlanForm* w = Open();
    ASSERT_NE(w, nullptr);
    ClickButton(w, "New");
    TFloorPlan* plan = Plans().FindPlan(w->CurrentPlanId());
    ASSERT_NE(plan, nullptr);

    // Grid snap of 0.001 or less, or not a number: the old value comes back.
    for (const char* text : {"0.001", "abc", "nan"}) {
        TypeInto(w, "GridEdit", QString::fromLatin1(text));
        EXPECT_EQ(EditText(w, "GridEdit"), "0.25") << text;
    }
    TypeInto(w, "GridEdit", QStringLiteral("0.5"));
    EXPECT_EQ(w->Canvas().View().GridStep, 0.5f);

    // Settings that are not finite singles are refused; a good one is an undoable edit.
    const TFloorSettings before = plan->Settings();
    for (const char* text : {"nan", "inf", "1e39", "3,5"}) {
        TypeInto(w, "HeightEdit", QString::fromLatin1(text));
        EXPECT_EQ(plan->Settings(), before) << text;
        EXPECT_EQ(w->StatusText(), "Height: \"" + std::string(text) + "\" is not a number");
        EXPECT_EQ(EditText(w, "HeightEdit"), "3") << text;
    }
    TypeInto(w, "HeightEdit", QStringLiteral("4.5"));
    EXPECT_EQ(plan->Settings().Height, 4.5f);
    EXPECT_EQ(EditText(w, "HeightEdit"), "4.5");
    Form->Undo();
    EXPECT_EQ(plan->Settings().Height, before.Height);
    EXPECT_EQ(EditText(w, "HeightEdit"), "3");

    // Translation: text that is no number is refused as the field is left; a result past
    // the finite range is refused as such, and nothing moves.
    for (const char* text : {"abc", "1e39"}) {
        TypeInto(w, "TranslateXEdit", QString::fromLatin1(text));
        EXPECT_EQ(w->StatusText(), "Translate X: \"" + std::string(text) + "\" is not a number");
        EXPECT_EQ(EditText(w, "TranslateXEdit"), "0") << text;
        ClickButton(w, "Apply translation");
        EXPECT_EQ(plan->GetPoint(1).X, 2) << text;
    }
    TypeInto(w, "TranslateXEdit", QStringLiteral("3e38"));
    ClickButton(w, "Apply translation");
    EXPECT_EQ(plan->GetPoint(1).X, 3e38f);
    // Points that far away still draw, and a click still finds the near ones.
    EXPECT_FALSE(w->Canvas().grab().isNull());
    const TFloorPlanPointArray far = plan->GetPoints();
    TypeInto(w, "TranslateXEdit", QStringLiteral("3e38"));
    ClickButton(w, "Apply translation");
    EXPECT_EQ(w->StatusText(),
              "Translation would move the plan past the largest finite coordinate");
    const TFloorPlanPointArray after = plan->GetPoints();
    ASSERT_EQ(after.size(), far.size());
    for (size_t i = 0; i < far.size(); ++i)
        EXPECT_TRUE(FloorPlanPointsEqual(after[i], far[i])) << i;
    Form->Undo();
    EXPECT_EQ(plan->GetPoint(1).X, 2);
    TypeInto(w, "TranslateXEdit", QStringLiteral("1"));
    ClickButton(w, "Apply translation");
    EXPECT_EQ(plan->GetPoint(1).X, 3);
    EXPECT_EQ(EditText(w, "TranslateXEdit"), "0");

    // A built plan takes a point on a straight edge, and its build stays whole.
    ClickButton(w, "Build Plan");
    ClickButton(w, "Draw points");
    ClickPlan(w, -1, 0);  // on the edge from (-1, 1.5) back to (-1, -1.5)
    EXPECT_EQ(plan->PointCount(), 5);
    EXPECT_EQ(w->StatusText(), "Click Draw points, then build the plan");
    const TSceneNode* built = RootChildNamed("Floor - Plan 1");
    ASSERT_NE(built, nullptr);
    EXPECT_EQ(built->ChildCount(), 2);
    EXPECT_FALSE(Plans().IsBindingStale(Plans().FindBindingForPlan(plan->Id())));

    // A build that fails shows its message in the error box and builds nothing.
    ClickButton(w, "New");
    TFloorPlan* second = Plans().FindPlan(w->CurrentPlanId());
    ASSERT_NE(second, nullptr);
    ClickButton(w, "Clear polygon");
    ClickPlan(w, 0, 0);
    ClickPlan(w, 1, 0);
    const int nodes = Form->Scene().NodeCount();
    ClickButton(w, "Build Plan");
    ASSERT_EQ(Errors.size(), 1u);
    EXPECT_EQ(Errors[0], "Floor-plan polygon needs at least three points");
    Errors.clear();
    EXPECT_EQ(Form->Scene().NodeCount(), nodes);

    // Update Selected without a generated node selected.
    w->BuildButtonClick(3);
    EXPECT_EQ(w->StatusText(), "Select a generated floor or building in the hierarchy");

    // A plan a floor uses cannot be deleted.
    ClickButton(w, "+ Floor");
    const uint32_t floorPlan = w->CurrentPlanId();
    EXPECT_TRUE(Plans().IsPlanInUse(floorPlan));
    ClickButton(w, "Delete");
    ASSERT_EQ(Warnings.size(), 1u);
    EXPECT_EQ(Warnings[0], "Delete plan: The plan is used by a floor or generated build.");
    EXPECT_NE(Plans().FindPlan(floorPlan), nullptr);
}

TEST_F(FloorPlanWindowTest, ReopenedWindowFollowsTheChangedDocument)
{
    TFloorPlanForm* w = Open();
    ASSERT_NE(w, nullptr);
    ClickButton(w, "New");
    ClickButton(w, "Build Plan");
    TSceneNode* group = RootChildNamed("Floor - Plan 1");
    ASSERT_NE(group, nullptr);
    const uint32_t groupId = group->GetId();
    QPointer<TFloorPlanForm> closed = w;
    ClickButton(w, "Close");
    QTRY_VERIFY(closed.isNull());
    EXPECT_EQ(FindFloorPlanWindow(*Form), nullptr);

    // While it is closed: another plan, and the generated group deleted.
    Plans().AddPlan("Garage");
    ASSERT_TRUE(Form->Run(std::make_unique<TDeleteSubtreeCommand>(Form->Scene(), group)));
    EXPECT_EQ(Plans().BindingCount(), 0);

    w = Open();
    ASSERT_NE(w, nullptr);
    auto* list = w->findChild<QListWidget*>(QStringLiteral("PlanList"));
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(list->item(1)->text(), "Garage");
    EXPECT_EQ(Button(w, "Build Plan")->text(), "Build Plan");

    // Undoing the delete binds the group again, and the open window shows it.
    Form->Undo();
    ASSERT_NE(Form->Scene().FindNodeById(groupId), nullptr);
    EXPECT_EQ(Button(w, "Build Plan")->text(), "Update Plan");

    // Opened on a node of the generated group, the window edits its plan.
    list->setCurrentRow(1);
    EXPECT_EQ(Plans().FindPlan(w->CurrentPlanId())->Name(), "Garage");
    Form->SelectNode(Form->Scene().FindNodeById(groupId)->GetChild(0)->GetId());
    w = Open();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(Plans().FindPlan(w->CurrentPlanId())->Name(), "Plan 1");
    EXPECT_TRUE(Button(w, "Update Selected")->isEnabled());
    ClickButton(w, "Update Selected");
    EXPECT_EQ(w->StatusText(), "Selected build updated");

    // File > New closes it.
    QPointer<TFloorPlanForm> open = w;
    Form->Dialogs().AskYesNo = [](QWidget*, const std::string&, const std::string&) {
        return true;
    };
    Form->FileNewClick();
    EXPECT_TRUE(open.isNull());
    EXPECT_EQ(FindFloorPlanWindow(*Form), nullptr);
}

TEST_F(FloorPlanWindowTest, FloorsStackIntoABuildingThatFollowsTheirOrder)
{
    TFloorPlanForm* w = Open();
    ASSERT_NE(w, nullptr);
    auto* floors = w->findChild<QListWidget*>(QStringLiteral("FloorList"));
    auto* plans = w->findChild<QListWidget*>(QStringLiteral("PlanList"));
    EXPECT_FALSE(Button(w, "Build / Update Building")->isEnabled());

    // "+ Floor" on an empty project makes the plan it copies, then each floor its own plan.
    ClickButton(w, "+ Floor");
    ClickButton(w, "+ Floor");
    ASSERT_EQ(floors->count(), 2);
    EXPECT_EQ(plans->count(), 1);  // the source plan; the floors' plans are not templates
    const TBuildingDefinition* building = Plans().GetBuilding(0);
    EXPECT_EQ(building->Name(), "Building 1");
    const uint32_t ground = building->GetFloor(0)->Id(), upper = building->GetFloor(1)->Id();
    // The second copies the current plan, the first floor's.
    EXPECT_EQ(Plans().FindPlan(building->GetFloor(1)->PlanId())->Name(),
              "Plan 1 - Floor 1 - Floor 2");
    EXPECT_EQ(floors->item(1)->text().toStdString(),
              "Floor 2  [" + std::to_string(building->GetFloor(1)->PlanId()) + "]");
    EXPECT_EQ(floors->currentRow(), 1);
    EXPECT_EQ(w->CurrentPlanId(), building->GetFloor(1)->PlanId());

    ClickButton(w, "Build / Update Building");
    EXPECT_EQ(w->StatusText(), "Building built");
    TSceneNode* root = RootChildNamed("Building 1");
    ASSERT_NE(root, nullptr);
    ASSERT_EQ(root->ChildCount(), 2);
    EXPECT_EQ(root->GetChild(0)->Name, "Floor 1");
    EXPECT_EQ(root->GetChild(1)->Name, "Floor 2");
    EXPECT_EQ(root->GetChild(1)->GetPosition().Y, 3);
    ExpectInTreeIfListed("Building 1");

    // A floor's own settings: the building is rebuilt at once, and undo brings it back.
    TypeInto(w, "HeightEdit", QStringLiteral("4"));
    EXPECT_EQ(Plans().FindFloor(upper)->Settings().Height, 4);
    EXPECT_EQ(Form->Document().GetHistory().NextUndo()->GetDescription(), "Edit floor settings");
    // Moving the upper floor down restacks the generated floors without undo.
    ClickButton(w, "Up");
    EXPECT_EQ(Plans().GetBuilding(0)->GetFloor(0)->Id(), upper);
    EXPECT_EQ(floors->currentRow(), 0);
    root = RootChildNamed("Building 1");
    ASSERT_NE(root, nullptr);
    ASSERT_EQ(root->ChildCount(), 2);
    EXPECT_EQ(root->GetChild(1)->GetPosition().Y, 4);  // above the 4 high floor now at the bottom
    EXPECT_FALSE(Plans().IsBindingStale(
        FindBuildingBinding(Form->Document().FloorPlanTarget(), Plans().GetBuilding(0)->Id())));

    // With the second row selected the floor below is the reference outline.
    floors->setCurrentRow(1);
    EXPECT_EQ(w->CurrentPlanId(), Plans().FindFloor(ground)->PlanId());
    ClickButton(w, "- Floor");
    EXPECT_EQ(floors->count(), 1);
    EXPECT_EQ(plans->count(), 2);  // the removed floor's plan is a template again
    root = RootChildNamed("Building 1");
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->ChildCount(), 1);

    // Deleting every template leaves the plan list empty and nothing current.
    while (plans->count() > 0) {
        plans->setCurrentRow(0);
        ClickButton(w, "Delete");
    }
    EXPECT_EQ(w->CurrentPlanId(), kNoId);
    EXPECT_EQ(w->StatusText(), "Create a plan to begin drawing");
    EXPECT_FALSE(Button(w, "Build Plan")->isEnabled());
    QTest::mouseClick(&w->Canvas(), Qt::LeftButton, {}, QPoint(20, 20));  // does nothing
    EXPECT_TRUE(Warnings.empty());
}

TEST_F(FloorPlanWindowTest, NumbersShowAndReadWithADotInACommaLocale)
{
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    TFloorPlanForm* w = Open();
    ASSERT_NE(w, nullptr);
    ClickButton(w, "New");
    EXPECT_EQ(EditText(w, "WallEdit"), "0.2");
    TypeInto(w, "WallEdit", QStringLiteral("0.3"));
    EXPECT_EQ(Plans().FindPlan(w->CurrentPlanId())->Settings().WallThickness, 0.3f);
    EXPECT_EQ(EditText(w, "WallEdit"), "0.3");
    QLocale::setDefault(saved);
}

// A click on a row makes its plan current even when that row is still highlighted from
// before: the other list's plan must not stay current under the canvas and the edits.
TEST_F(FloorPlanWindowTest, AClickOnAStillHighlightedRowMakesItsPlanCurrent)
{
    TFloorPlanForm* w = Open();
    ASSERT_NE(w, nullptr);
    auto* floors = w->findChild<QListWidget*>(QStringLiteral("FloorList"));
    auto* plans = w->findChild<QListWidget*>(QStringLiteral("PlanList"));
    ClickButton(w, "New");
    const uint32_t templatePlan = w->CurrentPlanId();
    ClickButton(w, "+ Floor");
    const uint32_t floorPlan = Plans().GetBuilding(0)->GetFloor(0)->PlanId();
    ASSERT_NE(floorPlan, templatePlan);
    ASSERT_EQ(plans->count(), 1);
    ASSERT_EQ(floors->count(), 1);
    const auto clickRow = [](QListWidget* list, int row) {
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualItemRect(list->item(row)).center());
        QTest::qWait(QApplication::doubleClickInterval() + 50);
    };

    // Back and forth between the lists; each row keeps its highlight throughout.
    const struct {
        QListWidget* List;
        uint32_t Plan;
    } clicks[] = {
        {plans, templatePlan}, {floors, floorPlan}, {plans, templatePlan}, {floors, floorPlan}};
    for (const auto& c : clicks) {
        clickRow(c.List, 0);
        EXPECT_EQ(plans->currentRow(), 0);
        EXPECT_EQ(floors->currentRow(), 0);
        EXPECT_EQ(w->CurrentPlanId(), c.Plan) << c.List->objectName().toStdString();
    }

    // The edits follow: "Clear polygon" clears the floor's plan, not the template.
    ClickButton(w, "Clear polygon");
    EXPECT_EQ(Plans().FindPlan(floorPlan)->PointCount(), 0);
    EXPECT_EQ(Plans().FindPlan(templatePlan)->PointCount(), 4);
}

// A generated group clicked in the hierarchy reaches the window, as its objects do:
// "Update Selected" brings that build up to date, and the window opens on its plan.
TEST_F(FloorPlanWindowTest, AGeneratedGroupSelectedInTheTreeCanBeUpdated)
{
    TFloorPlanForm* w = Open();
    ASSERT_NE(w, nullptr);
    ClickButton(w, "New");
    const uint32_t planId = w->CurrentPlanId();
    ClickButton(w, "Build Plan");
    ClickButton(w, "+ Floor");
    ClickButton(w, "Build / Update Building");
    const uint32_t storeyPlan = Plans().GetBuilding(0)->GetFloor(0)->PlanId();
    TSceneTreePanel* tree = Form->SceneTree();
    const auto clickInTree = [&](const TSceneNode* node) {
        ASSERT_NE(node, nullptr);
        QTreeWidgetItem* item = tree->ItemOfNode(node->GetId());
        ASSERT_NE(item, nullptr);
        tree->scrollToItem(item);
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {},
                          tree->visualItemRect(item).center());
    };
    const auto planGroup = [&] { return RootChildNamed("Floor - Plan 1"); };
    const auto buildingGroup = [&] { return RootChildNamed("Building 1"); };
    const auto storeyGroup = [&]() -> TSceneNode* {
        TSceneNode* b = buildingGroup();
        return b && b->ChildCount() > 0 ? b->GetChild(0) : nullptr;
    };

    // The plan's group, the building's group and the storey's group within it. The plan
    // moves behind the window's back, so the build is stale until the update.
    const struct {
        std::function<TSceneNode*()> Group, Storey;
        uint32_t Plan;
        const char* Label;
    } cases[] = {{planGroup, planGroup, planId, "plan group"},
                 {buildingGroup, storeyGroup, storeyPlan, "building group"},
                 {storeyGroup, storeyGroup, storeyPlan, "storey group"}};
    float x = 2;
    for (const auto& c : cases) {
        clickInTree(Form->Scene().GetRoot());  // "Scene": nothing bound is selected
        EXPECT_FALSE(Button(w, "Update Selected")->isEnabled()) << c.Label;
        clickInTree(c.Group());
        ASSERT_TRUE(c.Group()->Selected) << c.Label;
        ASSERT_TRUE(Button(w, "Update Selected")->isEnabled()) << c.Label;
        x += 1;
        ASSERT_TRUE(Plans().FindPlan(c.Plan)->MovePoint(1, {x, -1.5f})) << c.Label;
        ClickButton(w, "Update Selected");
        EXPECT_EQ(w->StatusText(), "Selected build updated") << c.Label;
        // It stays readable while the editor runs on.
        for (int t = 0; t < 3000; t += 50) {
            Now += 50;
            Form->FrameTimerTick();
            QCoreApplication::processEvents();
        }
        EXPECT_EQ(w->StatusText(), "Selected build updated") << c.Label;
        ASSERT_NE(c.Storey(), nullptr) << c.Label;
        EXPECT_EQ(MaxX(c.Storey(), "Slab"), x) << c.Label;
    }

    // Opened with a group selected, the window works on that group's plan.
    clickInTree(planGroup());
    w = Open();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->CurrentPlanId(), planId);
    EXPECT_TRUE(Button(w, "Update Selected")->isEnabled());
}

// A plan name over the limit is refused at the rename with its message; one at the limit
// is taken.
TEST_F(FloorPlanWindowTest, RenameRefusesANameOverTheLimit)
{
    TFloorPlanForm* w = Open();
    ASSERT_NE(w, nullptr);
    ClickButton(w, "New");
    const TFloorPlan* plan = Plans().FindPlan(w->CurrentPlanId());
    ASSERT_NE(plan, nullptr);
    std::string answer(kMaxNameChars + 1, 'p');
    w->AskPlanName = [&](const std::string&, std::string& Name) {
        Name = answer;
        return true;
    };
    const int64_t revision = plan->Revision();
    ClickButton(w, "Rename");
    EXPECT_EQ(plan->Name(), "Plan 1");
    EXPECT_EQ(plan->Revision(), revision);
    ASSERT_EQ(Warnings.size(), 1u);
    EXPECT_EQ(Warnings[0], "Rename plan: A name can have at most 65536 characters.");
    answer.pop_back();
    ClickButton(w, "Rename");
    EXPECT_EQ(plan->Name(), answer);
    EXPECT_EQ(Warnings.size(), 1u);
}

// A plan a generated build uses stays; and the geometry of a build whose plan is gone
// survives undo and redo.
TEST_F(FloorPlanWindowTest, APlanWithABuildStaysAndItsGeometryOutlivesIt)
{
    TFloorPlanForm* w = Open();
    ASSERT_NE(w, nullptr);
    ClickButton(w, "New");
    const uint32_t planId = w->CurrentPlanId();
    ClickButton(w, "Build Plan");
    TSceneNode* group = RootChildNamed("Floor - Plan 1");
    ASSERT_NE(group, nullptr);
    const uint32_t groupId = group->GetId();
    const int parts = group->ChildCount();
    ASSERT_GT(parts, 0);

    ClickButton(w, "Delete");
    ASSERT_EQ(Warnings.size(), 1u);
    EXPECT_EQ(Warnings[0], "Delete plan: The plan is used by a floor or generated build.");
    Warnings.clear();
    ASSERT_NE(Plans().FindPlan(planId), nullptr);
    EditMenu("Undo\tCtrl+Z");
    EXPECT_EQ(Form->Scene().FindNodeById(groupId), nullptr);
    EditMenu("Redo\tCtrl+Y");
    ASSERT_NE(Form->Scene().FindNodeById(groupId), nullptr);
    EXPECT_NE(Plans().FindBinding(groupId), nullptr);
    EXPECT_EQ(Button(w, "Build Plan")->text(), "Update Plan");

    // Undone, the build is not in the scene and its plan may go; redo still brings the
    // geometry back, and undo then leaves it, as nothing could build it again.
    EditMenu("Undo\tCtrl+Z");
    ClickButton(w, "Delete");
    EXPECT_TRUE(Warnings.empty());
    EXPECT_EQ(Plans().FindPlan(planId), nullptr);
    EditMenu("Redo\tCtrl+Y");
    EXPECT_TRUE(Errors.empty());
    group = Form->Scene().FindNodeById(groupId);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->ChildCount(), parts);
    EditMenu("Undo\tCtrl+Z");
    EXPECT_TRUE(Errors.empty());
    group = Form->Scene().FindNodeById(groupId);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->ChildCount(), parts);
}

// Undo and redo of a plan edit from the Edit menu bring back what the edit changed and
// keep a rename made since: the plan list and the fields show it.
TEST_F(FloorPlanWindowTest, UndoAndRedoOfAnEditKeepALaterRename)
{
    TFloorPlanForm* w = Open();
    ASSERT_NE(w, nullptr);
    ClickButton(w, "New");
    const TFloorPlan* plan = Plans().FindPlan(w->CurrentPlanId());
    ASSERT_NE(plan, nullptr);
    ASSERT_EQ(plan->Name(), "Plan 1");
    auto* height = w->findChild<QLineEdit*>(QStringLiteral("HeightEdit"));
    ASSERT_NE(height, nullptr);
    height->setFocus();
    height->selectAll();
    QTest::keyClicks(height, QStringLiteral("4.5"));
    QTest::keyClick(height, Qt::Key_Return);
    ASSERT_EQ(plan->Settings().Height, 4.5f);

    w->AskPlanName = [](const std::string&, std::string& Name) {
        Name = "House";
        return true;
    };
    ClickButton(w, "Rename");
    ASSERT_EQ(plan->Name(), "House");
    auto* list = w->findChild<QListWidget*>(QStringLiteral("PlanList"));
    ASSERT_NE(list, nullptr);
    const auto expectShown = [&](const char* Height) {
        EXPECT_EQ(plan->Name(), "House");
        ASSERT_EQ(list->count(), 1);
        EXPECT_EQ(list->item(0)->text(), "House");
        EXPECT_EQ(EditText(w, "HeightEdit"), Height);
    };
    expectShown("4.5");

    EditMenu("Undo Edit floor plan\tCtrl+Z");
    EXPECT_EQ(plan->Settings().Height, 3.0f);
    expectShown("3");
    EditMenu("Redo Edit floor plan\tCtrl+Y");
    EXPECT_EQ(plan->Settings().Height, 4.5f);
    expectShown("4.5");
}
