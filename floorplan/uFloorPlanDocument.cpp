/*
 * Keeps a floor-plan document: plans, buildings that own their floors in order, and bindings that
 * tie a generated scene root to the plan, floor or building it was built from. A binding stores a
 * source hash taken at build time. IsBindingStale recomputes that hash from the current source and
 * compares, and a missing source also counts as stale. Bindings whose roots leave the scene are
 * moved to a bounded set-aside list, and come back when the root returns while its source still
 * exists. SplitSharedPlans gives every floor that shares a plan its own copy, re-pointing bindings
 * and re-stamping only those that were current.
 */
#include "floorplan/uFloorPlanDocument.h"

#include "base/uErrors.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <unordered_map>

// ---- floors ----

TFloorDefinition::TFloorDefinition(uint32_t Id, std::string Name) : FName(std::move(Name))
{
    // Both 0 and kNoId ask for a freshly allocated id; any other id is kept as given and reserved.
    if (Id == 0 || Id == kNoId) {
        FId = AllocateFloorId();
    } else {
        FId = Id;
        ReserveFloorId(Id);
    }
}

// Settings that FloorSettingsStorable rejects leave the floor unchanged and return false.
bool TFloorDefinition::SetSettings(const TFloorSettings& Settings)
{
    if (!FloorSettingsStorable(Settings))
        return false;
    FSettings = Settings;
    return true;
}

// The id is copied too, so the target takes on the source's identity as well as its contents.
// Assigning a floor to itself does nothing.
void TFloorDefinition::Assign(const TFloorDefinition* Source)
{
    if (!Source)
        throw EArgumentError("Cannot assign a nil floor");
    if (Source == this)
        return;
    FId = Source->FId;
    FName = Source->FName;
    FPlanId = Source->FPlanId;
    FOverrideSettings = Source->FOverrideSettings;
    FSettings = Source->FSettings;
}

std::unique_ptr<TFloorDefinition> TFloorDefinition::Clone() const
{
    // A copy draws no id: a document whose ids reach the top of the range must still copy
    // (every load copies its floor plans).
    return std::make_unique<TFloorDefinition>(*this);
}

// ---- buildings ----

TBuildingDefinition::TBuildingDefinition(uint32_t Id, std::string Name) : FName(std::move(Name))
{
    if (Id == 0 || Id == kNoId) {
        FId = AllocateBuildingId();
    } else {
        FId = Id;
        ReserveBuildingId(Id);
    }
}

// The index is clamped into [0, FloorCount()]. With 3 floors, 7 becomes 3 (an append) and -2
// becomes 0. The default name uses the clamped position, so an unnamed insert at 3 is called
// "Floor 4". Passing 0 makes the new floor draw a fresh id.
TFloorDefinition* TBuildingDefinition::InsertFloor(int Index, uint32_t PlanId,
                                                   const std::string& Name)
{
    Index = std::clamp(Index, 0, FloorCount());
    auto floor = std::make_unique<TFloorDefinition>(
        0, Name.empty() ? "Floor " + std::to_string(Index + 1) : Name);
    floor->SetPlanId(PlanId);
    TFloorDefinition* result = floor.get();
    FFloors.insert(FFloors.begin() + Index, std::move(floor));
    return result;
}

TFloorDefinition* TBuildingDefinition::AddFloor(uint32_t PlanId, const std::string& Name)
{
    return InsertFloor(FloorCount(), PlanId, Name);
}

// Takes the floor as it is, id included, with no duplicate check. A null floor changes nothing and
// yields nullptr.
TFloorDefinition* TBuildingDefinition::AppendFloor(std::unique_ptr<TFloorDefinition> Floor)
{
    if (!Floor)
        return nullptr;
    FFloors.push_back(std::move(Floor));
    return FFloors.back().get();
}

// An out-of-range index returns false. Erasing destroys the floor, so pointers to it must not be
// kept.
bool TBuildingDefinition::DeleteFloor(int Index)
{
    if (Index < 0 || Index >= FloorCount())
        return false;
    FFloors.erase(FFloors.begin() + Index);
    return true;
}

