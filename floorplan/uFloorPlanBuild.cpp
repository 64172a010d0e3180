/*
 * Turns floor-plan sources into scene groups of locked generated meshes and keeps each group bound
 * to its source so that it can be rebuilt in place. Every build or update first makes all of its
 * meshes in memory (PrepareFloor, PrepareBuilding) and only then touches the scene, so a failed
 * mesh build leaves the scene unchanged. Each generated root gets a binding in the floor-plan
 * document: a root node id, a plan id, a floor id, a building id and a source hash. The update
 * routines find their target through that binding, and UpdateBuildsOfPlan and UpdateBuildsOfFloor
 * sort the bound roots into buildings and lone floors before rebuilding each one once.
 */
#include "floorplan/uFloorPlanBuild.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "floorplan/uFloorPlanMesh.h"
#include "floorplan/uFloorPlanTarget.h"
#include "scene/uScene.h"
#include "scene/uSceneNode.h"
#include "scene/uSceneObject.h"

namespace {

// IsGeneratedFloorPart matches objects by these names, so a generated object under any other name
// counts as the user's and survives every update.
const char* const kSlabName = "Slab";
const char* const kWallsName = "Walls";
const char* const kRoofName = "Roof";

// Failure texts returned through Message; the header promises English messages and no exceptions.
const char* const kNoProject = "Project document is nil";
const char* const kPlanNotFound = "Floor plan was not found";
const char* const kNotAFloor = "Selected node is not a generated floor plan";
const char* const kFloorRootMissing = "Generated floor root is missing";
const char* const kSourcePlanMissing = "Source floor plan is missing";
const char* const kNotABuilding = "Selected node is not a generated building";
const char* const kBuildingRootMissing = "Generated building root is missing";

// Sets Message and returns false, so a caller can fail with a single return Fail(...).
bool Fail(std::string& Message, std::string Text)
{
    Message = std::move(Text);
    return false;
}

// The shape BuildBuildingGroup writes for the building group itself: a building id with plan and
// floor none. Floor groups inside a building carry a floor id and so never match.
bool IsBuildingBinding(const TFloorPlanBuildBinding* b)
{
    return b && b->BuildingId != kNoId && b->FloorId == kNoId && b->PlanId == kNoId;
}

// The plan id is not compared, so a floor group whose floor now uses another plan still counts as
// a floor of the building.
bool IsFloorOfBuilding(const TFloorPlanBuildBinding* b, uint32_t BuildingId)
{
    return b && b->BuildingId == BuildingId && b->FloorId != kNoId;
}

// Whether Node is one of the objects a floor build makes: a generated object named "Slab",
// "Walls" or "Roof". Anything else under a generated group is the user's and survives an
// update.
bool IsGeneratedFloorPart(const TSceneNode* Node)
{
    // Groups fail the cast, so a nested generated group is never taken for a part.
    const auto* object = dynamic_cast<const TSceneObject*>(Node);
    if (!object || object->PrimType != ptGenerated)
        return false;
    return object->Name == kSlabName || object->Name == kWallsName || object->Name == kRoofName;
}

// The generated group a binding names, or nullptr. The scene root never counts: updating
// it would replace the whole scene.
TSceneGroup* BoundGroup(const TFloorPlanTarget& Project, uint32_t RootNodeId)
{
    if (!IsValidBindingRoot(RootNodeId))
        return nullptr;
    // A bound id that now names a node that is not a group also yields nullptr.
    return dynamic_cast<TSceneGroup*>(Project.GetScene().FindNodeById(RootNodeId));
}

// The effective plan of one floor with its three meshes, built and checked before the
// scene is touched.
struct TPreparedFloor {
    // Effective is kept beside the meshes because AddFloorMeshObjects reads its roof type to
    // decide whether Roof is added.
    std::unique_ptr<TFloorPlan> Effective;
    std::unique_ptr<TMeshData> Slab, Walls, Roof;
};

bool PrepareFloor(const TFloorPlanTarget* Project, const TFloorPlan* Plan, uint32_t FloorId,
                  TPreparedFloor& Floor, std::string& Message)
{
    // With a nil plan Effective is nullptr, and BuildFloorMeshes then fails with an empty message.
    Floor.Effective = MakeEffectivePlan(Project, Plan, FloorId);
    return BuildFloorMeshes(Floor.Effective.get(), Floor.Slab, Floor.Walls, Floor.Roof, Message);
}

uint64_t FloorHash(const TFloorPlanDocument& Doc, const TFloorPlan& Plan, uint32_t FloorId)
{
    // A floor of a building takes the document's floor hash; a plain plan build takes the plan
    // revision, so revision 7 is stored as hash 7.
    return FloorId != kNoId ? Doc.FloorSourceHash(FloorId) : static_cast<uint64_t>(Plan.Revision());
}

// A new group "Floor - <plan name>" appended under Parent, holding the prepared meshes,
// and its binding.
TSceneGroup* CreateFloorGroup(TFloorPlanTarget& Project, TPreparedFloor& Floor,
                              const TFloorPlan& Plan, TSceneNode* Parent, uint32_t FloorId,
                              uint32_t BuildingId)
{
    TScene& scene = Project.GetScene();
    // A nil Parent means the scene root; the index ChildCount appends the group as the last child.
    TSceneNode* parent = Parent ? Parent : scene.GetRoot();
    TSceneGroup* group = scene.CreateGroup("Floor - " + Plan.Name(), parent, parent->ChildCount());
    // The meshes are moved out of Floor, so a TPreparedFloor can feed only one group.
    AddFloorMeshObjects(&Project, group, Floor.Slab, Floor.Walls, Floor.Roof,
                        Floor.Effective.get());
    TFloorPlanDocument& doc = Project.GetFloorPlans();
    // The binding is keyed by the new group's id, which is the id the update routines later look
    // up.
    doc.SetBinding(group->GetId(), Plan.Id(), FloorId, BuildingId, FloorHash(doc, Plan, FloorId));
    return group;
}

// Deletes the objects a floor build made under Group, keeping every other child.
void DeleteGeneratedFloorParts(TScene& Scene, TSceneNode& Group)
{
    // Ids are gathered first and deleted afterwards, so no node is deleted while its parent's
    // child list is being walked.
    std::vector<uint32_t> parts;
    for (const TSceneNode* child : Group.GetChildren())
        if (IsGeneratedFloorPart(child))
            parts.push_back(child->GetId());
    for (uint32_t id : parts)
        Scene.DeleteNode(Scene.FindNodeById(id));
}

// Every floor of the building built into memory. Nothing in the scene changes.
bool PrepareBuilding(const TFloorPlanTarget& Project, const TBuildingDefinition& Building,
                     std::vector<TPreparedFloor>& Floors, const char* MissingPlanFormat,
                     std::string& Message)
{
    const TFloorPlanDocument& doc = Project.GetFloorPlans();
    // One slot per floor, so Floors[i] always belongs to floor i of the building.
    Floors.clear();
    Floors.resize(Building.FloorCount());
    for (int i = 0; i < Building.FloorCount(); ++i) {
        const TFloorDefinition* floor = Building.GetFloor(i);
        const TFloorPlan* plan = doc.FindPlan(floor->PlanId());
        if (!plan) {
            // The first "%d" becomes the 1-based floor number: index 2 turns "Floor %d references
            // a missing plan" into "Floor 3 references a missing plan". A format without "%d" is
            // used as it stands.
            std::string text = MissingPlanFormat;
            const size_t at = text.find("%d");
            if (at != std::string::npos)
                text.replace(at, 2, std::to_string(i + 1));
            return Fail(Message, text);
        }
        // The first floor that fails stops the loop, and Message keeps the validation or mesh text
        // of that floor.
        if (!PrepareFloor(&Project, plan, floor->Id(), Floors[i], Message))
            return false;
        // Each height is finite, their sum need not be: a floor group placed past the float
        // range could not be saved.
        if (!std::isfinite(FloorElevation(&doc, &Building, i)))
            return Fail(Message, "Floor " + std::to_string(i + 1) +
                                     " stands too high: its elevation is beyond the float range");
    }
    return true;
}

// Names, places and binds floor group Index of a building.
void StampBuildingFloor(TFloorPlanTarget& Project, const TBuildingDefinition& Building, int Index,
                        TSceneNode& Group)
{
    TFloorPlanDocument& doc = Project.GetFloorPlans();
    const TFloorDefinition* floor = Building.GetFloor(Index);
    // A floor group gets its floor definition's name on every build and update, which replaces the
    // "Floor - <plan name>" that CreateFloorGroup gave it and also any rename made in the scene.
    Group.Name = floor->Name();
    // X and Z are reset to 0 as well, so a floor group moved sideways returns to the building's
    // axis after an update.
    Group.SetPosition({0, FloorElevation(&doc, &Building, Index), 0});
    // The binding is rewritten each time, so a floor that switched plans records its new plan id.
    doc.SetBinding(Group.GetId(), floor->PlanId(), floor->Id(), Building.Id(),
                   doc.FloorSourceHash(floor->Id()));
}

// The building group a node belongs to: the nearest ancestor of Start bound as a building
// group of BuildingId, else the first such binding of the document.
TFloorPlanBuildBinding* NearestBuildingBinding(const TFloorPlanTarget& Project, uint32_t Start,
                                               uint32_t BuildingId)
{
    const TFloorPlanDocument& doc = Project.GetFloorPlans();
    // The walk starts at Start itself, so a building group resolves to its own binding.
    for (const TSceneNode* n = Project.GetScene().FindNodeById(Start); n; n = n->GetParent()) {
        TFloorPlanBuildBinding* b = doc.FindBinding(n->GetId());
        if (IsBuildingBinding(b) && b->BuildingId == BuildingId)
            return b;
    }
    // No matching ancestor, as with a floor group moved out of its building: the first building
    // binding in document order is used.
    return FindBuildingBinding(&Project, BuildingId);
}

// Sorts the root of a binding into the roots to update: a building group, or the building
// group holding a floor group, goes to BuildingRoots; a plan root, or a floor group that
// was moved out of its building group, is updated on its own. Bindings whose root is not
// in the scene, and building groups whose building is gone, are skipped: there is nothing
// to rebuild, and they must not block the edit of a plan.
void CollectBuildRoot(const TFloorPlanTarget& Project, const TFloorPlanBuildBinding& b,
                      TSceneNodeIdArray& BuildingRoots, TSceneNodeIdArray& PlanRoots)
{
    // BoundGroup rejects the scene root and any node that is not a group.
    const TSceneNode* node = BoundGroup(Project, b.RootNodeId);
    if (!node)
        return;
    const TFloorPlanDocument& doc = Project.GetFloorPlans();
    const bool buildingExists = b.BuildingId != kNoId && doc.FindBuilding(b.BuildingId);
    // A building binding is collected only while its building exists; when it is gone the binding
    // ends here without being collected.
    if (IsBuildingBinding(&b)) {
        if (buildingExists)
            AppendUniqueId(BuildingRoots, b.RootNodeId);
        return;
    }
    if (buildingExists) {
        // Only the direct parent is checked, so a floor group placed deeper under its building
        // group is rebuilt as a lone floor.
        const TSceneNode* parent = node->GetParent();
        const TFloorPlanBuildBinding* pb = parent ? doc.FindBinding(parent->GetId()) : nullptr;
        if (IsBuildingBinding(pb) && pb->BuildingId == b.BuildingId) {
            AppendUniqueId(BuildingRoots, pb->RootNodeId);
            return;
        }
    }
    // A floor group whose building is gone also lands here and is rebuilt as a plain floor with
    // its floor's settings.
    AppendUniqueId(PlanRoots, b.RootNodeId);
}

bool UpdateRoots(TFloorPlanTarget* Project, const TSceneNodeIdArray& BuildingRoots,
                 const TSceneNodeIdArray& PlanRoots, std::string& Message)
{
    // Buildings go first, then lone roots; the first failure stops the loop, and roots rebuilt
    // before it stay rebuilt.
    for (uint32_t id : BuildingRoots)
        if (!UpdateGeneratedBuilding(Project, id, Message))
            return false;
    for (uint32_t id : PlanRoots)
        if (!UpdateGeneratedFloor(Project, id, Message))
            return false;
    // Message is cleared only when every root was rebuilt.
    Message.clear();
    return true;
}

}  // namespace

