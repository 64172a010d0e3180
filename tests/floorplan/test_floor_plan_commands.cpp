/*
 * Tests the undoable floor-plan commands run through the document's TCommandHistory: building a
 * plan or a building into scene nodes, editing a plan's outline and settings, and editing a
 * floor's settings. Every fixture member comes from one TProjectDocument, so the scene, the
 * floor-plan document with its bindings from generated nodes to plans, floors and buildings, and
 * the history all act on the same state. The tests check that undo and redo bring back the same
 * node ids, child order and bindings, and that failing commands raise without entering the
 * history. They also check that a generated tree shows as stale exactly when its source differs
 * from what was built.
 */
#include "floorplan/uFloorPlanCommands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "base/uCommandHistory.h"
#include "base/uErrors.h"
#include "document/uProjectDocument.h"
#include "floorplan/uFloorPlanBuild.h"
#include "scene/uHierarchyCommands.h"
#include "scene/uScene.h"
#include "scene/uSceneObject.h"

namespace {

std::vector<uint32_t> ChildIds(const TSceneNode* node)
{
    // Child ids in child order, used to compare a tree before undo with the tree after redo.
    std::vector<uint32_t> ids;
    for (const TSceneNode* c : node->GetChildren())
        ids.push_back(c->GetId());
    return ids;
}

float SlabMaxX(const TSceneNode* group)
{
    // Largest X of the base mesh of the first child named Slab. For the 4 by 3 rectangle this is
    // 2, and after points 1 and 2 move to x = 3 it is 3. The child is cast to TSceneObject, and
    // at(0) throws on a mesh with no vertices.
    for (const TSceneNode* c : group->GetChildren())
        if (c->Name == "Slab") {
            const TMeshData* mesh = dynamic_cast<const TSceneObject*>(c)->GetBaseMesh();
            float x = mesh->Vertices.at(0).Position.X;
            for (const TMeshVertex& v : mesh->Vertices)
                x = std::max(x, v.Position.X);
            return x;
        }
    ADD_FAILURE() << "no slab under " << group->Name;
    return 0;
}

class FloorPlanCommandTest : public ::testing::Test {
protected:
    TProjectDocument Doc;
    TScene& Scene = Doc.GetScene();
    TFloorPlanDocument& Plans = Doc.GetFloorPlans();
    TCommandHistory& History = Doc.GetHistory();

    TFloorPlan* AddRectangle(const std::string& name)
    {
        TFloorPlan* plan = Plans.AddPlan(name);
        // The fifth point repeats the first to close the outline. The plan is expected to hold 4
        // points, as the invalid-outline test shows when it checks PointCount.
        plan->SetPoints({{-2, -1.5f}, {2, -1.5f}, {2, 1.5f}, {-2, 1.5f}, {-2, -1.5f}});
        return plan;
    }

    // Builds the plan through the history; the new root.
    TSceneNode* BuildPlan(uint32_t planId)
    {
        // Execute runs the build and records it.
        History.Execute(TBuildFloorPlanCommand::CreateForPlan(Doc.FloorPlanTarget(), planId, 0));
        // The new root is taken as the last root child, which holds only directly after the build.
        return Scene.GetRoot()->GetChild(Scene.GetRoot()->ChildCount() - 1);
    }

    // Edits the plan as the builder window does: the edit is made on the plan, which is
    // then set back before the command applies it.
    void EditPlan(TFloorPlan* plan, const std::function<void(TFloorPlan&)>& edit)
    {
        // Snapshots are taken before and after the edit, and the plan is then reset to before, so
        // that the command applies the change itself and can undo it.
        const std::unique_ptr<TFloorPlan> before = plan->Clone();
        edit(*plan);
        const std::unique_ptr<TFloorPlan> after = plan->Clone();
        plan->Assign(before.get());
        try {
            History.Execute(std::make_unique<TEditFloorPlanCommand>(
                Doc.FloorPlanTarget(), plan->Id(), before.get(), after.get()));
        } catch (...) {
            // If the command throws, the plan is reset to its before snapshot again, so a failed
            // edit leaves the plan as it was found.
            plan->Assign(before.get());
            throw;
        }
    }