// Out-of-range or equal indices do nothing. ToIndex is the position in the final order: moving 0
// to 2 in [A,B,C] gives [B,C,A].
void TBuildingDefinition::MoveFloor(int FromIndex, int ToIndex)
{
    const int n = FloorCount();
    if (FromIndex < 0 || FromIndex >= n || ToIndex < 0 || ToIndex >= n || FromIndex == ToIndex)
        return;
    auto floor = std::move(FFloors[FromIndex]);
    FFloors.erase(FFloors.begin() + FromIndex);
    FFloors.insert(FFloors.begin() + ToIndex, std::move(floor));
}

// The old floors are dropped and replaced by clones, which keep the source floors' ids.
void TBuildingDefinition::Assign(const TBuildingDefinition* Source)
{
    if (!Source)
        throw EArgumentError("Cannot assign a nil building");
    if (Source == this)
        return;
    FId = Source->FId;
    FName = Source->FName;
    ClearFloors();
    for (const auto& floor : Source->FFloors)
        FFloors.push_back(floor->Clone());
}

std::unique_ptr<TBuildingDefinition> TBuildingDefinition::Clone() const
{
    // Made with this building's id, which is reserved already: no id is drawn.
    auto copy = std::make_unique<TBuildingDefinition>(FId, "");
    copy->Assign(this);
    return copy;
}

std::unique_ptr<TFloorPlanBuildBinding> TFloorPlanBuildBinding::Clone() const
{
    return std::make_unique<TFloorPlanBuildBinding>(*this);
}

// ---- hashing ----

uint64_t HashMix64(uint64_t h, uint64_t v)
{
    // Xor, then multiply, wrapping modulo 2^64. The result depends on the order in which values
    // are mixed.
    return (h ^ v) * 0x100000001B3ull;
}

uint64_t HashMixSingle(uint64_t h, float f)
{
    // -0 hashes as 0: the file writes both as 0, and a binding must not go stale over a
    // sign nothing else tells apart.
    return HashMix64(h, std::bit_cast<uint32_t>(f == 0.0f ? 0.0f : f));
}

namespace {
uint64_t MixRoofType(uint64_t h, TRoofType t)
{
    return HashMix64(h, static_cast<uint64_t>(static_cast<int64_t>(t)));  // sign-extended
}
}  // namespace

// Neither 0 nor kNoId names a node, so neither may key a binding.
bool IsValidBindingRoot(uint32_t RootNodeId)
{
    return RootNodeId != 0 && RootNodeId != kNoId;
}

// ---- the document ----

void TFloorPlanDocument::Clear()
{
    // The set-aside bindings go as well, so nothing cleared can be restored afterwards.
    FSetAside.clear();
    FBindings.clear();
    FBuildings.clear();
    FPlans.clear();
}

// Deep copy of plans, buildings and bindings. The source's set-aside list is not copied, and Clear
// leaves this document with none.
void TFloorPlanDocument::Assign(const TFloorPlanDocument* Source)
{
    if (!Source)
        throw EArgumentError("Cannot assign a nil floor-plan document");
    if (Source == this)
        return;
    Clear();
    for (const auto& plan : Source->FPlans)
        FPlans.push_back(plan->Clone());
    for (const auto& building : Source->FBuildings)
        FBuildings.push_back(building->Clone());
    for (const auto& binding : Source->FBindings)
        FBindings.push_back(binding->Clone());
}

// Moves instead of copying. Because this document is cleared before the swaps, Source ends with no
// plans, buildings or bindings, but keeps its own set-aside list.
void TFloorPlanDocument::TakeFrom(TFloorPlanDocument& Source)
{
    if (&Source == this)
        return;
    Clear();
    FPlans.swap(Source.FPlans);
    FBuildings.swap(Source.FBuildings);
    FBindings.swap(Source.FBindings);
}

// Linear scan in which the first match wins; -1 when absent.
int TFloorPlanDocument::IndexOfPlan(uint32_t Id) const
{
    for (int i = 0; i < PlanCount(); ++i)
        if (FPlans[i]->Id() == Id)
            return i;
    return -1;
}

int TFloorPlanDocument::IndexOfBuilding(uint32_t Id) const
{
    for (int i = 0; i < BuildingCount(); ++i)
        if (FBuildings[i]->Id() == Id)
            return i;
    return -1;
}