std::unique_ptr<TFloorPlan> MakeEffectivePlan(const TFloorPlanTarget* Project,
                                              const TFloorPlan* Plan, uint32_t FloorId)
{
    if (!Plan)
        return nullptr;
    // The clone is adjusted, never Plan itself, so the stored plan keeps its own settings.
    std::unique_ptr<TFloorPlan> effective = Plan->Clone();
    if (Project && FloorId != kNoId) {
        TFloorSettings settings;
        Project->GetFloorPlans().GetEffectiveSettings(FloorId, Plan, settings);
        effective->SetSettings(settings);
    }
    return effective;
}

float FloorElevation(const TFloorPlanDocument* Document, const TBuildingDefinition* Building,
                     int Index)
{
    if (!Document || !Building || Index < 0)
        return 0;
    // Indexes past the end are clamped: a building of 3 floors gives the same elevation for Index
    // 3 as for Index 10.
    Index = std::min(Index, Building->FloorCount());
    float elevation = 0;
    for (int i = 0; i < Index; ++i) {
        const TFloorDefinition* floor = Building->GetFloor(i);
        const TFloorPlan* plan = Document->FindPlan(floor->PlanId());
        // A floor whose plan is missing adds no height, so the floors above it sit lower.
        if (!plan)
            continue;
        TFloorSettings settings;
        Document->GetEffectiveSettings(floor->Id(), plan, settings);
        elevation += settings.Height;
    }
    return elevation;
}