    bool Stale(const TSceneNode* root) const
    {
        // Looks up the binding by the node's id and asks whether the plan document considers it
        // stale.
        return Plans.IsBindingStale(Plans.FindBinding(root->GetId()));
    }
};

TEST_F(FloorPlanCommandTest, PlanBuildUndoRedoBringsBackTheSameTree)
{
    TFloorPlan* plan = AddRectangle("Plan 1");
    Scene.AddPrimitive(ptCube);
    TSceneNode* root = BuildPlan(plan->Id());
    Scene.AddPrimitive(ptSphere);  // the root is no longer the last child
    const uint32_t rootId = root->GetId();
    const std::vector<uint32_t> parts = ChildIds(root);
    EXPECT_EQ(History.NextUndo()->GetDescription(), "Build floor plan");
    const auto* command = dynamic_cast<const TBuildFloorPlanCommand*>(History.NextUndo());
    EXPECT_EQ(command->GetRootNodeId(), rootId);
    // The cube was added first, so the build went in at root index 1.
    EXPECT_EQ(command->GetSiblingIndex(), 1);

    ASSERT_TRUE(History.Undo());
    // Undo removes the root and its parts and drops the binding. The command keeps the detached
    // tree so that redo can reinsert it.
    EXPECT_EQ(Scene.FindNodeById(rootId), nullptr);
    EXPECT_EQ(Scene.FindNodeById(parts[0]), nullptr);
    EXPECT_EQ(Plans.BindingCount(), 0);
    EXPECT_TRUE(command->HoldsTree());
    EXPECT_FALSE(command->IsAttached());

    ASSERT_TRUE(History.Redo());
    root = Scene.FindNodeById(rootId);
    ASSERT_NE(root, nullptr);
    // After the undo, the sphere sits at index 1, yet redo puts the tree back at its old index,
    // between the cube and the sphere.
    EXPECT_EQ(Scene.GetRoot()->IndexOfChild(root), 1);
    EXPECT_EQ(ChildIds(root), parts);
    ASSERT_NE(Plans.FindBinding(rootId), nullptr);
    EXPECT_EQ(Plans.FindBinding(rootId)->PlanId, plan->Id());
    EXPECT_FALSE(Stale(root));
    EXPECT_FALSE(command->HoldsTree());

    // Dropping the command while it holds the tree frees the tree.
    ASSERT_TRUE(History.Undo());
    // Clearing the history while the command holds the tree frees the tree. Only the cube and the
    // sphere remain.
    History.Clear();
    EXPECT_EQ(Scene.NodeCount(), 2);
}

TEST_F(FloorPlanCommandTest, FailingBuildRaisesAndIsNotRecorded)
{
    TFloorPlan* open = Plans.AddPlan("Open");
    // A plan with a single point, too few for a polygon.
    open->InsertPoint({0, 0}, -1);
    struct Case {
        std::function<std::unique_ptr<TEditorCommand>()> Make;
        const char* Message;
    };
    TBuildingDefinition* empty = Plans.AddBuilding("Empty");
    const Case cases[] = {
        {[&] {
             return TBuildFloorPlanCommand::CreateForPlan(Doc.FloorPlanTarget(), open->Id(), 0);
         },
         "Floor-plan polygon needs at least three points"},
        {[&] { return TBuildFloorPlanCommand::CreateForPlan(Doc.FloorPlanTarget(), 999999, 0); },
         "Floor plan was not found"},
        {[&] {
             return std::make_unique<TBuildBuildingCommand>(Doc.FloorPlanTarget(), empty->Id(), 0);
         },
         "Building has no floors"},
    };
    for (const Case& c : cases) {
        try {
            History.Execute(c.Make());
            ADD_FAILURE() << "no error for " << c.Message;
        } catch (const EGeneralError& e) {
            // The message must match exactly.
            EXPECT_STREQ(e.what(), c.Message);
        }
    }
    EXPECT_EQ(History.UndoCount(), 0u);
    EXPECT_EQ(Scene.NodeCount(), 0);
}

TEST_F(FloorPlanCommandTest, ConstructionRefusesMissingDocumentOrSnapshots)
{
    TFloorPlan plan(1, "P");
    TFloorDefinition floor(0, "F");
    const std::pair<std::function<void()>, const char*> cases[] = {
        {[] { TBuildFloorPlanCommand(nullptr, 1, 0, kNoId, kNoId); }, "Build requires a document"},
        {[] { TBuildBuildingCommand(nullptr, 1, 0); }, "Build requires a document"},
        {[&] { TEditFloorPlanCommand(nullptr, 1, &plan, &plan); },
         "Floor-plan edit requires a document"},
        {[&] { TEditFloorPlanCommand(Doc.FloorPlanTarget(), 1, &plan, nullptr); },
         "Floor-plan edit snapshots are missing"},
        {[&] { TEditFloorSettingsCommand(nullptr, 1, &floor, &floor); },
         "Floor settings edit requires a document"},
        {[&] { TEditFloorSettingsCommand(Doc.FloorPlanTarget(), 1, nullptr, &floor); },
         "Floor settings snapshots are missing"},
    };
    // Each constructor raises EArgumentError by itself, before any history is involved.
    for (const auto& [make, text] : cases) {
        try {
            make();
            ADD_FAILURE() << "no error for " << text;
        } catch (const EArgumentError& e) {
            EXPECT_STREQ(e.what(), text);
        }
    }
}

// The generated tree of a plan that is gone is the only copy of that geometry: no undo or
// redo throws it away.
TEST_F(FloorPlanCommandTest, ABuildWhosePlanIsGoneKeepsItsTree)
{
    // Undone, then the plan deleted: redo puts the tree back, bound to nothing.
    TFloorPlan* plan = AddRectangle("Plan 1");
    // The plan is deleted while the build is undone, so redo has no plan to bind the tree to.
    const uint32_t planId = plan->Id();
    const uint32_t rootId = BuildPlan(planId)->GetId();
    const int nodes = Scene.NodeCount();
    ASSERT_TRUE(History.Undo());
    ASSERT_TRUE(Plans.DeletePlan(planId));
    ASSERT_TRUE(History.Redo());
    ASSERT_NE(Scene.FindNodeById(rootId), nullptr);
    // The tree comes back at root index 0 with the same number of nodes, and no binding.
    EXPECT_EQ(Scene.GetRoot()->GetChild(0)->GetId(), rootId);
    EXPECT_EQ(Scene.NodeCount(), nodes);
    EXPECT_EQ(Plans.BindingCount(), 0);

    // Built, unbound by deleting and restoring the tree, then the plan deleted: undoing
    // the build leaves the tree in the scene, and so does redoing it.
    plan = AddRectangle("Plan 2");
    TSceneNode* root = BuildPlan(plan->Id());
    const uint32_t secondId = root->GetId();
    // Deleting the subtree and undoing the delete leaves the tree unbound, as the comment above
    // states. The plan is then removed, so that neither undoing nor redoing the build may discard
    // the tree.
    History.Execute(std::make_unique<TDeleteSubtreeCommand>(Scene, root));
    ASSERT_TRUE(Plans.DeletePlan(plan->Id()));
    ASSERT_TRUE(History.Undo());  // the delete
    ASSERT_NE(Scene.FindNodeById(secondId), nullptr);
    ASSERT_TRUE(History.Undo());  // the build
    EXPECT_NE(Scene.FindNodeById(secondId), nullptr);
    ASSERT_TRUE(History.Redo());
    EXPECT_NE(Scene.FindNodeById(secondId), nullptr);
    // The first test's tree is still present after all of this.
    EXPECT_NE(Scene.FindNodeById(rootId), nullptr);
}

TEST_F(FloorPlanCommandTest, RedoShowsTreeStaleOnlyWhenItsSourceChanged)
{
    TFloorPlan* plan = AddRectangle("Plan 1");
    const uint32_t rootId = BuildPlan(plan->Id())->GetId();

    ASSERT_TRUE(History.Undo());
    ASSERT_TRUE(History.Redo());
    EXPECT_FALSE(Stale(Scene.FindNodeById(rootId)));

    ASSERT_TRUE(History.Undo());
    plan->SetName("Renamed");  // not an undoable edit: the redo list survives
    ASSERT_TRUE(History.Redo());
    // The rename changed the plan after the build, so the tree brought back by redo shows as
    // stale.
    EXPECT_TRUE(Stale(Scene.FindNodeById(rootId)));
}

TEST_F(FloorPlanCommandTest, BuildingUndoDropsAllBindingsAndRedoRestoresThemByFloor)
{
    TFloorPlan* a = AddRectangle("A");
    TFloorPlan* b = AddRectangle("B");
    TBuildingDefinition* building = Plans.AddBuilding("Tower");
    building->AddFloor(a->Id(), "Ground");
    building->AddFloor(b->Id(), "Upper");
    History.Execute(
        std::make_unique<TBuildBuildingCommand>(Doc.FloorPlanTarget(), building->Id(), 0));
    EXPECT_EQ(History.NextUndo()->GetDescription(), "Build building");
    TSceneNode* root = Scene.GetRoot()->GetChild(0);
    const uint32_t rootId = root->GetId();
    const std::vector<uint32_t> floors = ChildIds(root);
    // Three bindings: one for the building root and one for each of the two floor groups.
    ASSERT_EQ(Plans.BindingCount(), 3);

    ASSERT_TRUE(History.Undo());
    EXPECT_EQ(Plans.BindingCount(), 0);
    EXPECT_EQ(Scene.NodeCount(), 0);

    ASSERT_TRUE(History.Redo());
    EXPECT_EQ(ChildIds(Scene.FindNodeById(rootId)), floors);
    ASSERT_EQ(Plans.BindingCount(), 3);
    for (int i = 0; i < 2; ++i) {
        // Floor group i is bound to floor i of the building.
        EXPECT_EQ(Plans.FindBinding(floors[i])->FloorId, building->GetFloor(i)->Id());
        EXPECT_FALSE(Stale(Scene.FindNodeById(floors[i])));
    }
    EXPECT_FALSE(Stale(Scene.FindNodeById(rootId)));

    // Floors reordered while the build is undone: each group keeps the floor it was built
    // from, and the building shows as stale rather than current.
    ASSERT_TRUE(History.Undo());
    // Swapping the floors while the build is undone: after redo, floors[0] is still bound to its
    // ground floor, which now sits at index 1, and the root shows as stale.
    building->MoveFloor(1, 0);
    ASSERT_TRUE(History.Redo());
    EXPECT_EQ(Plans.FindBinding(floors[0])->FloorId, building->GetFloor(1)->Id());
    EXPECT_TRUE(Stale(Scene.FindNodeById(rootId)));
}

TEST_F(FloorPlanCommandTest, PointEditRebuildsAndUndoRedoFollow)
{
    TFloorPlan* plan = AddRectangle("Plan 1");
    TSceneNode* root = BuildPlan(plan->Id());
    // The plan's revision at build time. Undo must restore it exactly so that the tree does not
    // show as stale.
    const int64_t builtRevision = plan->Revision();
    const int64_t docRevision = Doc.GetRevision();

    EditPlan(plan, [](TFloorPlan& p) {
        // Moving points 1 and 2 from x = 2 to x = 3 widens the outline, and the rebuilt slab
        // follows.
        p.MovePoint(1, {3, -1.5f});
        p.MovePoint(2, {3, 1.5f});
    });
    EXPECT_EQ(History.NextUndo()->GetDescription(), "Edit floor plan");
    EXPECT_EQ(plan->GetPoint(1).X, 3.0f);
    EXPECT_EQ(SlabMaxX(root), 3.0f);
    EXPECT_FALSE(Stale(root));
    // The edit also raises the document's revision.
    EXPECT_GT(Doc.GetRevision(), docRevision);
    const int64_t editedRevision = plan->Revision();

    ASSERT_TRUE(History.Undo());
    EXPECT_EQ(plan->GetPoint(1).X, 2.0f);
    EXPECT_EQ(plan->Revision(), builtRevision);
    EXPECT_EQ(SlabMaxX(root), 2.0f);
    EXPECT_FALSE(Stale(root));

    ASSERT_TRUE(History.Redo());
    EXPECT_EQ(plan->Revision(), editedRevision);
    EXPECT_EQ(SlabMaxX(root), 3.0f);
    EXPECT_FALSE(Stale(root));
}

TEST_F(FloorPlanCommandTest, InvalidOutlineIsStoredWithoutRebuilding)
{
    TFloorPlan* plan = AddRectangle("Plan 1");
    TSceneNode* root = BuildPlan(plan->Id());
    const std::vector<uint32_t> parts = ChildIds(root);

    // Inserting (3, -1.5) at index 1 gives an outline that cannot be built. The point is stored,
    // the tree keeps its old parts, and the tree shows as stale.
    EditPlan(plan, [](TFloorPlan& p) { p.InsertPoint({3, -1.5f}, 1); });
    EXPECT_EQ(plan->PointCount(), 5);
    EXPECT_EQ(ChildIds(root), parts);
    EXPECT_TRUE(Stale(root));

    ASSERT_TRUE(History.Undo());
    EXPECT_EQ(plan->PointCount(), 4);
    EXPECT_FALSE(Stale(root));
}

TEST_F(FloorPlanCommandTest, RedoAfterAnOutsideChangeDoesNotReuseARevision)
{
    TFloorPlan* plan = AddRectangle("Plan 1");
    TSceneNode* root = BuildPlan(plan->Id());
    EditPlan(plan, [](TFloorPlan& p) { p.InsertPoint({3, -1.5f}, 1); });  // invalid
    ASSERT_TRUE(History.Undo());

    // Outside the history: a rename, then an update of the build from the valid outline.
    plan->SetName("Renamed");
    std::string message;
    // The update reports its failure text through message, which is printed if it returns false.
    ASSERT_TRUE(UpdateGeneratedFloor(Doc.FloorPlanTarget(), root->GetId(), message)) << message;
    EXPECT_FALSE(Stale(root));

    // The redo brings back the invalid outline, which cannot be rebuilt: the build made
    // from the valid outline must not count as current.
    ASSERT_TRUE(History.Redo());
    EXPECT_EQ(plan->PointCount(), 5);
    EXPECT_TRUE(Stale(root));
}

// Undo and redo bring back what the edit changed and keep what was changed directly
// since, field by field: a rename, a point moved, a setting the edit left alone.
TEST_F(FloorPlanCommandTest, UndoAndRedoKeepLaterDirectEditsOfThePlan)
{
    using TPlanEdit = std::function<void(TFloorPlan&)>;
    const auto setHeight = [](float h) {
        // Returns an edit that changes only the height and leaves every other setting as it was.
        return [h](TFloorPlan& p) {
            TFloorSettings s = p.Settings();
            s.Height = h;
            p.SetSettings(s);
        };
    };
    struct TCase {
        const char* Name;
        TPlanEdit Edit;   // through the history
        TPlanEdit Later;  // directly, after it
    };
    const TCase cases[] = {
        {"height, then a rename", setHeight(4.5f), [](TFloorPlan& p) { p.SetName("House"); }},
        {"points, then a rename",
         [](TFloorPlan& p) {
             p.MovePoint(1, {3, -1.5f});
         },
         [](TFloorPlan& p) { p.SetName("House"); }},
        {"height, then the roof rise", setHeight(4.5f),
         [](TFloorPlan& p) {
             TFloorSettings s = p.Settings();
             s.RoofRise = 2.5f;
             p.SetSettings(s);
         }},
        {"a rename, then points", [](TFloorPlan& p) { p.SetName("Barn"); },
         [](TFloorPlan& p) {
             p.MovePoint(2, {2, 2.5f});
         }},
    };
    // Compares name, settings and points. Revisions are deliberately left out.
    const auto sameContent = [](const TFloorPlan& a, const TFloorPlan& b) {
        const TFloorPlanPointArray pa = a.GetPoints(), pb = b.GetPoints();
        return a.Name() == b.Name() && a.Settings() == b.Settings() &&
               std::equal(pa.begin(), pa.end(), pb.begin(), pb.end(), FloorPlanPointsEqual);
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TFloorPlan* plan = AddRectangle("Plan 1");
        TSceneNode* root = BuildPlan(plan->Id());
        // undone and redone are the expected states. Applying Later to them as well predicts how
        // undo and redo must combine the command's change with the later direct edit.
        const std::unique_ptr<TFloorPlan> undone = plan->Clone();
        EditPlan(plan, c.Edit);
        const std::unique_ptr<TFloorPlan> redone = plan->Clone();
        c.Later(*plan);
        c.Later(*undone);
        c.Later(*redone);
        const int64_t laterRevision = plan->Revision();

        ASSERT_TRUE(History.Undo());
        EXPECT_TRUE(sameContent(*plan, *undone));
        // The revision after undo is greater than the later one, because the plan never had this
        // combined state before.
        EXPECT_GT(plan->Revision(), laterRevision);  // a state the plan never had
        EXPECT_FALSE(Stale(root));                   // and the build follows it
        ASSERT_TRUE(History.Redo());
        EXPECT_TRUE(sameContent(*plan, *redone));
        ASSERT_TRUE(History.Undo());
        EXPECT_TRUE(sameContent(*plan, *undone));
        // The history is cleared so that the next case starts empty. Each case adds and builds its
        // own plan.
        History.Clear();
    }
}

// The same for a floor's settings: a floor renamed since keeps its name.
TEST_F(FloorPlanCommandTest, UndoAndRedoOfFloorSettingsKeepALaterRename)
{
    TFloorPlan* plan = AddRectangle("Plan 1");
    TBuildingDefinition* building = Plans.AddBuilding("Tower");
    TFloorDefinition* ground = building->AddFloor(plan->Id(), "Ground");
    const std::unique_ptr<TFloorDefinition> before = ground->Clone();
    std::unique_ptr<TFloorDefinition> after = ground->Clone();
    TFloorSettings s = after->Settings();
    s.Height = 4.5f;
    // The after snapshot turns the floor's own settings on, with a height of 4.5.
    after->SetOverrideSettings(true);
    after->SetSettings(s);
    History.Execute(std::make_unique<TEditFloorSettingsCommand>(Doc.FloorPlanTarget(), ground->Id(),
                                                                before.get(), after.get()));
    ground->SetName("Lobby");

    ASSERT_TRUE(History.Undo());
    EXPECT_EQ(ground->Name(), "Lobby");
    EXPECT_FALSE(ground->OverrideSettings());
    // Undo turns the override off again and shows the height of 3.0 from before the edit, while
    // the later rename to Lobby stays.
    EXPECT_EQ(ground->Settings().Height, 3.0f);
    ASSERT_TRUE(History.Redo());
    EXPECT_EQ(ground->Name(), "Lobby");
    EXPECT_TRUE(ground->OverrideSettings());
    EXPECT_EQ(ground->Settings().Height, 4.5f);
}

TEST_F(FloorPlanCommandTest, FloorSettingsEditRebuildsOrFailsWithoutEnteringHistory)
{
    TFloorPlan* plan = AddRectangle("Plan 1");
    TBuildingDefinition* building = Plans.AddBuilding("Tower");
    TFloorDefinition* ground = building->AddFloor(plan->Id(), "Ground");
    // Two floors from the same plan, so the upper floor's group sits on top of the ground floor's.
    building->AddFloor(plan->Id(), "Upper");
    History.Execute(
        std::make_unique<TBuildBuildingCommand>(Doc.FloorPlanTarget(), building->Id(), 0));
    TSceneNode* root = Scene.GetRoot()->GetChild(0);

    auto edit = [&](float height, float wall) {
        const std::unique_ptr<TFloorDefinition> before = ground->Clone();
        std::unique_ptr<TFloorDefinition> after = ground->Clone();
        TFloorSettings s = after->Settings();
        s.Height = height;
        s.WallThickness = wall;
        after->SetOverrideSettings(true);
        after->SetSettings(s);
        History.Execute(std::make_unique<TEditFloorSettingsCommand>(
            Doc.FloorPlanTarget(), ground->Id(), before.get(), after.get()));
    };

    edit(4.5f, 0.2f);
    EXPECT_EQ(History.NextUndo()->GetDescription(), "Edit floor settings");
    // The upper floor's group moves up to the ground floor's new height of 4.5.
    EXPECT_EQ(root->GetChild(1)->GetPosition().Y, 4.5f);
    EXPECT_FALSE(Stale(root));

    const size_t depth = History.UndoCount();
    try {
        // A wall thickness of 5 on the 4 by 3 outline is expected to be unbuildable, with a
        // message that mentions Inset.
        edit(3.0f, 5.0f);
        ADD_FAILURE() << "an unbuildable floor was accepted";
    } catch (const EGeneralError& e) {
        EXPECT_NE(std::string(e.what()).find("Inset"), std::string::npos) << e.what();
    }
    // The failed edit adds no history entry and leaves the ground floor with its earlier wall
    // thickness and height.
    EXPECT_EQ(History.UndoCount(), depth);
    EXPECT_EQ(ground->Settings().WallThickness, 0.2f);  // the floor is as it was
    EXPECT_EQ(ground->Settings().Height, 4.5f);

    ASSERT_TRUE(History.Undo());
    EXPECT_FALSE(ground->OverrideSettings());
    // Undo of the valid edit moves the upper group back to 3.0 and leaves the tree current.
    EXPECT_EQ(root->GetChild(1)->GetPosition().Y, 3.0f);
    EXPECT_FALSE(Stale(root));
}

TEST_F(FloorPlanCommandTest, EditOfAMissingSourceRaises)
{
    // Neither the plan nor the floor exists in the document, so both edits must raise when they
    // run.
    TFloorPlan ghost(999999, "Ghost");
    TFloorDefinition ghostFloor(999999, "Ghost");
    try {
        History.Execute(
            std::make_unique<TEditFloorPlanCommand>(Doc.FloorPlanTarget(), 999999, &ghost, &ghost));
        ADD_FAILURE();
    } catch (const EGeneralError& e) {
        EXPECT_STREQ(e.what(), "Source floor plan is missing");
    }
    try {
        History.Execute(std::make_unique<TEditFloorSettingsCommand>(Doc.FloorPlanTarget(), 999999,
                                                                    &ghostFloor, &ghostFloor));
        ADD_FAILURE();
    } catch (const EGeneralError& e) {
        EXPECT_STREQ(e.what(), "Source floor is missing");
    }
}

}  // namespace