int TFloorPlanDocument::IndexOfBinding(uint32_t RootNodeId) const
{
    for (int i = 0; i < BindingCount(); ++i)
        if (FBindings[i]->RootNodeId == RootNodeId)
            return i;
    return -1;
}

TFloorPlan* TFloorPlanDocument::FindPlan(uint32_t Id) const
{
    const int i = IndexOfPlan(Id);
    return i < 0 ? nullptr : FPlans[i].get();
}

TBuildingDefinition* TFloorPlanDocument::FindBuilding(uint32_t Id) const
{
    const int i = IndexOfBuilding(Id);
    return i < 0 ? nullptr : FBuildings[i].get();
}

// Searches every building's floors in order and returns the first floor with the id.
TFloorDefinition* TFloorPlanDocument::FindFloor(uint32_t FloorId) const
{
    for (const auto& building : FBuildings)
        for (int i = 0; i < building->FloorCount(); ++i)
            if (building->GetFloor(i)->Id() == FloorId)
                return building->GetFloor(i);
    return nullptr;
}

TFloorPlanBuildBinding* TFloorPlanDocument::FindBinding(uint32_t RootNodeId) const
{
    const int i = IndexOfBinding(RootNodeId);
    return i < 0 ? nullptr : FBindings[i].get();
}

// Returns the first binding that names the plan, whether it is a floor, building or plan-only
// binding.
TFloorPlanBuildBinding* TFloorPlanDocument::FindBindingForPlan(uint32_t PlanId) const
{
    for (const auto& binding : FBindings)
        if (binding->PlanId == PlanId)
            return binding.get();
    return nullptr;
}

// The default name counts existing plans, so after deletions it can repeat a name already in use.
TFloorPlan* TFloorPlanDocument::AddPlan(const std::string& Name)
{
    const std::string name = Name.empty() ? "Plan " + std::to_string(PlanCount() + 1) : Name;
    FPlans.push_back(std::make_unique<TFloorPlan>(AllocateFloorPlanId(), name));
    return FPlans.back().get();
}

// Refuses null, kNoId and an id already present. The id is reserved before the plan is stored.
bool TFloorPlanDocument::AddLoadedPlan(std::unique_ptr<TFloorPlan> Plan)
{
    if (!Plan || Plan->Id() == kNoId || IndexOfPlan(Plan->Id()) >= 0)
        return false;
    ReserveFloorPlanId(Plan->Id());
    FPlans.push_back(std::move(Plan));
    return true;
}

// Unlike AddLoadedPlan and AddLoadedBuilding, this performs no duplicate or null checks, and the
// assert only acts in debug builds. Only plan ids are reserved here; the building constructor
// reserves building ids.
void TFloorPlanDocument::AppendLoaded(std::vector<std::unique_ptr<TFloorPlan>> Plans,
                                      std::vector<std::unique_ptr<TBuildingDefinition>> Buildings,
                                      std::vector<std::unique_ptr<TFloorPlanBuildBinding>> Bindings)
{
    FPlans.reserve(FPlans.size() + Plans.size());
    for (auto& plan : Plans) {
        assert(plan && plan->Id() != kNoId);
        ReserveFloorPlanId(plan->Id());
        FPlans.push_back(std::move(plan));
    }
    FBuildings.reserve(FBuildings.size() + Buildings.size());
    for (auto& building : Buildings)
        FBuildings.push_back(std::move(building));
    FBindings.reserve(FBindings.size() + Bindings.size());
    for (auto& binding : Bindings)
        FBindings.push_back(std::move(binding));
}

// Drop sees only the root node id. Bindings in the set-aside list are not touched.
void TFloorPlanDocument::DeleteBindingsIf(const std::function<bool(uint32_t)>& Drop)
{
    std::erase_if(FBindings, [&](const std::unique_ptr<TFloorPlanBuildBinding>& b) {
        return Drop(b->RootNodeId);
    });
}

// Only floors count as users; DeletePlan checks bindings separately.
bool TFloorPlanDocument::IsPlanInUse(uint32_t PlanId) const
{
    for (const auto& building : FBuildings)
        for (int i = 0; i < building->FloorCount(); ++i)
            if (building->GetFloor(i)->PlanId() == PlanId)
                return true;
    return false;
}