bool BuildFloorMeshes(const TFloorPlan* Plan, std::unique_ptr<TMeshData>& Slab,
                      std::unique_ptr<TMeshData>& Walls, std::unique_ptr<TMeshData>& Roof,
                      std::string& Message)
{
    // Any previous contents of the outputs are freed first, so a failure never hands back meshes
    // from an earlier call.
    FreeFloorMeshes(Slab, Walls, Roof);
    Message.clear();
    if (!Plan)
        return false;
    // Validate's message is what the caller receives.
    if (!Plan->Validate(Message))
        return false;
    Slab = std::make_unique<TMeshData>();
    Walls = std::make_unique<TMeshData>();
    Roof = std::make_unique<TMeshData>();
    // The && stops at the first mesh that fails; all three are then freed, so the outputs are
    // either all set or all null.
    if (BuildFloorPlanSlabMesh(Slab.get(), Plan, Message) &&
        BuildFloorPlanWallMesh(Walls.get(), Plan, Message) &&
        BuildFloorPlanRoofMesh(Roof.get(), Plan, Message))
        return true;
    FreeFloorMeshes(Slab, Walls, Roof);
    return false;
}

bool CheckFloorSettings(const TFloorPlan* Plan, const TFloorSettings& Settings,
                        std::string& Message)
{
    Message.clear();
    if (!Plan)
        return true;
    // A trial clone carries Settings, leaving the stored plan untouched.
    const std::unique_ptr<TFloorPlan> trial = Plan->Clone();
    trial->SetSettings(Settings);
    if (!trial->ValidateSettings(Message))
        return false;
    std::string outline;
    // The outline's message goes into its own string and is discarded, so a bad outline is not
    // reported as a fault of the settings.
    if (!trial->ValidatePolygon(outline))
        return true;  // the outline stops the build whatever the settings
    std::unique_ptr<TMeshData> slab, walls, roof;
    // The meshes only decide the verdict and are freed on return.
    return BuildFloorMeshes(trial.get(), slab, walls, roof, Message);
}

