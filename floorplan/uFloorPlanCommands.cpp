/*
 * Undoable commands that build floor-plan content into the scene and edit plan and floor sources
 * so that the built content follows. A build command's first Execute builds through
 * BuildFloorGroup or BuildBuildingGroup and records the root id. Undo saves the root's parent, its
 * sibling index and the binding of every node in its subtree, then detaches the subtree. A later
 * Execute reinserts that same subtree instead of building again. The edit commands keep cloned
 * Before and After snapshots; Apply writes a snapshot back, taking only the changed fields when
 * the source changed outside the history, then rebuilds what is bound to it and restores the
 * source if that rebuild fails.
 */
#include "floorplan/uFloorPlanCommands.h"

#include <algorithm>

#include "base/uErrors.h"
#include "floorplan/uFloorPlanBuild.h"
#include "floorplan/uFloorPlanTarget.h"
#include "scene/uScene.h"
#include "scene/uSceneNode.h"

namespace {

const char* const kBuildNeedsDocument = "Build requires a document";
const char* const kSourcePlanMissing = "Source floor plan is missing";

bool SamePoints(const TFloorPlan& a, const TFloorPlan& b)
{
    // The four-iterator std::equal returns false for arrays of different length before comparing
    // any points.
    const TFloorPlanPointArray pa = a.GetPoints();
    const TFloorPlanPointArray pb = b.GetPoints();
    return std::equal(pa.begin(), pa.end(), pb.begin(), pb.end(), FloorPlanPointsEqual);
}

// Same name, settings and stored points.
bool SamePlanContent(const TFloorPlan& a, const TFloorPlan& b)
{
    return a.Name() == b.Name() && a.Settings() == b.Settings() && SamePoints(a, b);
}

// Same id, content and revision.
bool SamePlanState(const TFloorPlan& a, const TFloorPlan& b)
{
    // The revision is included, so equal content at another revision counts as a different state.
    return a.Id() == b.Id() && a.Revision() == b.Revision() && SamePlanContent(a, b);
}

// Field by field: Snapshot's value where Before and After differ, Current's elsewhere.
TFloorSettings TakeChangedSettings(const TFloorSettings& Current, const TFloorSettings& Before,
                                   const TFloorSettings& After, const TFloorSettings& Snapshot)
{
    // Starts from Current. Example: Before height 3, After 4, Snapshot 3, Current height 4 with a
    // wall thickness changed since: the result has height 3 and keeps the current wall thickness.
    TFloorSettings s = Current;
    const auto take = [&](auto Field) {
        // Written as !(==) so the fields only need operator==.
        if (!(Before.*Field == After.*Field))
            s.*Field = Snapshot.*Field;
    };
    take(&TFloorSettings::Height);
    take(&TFloorSettings::WallThickness);
    take(&TFloorSettings::SlabThickness);
    take(&TFloorSettings::RoofType);
    take(&TFloorSettings::RoofRise);
    take(&TFloorSettings::RoofInset);
    return s;
}

void CollectSubtree(const TSceneNode* Node, std::vector<const TSceneNode*>& Out)
{
    // Users may put anything, however deep, under a generated group.
    WalkSubtreePreOrder(Node, 0, [&](const TSceneNode& n, int, int&) {
        // Adds each node the pre-order walk visits, starting at Node.
        Out.push_back(&n);
        return true;
    });
}

}  // namespace

// ---- build commands ----

TFloorPlanBuildCommandBase::TFloorPlanBuildCommandBase(TFloorPlanTarget* Document,
                                                       uint32_t ParentNodeId)
    : Document(Document), ParentNodeId(ParentNodeId)
{
    // Every other member dereferences Document without checking it, which this throw allows.
    if (!Document)
        throw EArgumentError(kBuildNeedsDocument);
}

TSceneNode* TFloorPlanBuildCommandBase::BuildParent() const
{
    // Looked up by id on every call; if the parent is gone, the scene root is used.
    TSceneNode* parent = Document->FindNode(ParentNodeId);
    return parent ? parent : Document->GetScene().GetRoot();
}