bool TFloorPlanDocument::DeletePlan(uint32_t PlanId)
{
    const int index = IndexOfPlan(PlanId);
    // A generated build in the scene is refused like a floor: without its plan it could
    // be neither updated nor brought back by an undo.
    if (index < 0 || IsPlanInUse(PlanId) || FindBindingForPlan(PlanId) != nullptr)
        return false;
    FPlans.erase(FPlans.begin() + index);
    return true;
}

TBuildingDefinition* TFloorPlanDocument::AddBuilding(const std::string& Name)
{
    const std::string name =
        Name.empty() ? "Building " + std::to_string(BuildingCount() + 1) : Name;
    FBuildings.push_back(std::make_unique<TBuildingDefinition>(0, name));
    return FBuildings.back().get();
}

// Refuses null and ids already present; no id is reserved here.
bool TFloorPlanDocument::AddLoadedBuilding(std::unique_ptr<TBuildingDefinition> Building)
{
    if (!Building || IndexOfBuilding(Building->Id()) >= 0)
        return false;
    FBuildings.push_back(std::move(Building));
    return true;
}

// With no Source, a plan named "Plan N" is built from Outline and kept in the document as the
// source. Example: for source "Ground" and a default building that already has 2 floors, the new
// plan and floor carry the name "Ground - Floor 3".
TFloorDefinition* TFloorPlanDocument::AddFloorCopyOf(const TFloorPlan* Source,
                                                     const TFloorPlanPointArray& Outline)
{
    if (!Source) {
        TFloorPlan* fresh = AddPlan("Plan " + std::to_string(PlanCount() + 1));
        fresh->SetPoints(Outline);
        Source = fresh;
    }
    TBuildingDefinition* building = DefaultBuilding();
    const std::string name =
        Source->Name() + " - Floor " + std::to_string(building->FloorCount() + 1);
    TFloorPlan* plan = AddPlan(name);
    // Saved because Assign copies the source's id and name over the fresh ones, so both are set
    // again afterwards.
    const uint32_t id = plan->Id();
    plan->Assign(Source);
    plan->SetId(id);
    plan->SetName(name);
    TFloorDefinition* floor = building->AddFloor(id, "");
    // The floor overrides from the start, holding the plan's settings as its own.
    floor->SetOverrideSettings(true);
    floor->SetSettings(plan->Settings());
    return floor;
}

// A document with no buildings gets "Building 1".
TBuildingDefinition* TFloorPlanDocument::DefaultBuilding()
{
    if (!FBuildings.empty())
        return FBuildings.front().get();
    return AddBuilding("Building 1");
}

// An invalid root gives nullptr. An existing binding for the root is overwritten in place, so
// through this route each root keeps at most one binding.
TFloorPlanBuildBinding* TFloorPlanDocument::SetBinding(uint32_t RootNodeId, uint32_t PlanId,
                                                       uint32_t FloorId, uint32_t BuildingId,
                                                       uint64_t SourceHash)
{
    if (!IsValidBindingRoot(RootNodeId))
        return nullptr;
    TFloorPlanBuildBinding* binding = FindBinding(RootNodeId);
    if (!binding) {
        FBindings.push_back(std::make_unique<TFloorPlanBuildBinding>());
        binding = FBindings.back().get();
        binding->RootNodeId = RootNodeId;
    }
    binding->PlanId = PlanId;
    binding->FloorId = FloorId;
    binding->BuildingId = BuildingId;
    binding->SourceHash = SourceHash;
    return binding;
}

void TFloorPlanDocument::DeleteBinding(uint32_t RootNodeId)
{
    const int i = IndexOfBinding(RootNodeId);
    if (i >= 0)
        FBindings.erase(FBindings.begin() + i);
}

namespace {
// Generated roots leave for good far more often than they come back (every building update
// replaces its floor groups): only the latest ones are kept.
constexpr size_t kSetAsideLimit = 1024;
}  // namespace