void FreeFloorMeshes(std::unique_ptr<TMeshData>& Slab, std::unique_ptr<TMeshData>& Walls,
                     std::unique_ptr<TMeshData>& Roof)
{
    Slab.reset();
    Walls.reset();
    Roof.reset();
}

bool AddFloorMeshObjects(TFloorPlanTarget* Project, TSceneNode* Group,
                         std::unique_ptr<TMeshData>& Slab, std::unique_ptr<TMeshData>& Walls,
                         std::unique_ptr<TMeshData>& Roof, const TFloorPlan* Plan)
{
    if (!Project || !Group || !Plan)
        return false;
    TScene& scene = Project->GetScene();
    // Each object is locked as soon as it is added.
    scene.AddMeshObject(kSlabName, std::move(Slab), Group)->SetLocked(true);
    scene.AddMeshObject(kWallsName, std::move(Walls), Group)->SetLocked(true);
    // When the roof type is rtNone no Roof object is made; the reset below frees the unused roof
    // mesh.
    if (Plan->Settings().RoofType != rtNone)
        scene.AddMeshObject(kRoofName, std::move(Roof), Group)->SetLocked(true);
    Roof.reset();
    return true;
}

bool BuildFloorIntoGroup(TFloorPlanTarget* Project, const TFloorPlan* Plan, TSceneNode* Group,
                         std::string& Message)
{
    // The only failure here that sets a message of its own; mesh failures pass on
    // BuildFloorMeshes' text.
    if (!Project || !Plan || !Group)
        return Fail(Message, "Floor-plan build target is missing");
    std::unique_ptr<TMeshData> slab, walls, roof;
    if (!BuildFloorMeshes(Plan, slab, walls, roof, Message))
        return false;
    // The result is not checked: Project, Group and Plan were all checked above.
    AddFloorMeshObjects(Project, Group, slab, walls, roof, Plan);
    Message.clear();
    return true;
}