void TFloorPlanBuildCommandBase::Undo()
{
    TScene& scene = Document->GetScene();
    TSceneNode* root = RootNodeId != kNoId ? scene.FindNodeById(RootNodeId) : nullptr;
    // Undo does nothing when the root is gone, is the scene root, is already detached or its
    // source no longer exists; in those cases the content stays in the scene.
    if (!root || root == scene.GetRoot() || !Attached || !SourceExists())
        return;
    TSceneNode* parent = root->GetParent();
    // The parent and index are saved so that Reinsert can put the subtree back where it was.
    UndoneParentId = parent ? parent->GetId() : kNoId;
    SiblingIndex = parent ? parent->IndexOfChild(root) : -1;

    // The bindings of every root in the tree, to be put back as they are by a redo.
    TFloorPlanDocument& doc = Document->GetFloorPlans();
    std::vector<const TSceneNode*> nodes;
    CollectSubtree(root, nodes);
    KeptBindings.clear();
    // Saves every binding in the subtree, so a building group's floor groups are restored along
    // with the building group.
    for (const TSceneNode* node : nodes)
        if (const TFloorPlanBuildBinding* b = doc.FindBinding(node->GetId()))
            KeptBindings.push_back(
                {b->RootNodeId, b->PlanId, b->FloorId, b->BuildingId, b->SourceHash});
    doc.DeleteBinding(RootNodeId);

    // DetachedRoot owns the detached subtree from here on, and its being set is what makes Execute
    // reinsert instead of building.
    DetachedRoot = scene.DetachSubtree(root);
    Attached = false;
}

void TFloorPlanBuildCommandBase::Reinsert()
{
    TScene& scene = Document->GetScene();
    // If the saved parent is gone, BuildParent gives the original parent or the scene root.
    TSceneNode* parent = UndoneParentId != kNoId ? Document->FindNode(UndoneParentId) : nullptr;
    if (!parent)
        parent = BuildParent();
    if (!scene.InsertSubtree(DetachedRoot, parent, SiblingIndex))
        throw EGeneralError("Unable to restore the generated floor-plan content");
    TFloorPlanDocument& doc = Document->GetFloorPlans();
    // If the source was deleted meanwhile, the subtree comes back without its bindings, so no
    // update will touch it.
    if (SourceExists())
        for (const TKeptBinding& b : KeptBindings)
            doc.SetBinding(b.RootNodeId, b.PlanId, b.FloorId, b.BuildingId, b.SourceHash);
    Attached = true;
}

TBuildFloorPlanCommand::TBuildFloorPlanCommand(TFloorPlanTarget* Document, uint32_t PlanId,
                                               uint32_t ParentNodeId, uint32_t FloorId,
                                               uint32_t BuildingId)
    : TFloorPlanBuildCommandBase(Document, ParentNodeId), PlanId(PlanId), FloorId(FloorId),
      BuildingId(BuildingId)
{
}

std::unique_ptr<TBuildFloorPlanCommand>
TBuildFloorPlanCommand::CreateForPlan(TFloorPlanTarget* Document, uint32_t PlanId,
                                      uint32_t ParentNodeId)
{
    // A plain plan build has floor and building none, so its binding hash is the plan revision.
    return std::make_unique<TBuildFloorPlanCommand>(Document, PlanId, ParentNodeId, kNoId, kNoId);
}

void TBuildFloorPlanCommand::Execute()
{
    // Executing while attached does nothing, so a repeated Execute never builds twice.
    if (Attached)
        return;
    if (DetachedRoot) {
        Reinsert();
        return;
    }
    TSceneGroup* group = nullptr;
    std::string message;
    // The build leaves the scene unchanged on failure, so throwing here needs no cleanup.
    if (!BuildFloorGroup(Document, PlanId, BuildParent(), FloorId, BuildingId, group, message))
        throw EGeneralError(message);
    RootNodeId = group->GetId();
    // The index is recorded here too, though Undo takes a fresh one before detaching.
    SiblingIndex = group->GetParent()->IndexOfChild(group);
    Attached = true;
}

bool TBuildFloorPlanCommand::SourceExists() const
{
    // Guards both Undo and the restoring of bindings in Reinsert.
    return Document->GetFloorPlans().FindPlan(PlanId) != nullptr;
}

TBuildBuildingCommand::TBuildBuildingCommand(TFloorPlanTarget* Document, uint32_t BuildingId,
                                             uint32_t ParentNodeId)
    : TFloorPlanBuildCommandBase(Document, ParentNodeId), BuildingId(BuildingId)
{
}

void TBuildBuildingCommand::Execute()
{
    if (Attached)
        return;
    if (DetachedRoot) {
        Reinsert();
        return;
    }
    TSceneGroup* group = nullptr;
    std::string message;
    // BuildBuildingGroup is all or nothing, so a throw here leaves the scene unchanged.
    if (!BuildBuildingGroup(Document, BuildingId, BuildParent(), group, message))
        throw EGeneralError(message);
    RootNodeId = group->GetId();
    SiblingIndex = group->GetParent()->IndexOfChild(group);
    Attached = true;
}

bool TBuildBuildingCommand::SourceExists() const
{
    return Document->GetFloorPlans().FindBuilding(BuildingId) != nullptr;
}

// ---- edit commands ----