// Bindings whose root is not in the scene move, in order, to the end of FSetAside. The list is
// then cut to the newest kSetAsideLimit entries: with 1030 entries, the oldest 6 are dropped.
void TFloorPlanDocument::SetAsideBindingsOfMissingRoots(
    const std::function<bool(uint32_t)>& InScene)
{
    // The index advances only when a binding stays, because erasing shifts the next binding into
    // position i.
    for (size_t i = 0; i < FBindings.size();) {
        if (InScene(FBindings[i]->RootNodeId)) {
            ++i;
            continue;
        }
        FSetAside.push_back(std::move(FBindings[i]));
        FBindings.erase(FBindings.begin() + static_cast<std::ptrdiff_t>(i));
    }
    if (FSetAside.size() > kSetAsideLimit)
        FSetAside.erase(FSetAside.begin(),
                        FSetAside.end() - static_cast<std::ptrdiff_t>(kSetAsideLimit));
}

// For each set-aside binding whose root is back, the source is checked in the same order
// IsBindingStale uses (floor, then building, then plan).
void TFloorPlanDocument::RestoreBindingsOfReturnedRoots(
    const std::function<bool(uint32_t)>& InScene)
{
    for (size_t i = 0; i < FSetAside.size();) {
        const TFloorPlanBuildBinding& b = *FSetAside[i];
        if (!InScene(b.RootNodeId)) {
            ++i;
            continue;
        }
        bool sourceExists;
        if (b.FloorId != kNoId)
            sourceExists = FindFloor(b.FloorId) != nullptr;
        else if (b.BuildingId != kNoId)
            sourceExists = FindBuilding(b.BuildingId) != nullptr;
        else
            sourceExists = FindPlan(b.PlanId) != nullptr;
        // The binding is restored only when its source exists and no binding already covers the
        // root.
        if (sourceExists && !FindBinding(b.RootNodeId))
            FBindings.push_back(std::move(FSetAside[i]));
        // Back in the scene: bound again, or left unbound for good.
        FSetAside.erase(FSetAside.begin() + static_cast<std::ptrdiff_t>(i));
    }
}

// Null counts as stale, and so does a missing source. Floor bindings compare FloorSourceHash,
// building bindings compare BuildingSourceHash, and plan-only bindings compare the plan's
// revision, which stands in as the hash.
bool TFloorPlanDocument::IsBindingStale(const TFloorPlanBuildBinding* b) const
{
    if (!b)
        return true;
    if (b->FloorId != kNoId)
        return !FindFloor(b->FloorId) || FloorSourceHash(b->FloorId) != b->SourceHash;
    if (b->BuildingId != kNoId) {
        const TBuildingDefinition* building = FindBuilding(b->BuildingId);
        return !building || BuildingSourceHash(building) != b->SourceHash;
    }
    const TFloorPlan* plan = FindPlan(b->PlanId);
    return !plan || static_cast<uint64_t>(plan->Revision()) != b->SourceHash;
}

// Settings is always written: the plan's settings, or defaults when there is no plan, replaced by
// the floor's own settings when it overrides. Returns the floor, or null when the floor is absent.
TFloorDefinition* TFloorPlanDocument::GetEffectiveSettings(uint32_t FloorId, const TFloorPlan* Plan,
                                                           TFloorSettings& Settings) const
{
    Settings = Plan ? Plan->Settings() : DefaultFloorSettings();
    TFloorDefinition* floor = FindFloor(FloorId);
    if (floor && floor->OverrideSettings())
        Settings = floor->Settings();
    return floor;
}

// A missing floor yields the bare seed. The hash covers the floor id, the plan id, the plan
// revision when the plan exists, and the override flag. Settings are mixed in only when
// overriding, so editing the stored settings of a floor that does not override leaves the hash
// unchanged.
uint64_t TFloorPlanDocument::FloorSourceHash(uint32_t FloorId) const
{
    const TFloorDefinition* floor = FindFloor(FloorId);
    if (!floor)
        return kFloorPlanHashSeed;
    const TFloorPlan* plan = FindPlan(floor->PlanId());
    uint64_t h = HashMix64(kFloorPlanHashSeed, floor->Id());
    h = HashMix64(h, floor->PlanId());
    if (plan)
        h = HashMix64(h, static_cast<uint64_t>(plan->Revision()));
    h = HashMix64(h, floor->OverrideSettings() ? 1 : 0);
    if (floor->OverrideSettings()) {
        const TFloorSettings& s = floor->Settings();
        h = HashMixSingle(h, s.Height);
        h = HashMixSingle(h, s.WallThickness);
        h = HashMixSingle(h, s.SlabThickness);
        h = MixRoofType(h, s.RoofType);
        h = HashMixSingle(h, s.RoofRise);
        h = HashMixSingle(h, s.RoofInset);
    }
    return h;
}