bool BuildFloorGroup(TFloorPlanTarget* Project, uint32_t PlanId, TSceneNode* Parent,
                     uint32_t FloorId, uint32_t BuildingId, TSceneGroup*& Group,
                     std::string& Message)
{
    // Group is cleared first, so every failure path returns it as nullptr.
    Group = nullptr;
    if (!Project)
        return Fail(Message, kNoProject);
    const TFloorPlan* plan = Project->GetFloorPlans().FindPlan(PlanId);
    if (!plan)
        return Fail(Message, kPlanNotFound);
    // The meshes are made before the group, so a failure leaves the scene untouched.
    TPreparedFloor floor;
    if (!PrepareFloor(Project, plan, FloorId, floor, Message))
        return false;
    // The floor group is bound here but not renamed or placed; that happens only for building
    // floors.
    Group = CreateFloorGroup(*Project, floor, *plan, Parent, FloorId, BuildingId);
    Message.clear();
    return true;
}

bool BuildBuildingGroup(TFloorPlanTarget* Project, uint32_t BuildingId, TSceneNode* Parent,
                        TSceneGroup*& Group, std::string& Message)
{
    Group = nullptr;
    if (!Project)
        return Fail(Message, kNoProject);
    TFloorPlanDocument& doc = Project->GetFloorPlans();
    const TBuildingDefinition* building = doc.FindBuilding(BuildingId);
    if (!building)
        return Fail(Message, "Building was not found");
    // A building without floors is refused before anything is built.
    if (building->FloorCount() == 0)
        return Fail(Message, "Building has no floors");
    std::vector<TPreparedFloor> floors;
    if (!PrepareBuilding(*Project, *building, floors, "Floor %d references a missing plan",
                         Message))
        return false;

    TScene& scene = Project->GetScene();
    TSceneNode* parent = Parent ? Parent : scene.GetRoot();
    // Created only once every floor is prepared, so a failure above leaves the scene unchanged.
    TSceneGroup* group = scene.CreateGroup(building->Name(), parent, parent->ChildCount());
    for (int i = 0; i < building->FloorCount(); ++i) {
        const TFloorDefinition* def = building->GetFloor(i);
        TSceneGroup* floorGroup = CreateFloorGroup(
            *Project, floors[i], *doc.FindPlan(def->PlanId()), group, def->Id(), building->Id());
        // Overrides the name and position set by CreateFloorGroup; the binding it writes has the
        // same values.
        StampBuildingFloor(*Project, *building, i, *floorGroup);
    }
    // Plan and floor ids are none, the shape that IsBuildingBinding and FindBuildingBinding look
    // for.
    doc.SetBinding(group->GetId(), kNoId, kNoId, building->Id(), doc.BuildingSourceHash(building));
    Group = group;
    Message.clear();
    return true;
}