TEditFloorPlanCommand::TEditFloorPlanCommand(TFloorPlanTarget* Document, uint32_t PlanId,
                                             const TFloorPlan* Before, const TFloorPlan* After)
    : Document(Document), PlanId(PlanId)
{
    if (!Document)
        throw EArgumentError("Floor-plan edit requires a document");
    if (!Before || !After)
        throw EArgumentError("Floor-plan edit snapshots are missing");
    // The command owns clones, so later changes to the caller's objects cannot alter what undo or
    // redo restores.
    this->Before = Before->Clone();
    this->After = After->Clone();
}

void TEditFloorPlanCommand::Apply(const TFloorPlan& Snapshot, const TFloorPlan& Expected)
{
    TFloorPlan* plan = Document->GetFloorPlans().FindPlan(PlanId);
    if (!plan)
        throw EGeneralError(kSourcePlanMissing);
    // previous is the state that is restored if the rebuild fails.
    const std::unique_ptr<TFloorPlan> previous = plan->Clone();
    // The plan is exactly in the expected state, so the whole snapshot, revision included, is
    // taken back.
    if (SamePlanState(*plan, Expected)) {
        plan->Assign(&Snapshot);
    } else {
        // Changed outside the history since (a rename, say): only what this edit changed
        // comes back, and the rest stays as it is now.
        const std::unique_ptr<TFloorPlan> next = plan->Clone();
        if (Before->Name() != After->Name())
            next->SetName(Snapshot.Name());
        if (!SamePoints(*Before, *After))
            next->SetPoints(Snapshot.GetPoints());
        next->SetSettings(TakeChangedSettings(plan->Settings(), Before->Settings(),
                                              After->Settings(), Snapshot.Settings()));
        // When the merge changes nothing, the plan and its revision are left alone; the rebuild
        // below still runs.
        if (!SamePlanContent(*next, *plan)) {
            // Output may have been stamped with a snapshot's revision for another state of
            // the plan; a revision none of the known states has keeps it from looking
            // current.
            const int64_t highest =
                std::max({previous->Revision(), Before->Revision(), After->Revision()});
            // Revisions 5, 3 and 4 give 6. The addition is done unsigned, so a maximal revision
            // wraps instead of overflowing a signed value.
            next->SetRevision(static_cast<int64_t>(static_cast<uint64_t>(highest) + 1));
            plan->Assign(next.get());
        }
    }
    std::string message;
    // An invalid plan is stored without a rebuild and its old content stays; a failed rebuild puts
    // the previous plan back and throws.
    if (plan->Validate(message) && !UpdateBuildsOfPlan(Document, PlanId, message)) {
        if (TFloorPlan* again = Document->GetFloorPlans().FindPlan(PlanId))
            again->Assign(previous.get());
        throw EGeneralError(message);
    }
    // Marked changed only once the source and the rebuild both succeeded.
    Document->MarkChanged();
}

TEditFloorSettingsCommand::TEditFloorSettingsCommand(TFloorPlanTarget* Document, uint32_t FloorId,
                                                     const TFloorDefinition* Before,
                                                     const TFloorDefinition* After)
    : Document(Document), FloorId(FloorId)
{
    if (!Document)
        throw EArgumentError("Floor settings edit requires a document");
    if (!Before || !After)
        throw EArgumentError("Floor settings snapshots are missing");
    this->Before = Before->Clone();
    this->After = After->Clone();
}

void TEditFloorSettingsCommand::Apply(const TFloorDefinition& Snapshot)
{
    TFloorDefinition* floor = Document->GetFloorPlans().FindFloor(FloorId);
    if (!floor)
        throw EGeneralError("Source floor is missing");
    // previous is the state that is restored if the rebuild fails.
    const std::unique_ptr<TFloorDefinition> previous = floor->Clone();
    // Only what this edit changed comes back; what was changed since outside the history
    // stays.
    const std::unique_ptr<TFloorDefinition> next = floor->Clone();
    // Each field is taken from Snapshot only when this edit changed it, that is when Before and
    // After differ.
    if (Before->Name() != After->Name())
        next->SetName(Snapshot.Name());
    if (Before->PlanId() != After->PlanId())
        next->SetPlanId(Snapshot.PlanId());
    if (Before->OverrideSettings() != After->OverrideSettings())
        next->SetOverrideSettings(Snapshot.OverrideSettings());
    next->SetSettings(TakeChangedSettings(floor->Settings(), Before->Settings(), After->Settings(),
                                          Snapshot.Settings()));
    // The floor is assigned before the rebuild because the rebuild reads the floor's settings from
    // the document.
    floor->Assign(next.get());
    std::string message;
    // This fails for a floor that is in no building, so such an edit is rolled back and throws.
    if (!UpdateBuildsOfFloor(Document, FloorId, message)) {
        if (TFloorDefinition* again = Document->GetFloorPlans().FindFloor(FloorId))
            again->Assign(previous.get());
        throw EGeneralError(message);
    }
    Document->MarkChanged();
}