TEST_F(FloorPlanCommandTest, UndoOfDeletingAGeneratedRootBindsItAgain)
{
    // A building (three bindings) and a plan build (one), each deleted and brought back.
    TFloorPlan* a = AddRectangle("A");
    TFloorPlan* b = AddRectangle("B");
    TBuildingDefinition* building = Plans.AddBuilding("Tower");
    building->AddFloor(a->Id(), "Ground");
    History.Execute(
        std::make_unique<TBuildBuildingCommand>(Doc.FloorPlanTarget(), building->Id(), 0));
    TSceneNode* tower = Scene.GetRoot()->GetChild(0);
    const uint32_t towerId = tower->GetId();
    const uint32_t floorId = tower->GetChild(0)->GetId();
    TSceneNode* planRoot = BuildPlan(b->Id());
    const uint32_t planRootId = planRoot->GetId();
    // Three bindings: the tower root, its one floor group and the plan root.
    ASSERT_EQ(Plans.BindingCount(), 3);

    History.Execute(std::make_unique<TDeleteSubtreeCommand>(Scene, tower));
    History.Execute(std::make_unique<TDeleteSubtreeCommand>(Scene, planRoot));
    // Deleting both generated roots removes all three bindings.
    EXPECT_EQ(Plans.BindingCount(), 0);

    // The two undos restore both deletes, and each binding must come back to the same plan, floor
    // or building.
    ASSERT_TRUE(History.Undo());
    ASSERT_TRUE(History.Undo());
    ASSERT_EQ(Plans.BindingCount(), 3);
    EXPECT_EQ(Plans.FindBinding(planRootId)->PlanId, b->Id());
    EXPECT_EQ(Plans.FindBinding(floorId)->FloorId, building->GetFloor(0)->Id());
    EXPECT_EQ(Plans.FindBinding(towerId)->BuildingId, building->Id());
    EXPECT_FALSE(Stale(Scene.FindNodeById(towerId)));
    EXPECT_FALSE(Stale(Scene.FindNodeById(planRootId)));
    // Bound again, an edit of the plan rebuilds the group instead of leaving it behind.
    EditPlan(b, [](TFloorPlan& p) { p.MovePoint(1, {3, -1.5f}); });
    EXPECT_EQ(SlabMaxX(Scene.FindNodeById(planRootId)), 3);

    // Redo deletes again; a source that went meanwhile leaves the root unbound on undo.
    ASSERT_TRUE(History.Undo());  // the edit
    ASSERT_TRUE(History.Redo());
    History.Execute(std::make_unique<TDeleteSubtreeCommand>(Scene, Scene.FindNodeById(planRootId)));
    ASSERT_TRUE(Plans.DeletePlan(b->Id()));
    // The plan was deleted after the subtree was, so undoing the delete restores the root without
    // a binding.
    ASSERT_TRUE(History.Undo());
    EXPECT_NE(Scene.FindNodeById(planRootId), nullptr);
    EXPECT_EQ(Plans.FindBinding(planRootId), nullptr);

    // File > New forgets what was kept aside.
    Doc.Clear();
    // After Clear, no bindings remain set aside for undone deletes.
    EXPECT_EQ(Plans.SetAsideBindingCount(), 0);
}