bool UpdateGeneratedFloor(TFloorPlanTarget* Project, uint32_t NodeId, std::string& Message)
{
    if (!Project)
        return Fail(Message, kNoProject);
    const TFloorPlanBuildBinding* binding = Project->FindBindingForNode(NodeId);
    if (!binding)
        return Fail(Message, kNotAFloor);
    // Both ids are copied now because the deletions below run the document's listener, after which
    // the binding pointer is not relied on.
    const uint32_t rootId = binding->RootNodeId;
    const uint32_t floorId = binding->FloorId;
    TSceneGroup* root = BoundGroup(*Project, rootId);
    if (!root)
        return Fail(Message, kFloorRootMissing);
    TFloorPlanDocument& doc = Project->GetFloorPlans();
    const TFloorPlan* plan = doc.FindPlan(binding->PlanId);
    if (!plan)
        return Fail(Message, kSourcePlanMissing);

    TPreparedFloor floor;
    // Meshes are prepared before the old parts are deleted, so a failure leaves the old content in
    // place.
    if (!PrepareFloor(Project, plan, floorId, floor, Message))
        return false;
    TScene& scene = Project->GetScene();
    // Only Slab, Walls and Roof objects go; the user's nodes under the group stay.
    DeleteGeneratedFloorParts(scene, *root);
    if (!AddFloorMeshObjects(Project, root, floor.Slab, floor.Walls, floor.Roof,
                             floor.Effective.get()))
        return Fail(Message, "Unable to create generated floor meshes");
    // Look the binding up again: the deletions above ran the document's listener.
    if (TFloorPlanBuildBinding* b = doc.FindBinding(rootId))
        b->SourceHash = FloorHash(doc, *plan, floorId);
    Message.clear();
    return true;
}