// Floors are mixed in order, each with its full floor hash, so reordering, reassigning or editing
// any floor changes the building's hash.
uint64_t TFloorPlanDocument::BuildingSourceHash(const TBuildingDefinition* Building) const
{
    if (!Building)
        return kFloorPlanHashSeed;
    uint64_t h = HashMix64(kFloorPlanHashSeed, Building->Id());
    for (int i = 0; i < Building->FloorCount(); ++i) {
        const TFloorDefinition* floor = Building->GetFloor(i);
        h = HashMix64(h, floor->Id());
        h = HashMix64(h, floor->PlanId());
        h = HashMix64(h, FloorSourceHash(floor->Id()));
    }
    return h;
}

bool TFloorPlanDocument::SplitSharedPlans()
{
    // Which bindings were current before: only those are re-stamped, so output built
    // from an older source keeps showing as stale.
    // The floors of each plan, buildings in order and floors in order, in one pass (a
    // loaded file may hold any number of plans and floors). A split gives floors fresh
    // plan ids, which no plan present at the start has, so the lists stay right.
    std::unordered_map<uint32_t, std::vector<TFloorDefinition*>> usersOf;
    // The first pass only detects sharing. When no plan has two or more floors, nothing is touched
    // and false is returned.
    bool anyShared = false;
    for (const auto& building : FBuildings)
        for (int i = 0; i < building->FloorCount(); ++i) {
            auto& users = usersOf[building->GetFloor(i)->PlanId()];
            users.push_back(building->GetFloor(i));
            anyShared = anyShared || users.size() > 1;
        }
    if (!anyShared)
        return false;

    // Taken before any split and index-aligned with FBindings, which the split loop does not
    // change.
    std::vector<bool> wasCurrent;
    wasCurrent.reserve(FBindings.size());
    for (const auto& binding : FBindings)
        wasCurrent.push_back(!IsBindingStale(binding.get()));

    bool changed = false;
    // Counted before the loop because AddPlan appends, so the new copies are never visited. Every
    // sharing floor, the first included, gets its own copy, and the shared plan is left with no
    // floors. Example: plan "P" used by floors "A" and "B" yields plans "P - A" and "P - B".
    const int planCount = PlanCount();
    for (int p = 0; p < planCount; ++p) {
        TFloorPlan* shared = FPlans[p].get();
        const auto found = usersOf.find(shared->Id());
        if (found == usersOf.end() || found->second.size() < 2)
            continue;
        // Erasing the entry means a later plan carrying the same id finds no users and is not
        // split again.
        const std::vector<TFloorDefinition*> users = std::move(found->second);
        usersOf.erase(found);
        for (TFloorDefinition* floor : users) {
            const std::string name = shared->Name() + " - " + floor->Name();
            TFloorPlan* copy = AddPlan(name);
            const uint32_t newId = copy->Id();
            copy->Assign(shared);
            copy->SetId(newId);
            copy->SetName(name);
            floor->SetPlanId(newId);
        }
        changed = true;
    }
    if (!changed)
        return false;

    // Floor bindings follow their floor to its new plan, but are re-hashed only when they were
    // current, so stale ones stay stale. Building bindings keep their plan id. Plan-only bindings
    // are untouched and still name the original plan, which remains in the document.
    for (size_t i = 0; i < FBindings.size(); ++i) {
        TFloorPlanBuildBinding& b = *FBindings[i];
        if (b.FloorId != kNoId) {
            const TFloorDefinition* floor = FindFloor(b.FloorId);
            if (!floor)
                continue;
            b.PlanId = floor->PlanId();
            if (wasCurrent[i])
                b.SourceHash = FloorSourceHash(b.FloorId);
        } else if (b.BuildingId != kNoId) {
            const TBuildingDefinition* building = FindBuilding(b.BuildingId);
            if (building && wasCurrent[i])
                b.SourceHash = BuildingSourceHash(building);
        }
    }
    return true;
}