bool UpdateGeneratedBuilding(TFloorPlanTarget* Project, uint32_t NodeId, std::string& Message)
{
    if (!Project)
        return Fail(Message, kNoProject);
    const TFloorPlanBuildBinding* binding = Project->FindBindingForNode(NodeId);
    // Either the building group's binding or a floor group's binding of that building is accepted.
    if (!binding || binding->BuildingId == kNoId)
        return Fail(Message, kNotABuilding);
    const uint32_t buildingId = binding->BuildingId;
    // Searching from the bound root upwards lets a floor group resolve to the building group it
    // sits in.
    const TFloorPlanBuildBinding* own =
        NearestBuildingBinding(*Project, binding->RootNodeId, buildingId);
    if (!own || !IsValidBindingRoot(own->RootNodeId))
        return Fail(Message, kBuildingRootMissing);
    const uint32_t rootId = own->RootNodeId;
    TFloorPlanDocument& doc = Project->GetFloorPlans();
    TSceneGroup* root = BoundGroup(*Project, rootId);
    const TBuildingDefinition* building = doc.FindBuilding(buildingId);
    if (!root || !building)
        return Fail(Message, "Generated building or source definition is missing");

    std::vector<TPreparedFloor> floors;
    if (!PrepareBuilding(*Project, *building, floors, "Building floor references a missing plan",
                         Message))
        return false;

    // The floor groups this build made, in child order; each is reused for its floor.
    TScene& scene = Project->GetScene();
    // Candidates are only direct children bound as floors of this building, in child order.
    TSceneNodeIdArray oldGroups;
    for (const TSceneNode* child : root->GetChildren())
        if (IsFloorOfBuilding(doc.FindBinding(child->GetId()), buildingId))
            oldGroups.push_back(child->GetId());

    TSceneNodeIdArray newGroups;
    for (int i = 0; i < building->FloorCount(); ++i) {
        const TFloorDefinition* def = building->GetFloor(i);
        TSceneNode* group = nullptr;
        // The first unclaimed group with the floor's id wins. Two old groups for the same floor:
        // the first is reused and the second stays unclaimed, so it is treated as a floor that
        // left.
        for (uint32_t& id : oldGroups) {
            const TFloorPlanBuildBinding* b = doc.FindBinding(id);
            if (id != kNoId && b && b->FloorId == def->Id()) {
                group = scene.FindNodeById(id);
                // A claimed group is never matched again, so each group serves only one floor.
                id = kNoId;  // claimed
                break;
            }
        }
        if (group) {
            // A reused group keeps its id, the user's children and its place among its siblings;
            // only the generated parts are replaced.
            DeleteGeneratedFloorParts(scene, *group);
            AddFloorMeshObjects(Project, group, floors[i].Slab, floors[i].Walls, floors[i].Roof,
                                floors[i].Effective.get());
        } else {
            // A floor that has no group yet gets a new one, appended under the building group.
            group = CreateFloorGroup(*Project, floors[i], *doc.FindPlan(def->PlanId()), root,
                                     def->Id(), buildingId);
        }
        // Reused and new groups alike are renamed, placed at their elevation and rebound.
        StampBuildingFloor(*Project, *building, i, *group);
        newGroups.push_back(group->GetId());
    }

    // Groups of floors that left the building lose what the build made; a group still
    // holding the user's nodes stays, unbound.
    for (uint32_t id : oldGroups) {
        // Ids still set here were never claimed: their floors are no longer in the building.
        TSceneNode* group = id != kNoId ? scene.FindNodeById(id) : nullptr;
        if (!group)
            continue;
        DeleteGeneratedFloorParts(scene, *group);
        // Without its binding the group no longer counts as a floor of the building; it is deleted
        // only when nothing of the user's remains in it.
        doc.DeleteBinding(id);
        if (group->ChildCount() == 0)
            scene.DeleteNode(group);
    }

    // Floor groups follow the floor order, after the user's nodes.
    std::vector<TSceneNode*> ordered;
    for (uint32_t id : newGroups)
        ordered.push_back(scene.FindNodeById(id));
    const std::vector<TSceneNode*>& children = root->GetChildren();
    // Compares the last ordered.size() children with the floor order. Every new group is a child
    // of root, so the subtraction stays in range. Children [user A, F1, F2] with floors [F1, F2]
    // match and nothing is relinked.
    if (!std::equal(ordered.begin(), ordered.end(), children.end() - ordered.size())) {
        for (TSceneNode* group : ordered)
            scene.LinkToParent(group, root, root->ChildCount());
        // Hierarchy change is notified only when groups were actually relinked.
        scene.NotifyChange(sckHierarchyChanged, rootId);
    }

    // The binding is looked up again after the deletions above, and the building hash is stamped
    // last.
    if (TFloorPlanBuildBinding* b = doc.FindBinding(rootId))
        b->SourceHash = doc.BuildingSourceHash(building);
    Message.clear();
    return true;
}

bool UpdateBuildsOfPlan(TFloorPlanTarget* Project, uint32_t PlanId, std::string& Message)
{
    if (!Project)
        return Fail(Message, kNoProject);
    const TFloorPlanDocument& doc = Project->GetFloorPlans();
    TSceneNodeIdArray buildingRoots, planRoots;
    // Building bindings have PlanId none, so a building is reached only through its floor groups
    // that use the plan, and CollectBuildRoot maps those back to the building group.
    for (int i = 0; i < doc.BindingCount(); ++i)
        if (doc.GetBinding(i)->PlanId == PlanId)
            CollectBuildRoot(*Project, *doc.GetBinding(i), buildingRoots, planRoots);
    return UpdateRoots(Project, buildingRoots, planRoots, Message);
}

bool UpdateBuildsOfFloor(TFloorPlanTarget* Project, uint32_t FloorId, std::string& Message)
{
    if (!Project)
        return Fail(Message, kNoProject);
    // The floor must belong to a building, or the update fails.
    const uint32_t buildingId = FindBuildingOfFloor(Project, FloorId);
    if (buildingId == kNoId)
        return Fail(Message, "Floor was not found in a building");
    const TFloorPlanDocument& doc = Project->GetFloorPlans();
    TSceneNodeIdArray buildingRoots, planRoots;
    for (int i = 0; i < doc.BindingCount(); ++i) {
        const TFloorPlanBuildBinding* b = doc.GetBinding(i);
        // Takes the building's own group and any root built from this floor, such as a floor group
        // moved out of the building. With no bindings both lists stay empty, and UpdateRoots
        // succeeds without doing anything.
        if ((IsBuildingBinding(b) && b->BuildingId == buildingId) || b->FloorId == FloorId)
            CollectBuildRoot(*Project, *b, buildingRoots, planRoots);
    }
    return UpdateRoots(Project, buildingRoots, planRoots, Message);
}

uint32_t FindBuildingOfFloor(const TFloorPlanTarget* Project, uint32_t FloorId)
{
    if (!Project)
        return kNoId;
    const TFloorPlanDocument& doc = Project->GetFloorPlans();
    for (int i = 0; i < doc.BuildingCount(); ++i) {
        const TBuildingDefinition* building = doc.GetBuilding(i);
        // All buildings and floors are scanned linearly; the first building with a matching floor
        // id wins.
        for (int f = 0; f < building->FloorCount(); ++f)
            if (building->GetFloor(f)->Id() == FloorId)
                return building->Id();
    }
    return kNoId;
}

TFloorPlanBuildBinding* FindBuildingBinding(const TFloorPlanTarget* Project, uint32_t BuildingId)
{
    if (!Project || BuildingId == kNoId)
        return nullptr;
    const TFloorPlanDocument& doc = Project->GetFloorPlans();
    for (int i = 0; i < doc.BindingCount(); ++i) {
        TFloorPlanBuildBinding* b = doc.GetBinding(i);
        // Returns the first match in binding order; NearestBuildingBinding falls back on this.
        if (IsBuildingBinding(b) && b->BuildingId == BuildingId)
            return b;
    }
    return nullptr;
}

uint32_t BuildingRootNodeId(const TFloorPlanTarget* Project, uint32_t BuildingId)
{
    const TFloorPlanBuildBinding* b = FindBuildingBinding(Project, BuildingId);
    // kNoId when the building was never built or its binding is gone.
    return b ? b->RootNodeId : kNoId;
}

void AppendUniqueId(TSceneNodeIdArray& Ids, uint32_t Id)
{
    // A linear search keeps the ids in the order they were first seen, which is the order in which
    // UpdateRoots rebuilds them.
    if (Id != kNoId && std::find(Ids.begin(), Ids.end(), Id) == Ids.end())
        Ids.push_back(Id);
}
