#include "scene/uSceneObject.h"

#include "base/uErrors.h"
#include "base/uMesh.h"
#include "modifiers/uModifierModelingSurface.h"
#include "modifiers/uModifierStack.h"
#include "modifiers/uModifiers.h"
#include "terrain/uHeightmap.h"
#include "terrain/uTerrainMesh.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <random>
#include <utility>

namespace {

int32_t PrimitiveCounter = 0;
uint64_t LastMeshSerial = 0;

std::mt19937& DisplayColorGenerator()
{
    static std::mt19937 Generator;
    return Generator;
}

// Type ids of the modifiers that deform the composite of an owner's descendants.
constexpr const char* kCompositeTypeIds[] = {
    "array_2d", "array_circular", "stretch", "skew", "squeeze", "push", "bend", "wave", "ripple"};

bool IsCompositeTypeId(const std::string& TypeId)
{
    return std::any_of(std::begin(kCompositeTypeIds), std::end(kCompositeTypeIds),
                       [&](const char* Id) { return TypeId == Id; });
}

// An enabled modifier of the stack reads the object's own scale.
bool ReadsObjectScale(const TModifierStack* Stack)
{
    if (!Stack)
        return false;
    for (int32_t i = 0; i < Stack->Count(); ++i)
        if (Stack->GetItem(i)->GetEnabled() && Stack->GetItem(i)->ReadsObjectScale())
            return true;
    return false;
}

constexpr int kDefaultTerrainResolution = 128;

}  // namespace

std::string PrimitiveTypeName(TPrimitiveType Type)
{
    static const char* const Names[kPrimitiveTypeCount] = {
        "Cube", "Sphere", "Cylinder", "Cone", "Torus", "Plane", "Skybox", "Terrain", "Generated"};
    if (Type < 0 || Type >= kPrimitiveTypeCount)
        return {};
    return Names[Type];
}

int32_t NextPrimitiveNumber()
{
    return ++PrimitiveCounter;
}

TVec3 RandomDisplayColor()
{
    std::uniform_real_distribution<float> Unit(0.0f, 1.0f);
    TVec3 Result;
    Result.X = Unit(DisplayColorGenerator());
    Result.Y = Unit(DisplayColorGenerator());
    Result.Z = Unit(DisplayColorGenerator());
    return Result;
}

bool HasEnabledModifier(const TModifierStack& Stack)
{
    for (int32_t i = 0; i < Stack.Count(); ++i)
        if (Stack.GetItem(i)->GetEnabled())
            return true;
    return false;
}

bool HasCompositeModifier(const TModifierStack* Stack)
{
    if (!Stack)
        return false;
    for (int32_t i = 0; i < Stack->Count(); ++i) {
        const TModifier* Modifier = Stack->GetItem(i);
        if (Modifier->GetEnabled() && IsCompositeTypeId(Modifier->GetTypeId()))
            return true;
    }
    return false;
}

TSceneObject::TSceneObject(uint32_t Id)
    : TSceneNode(Id), Modifiers(std::make_unique<TModifierStack>())
{
    WireModifierStack();
}

TSceneObject::~TSceneObject()
{
    // The stack notifies its clear when it goes; by then this object is half destroyed,
    // so its handlers are detached first.
    Modifiers->SetOnStructureChanged(nullptr);
    Modifiers->SetOnModifierChanged(nullptr);
    EvaluatedMesh.reset();
    BaseMesh.reset();
    Heightmap.reset();
    Modifiers.reset();
}

int32_t TextureIdAfterDelete(int32_t Id, int32_t Deleted)
{
    if (Deleted <= 0 || Id < Deleted)
        return Id;
    return Id == Deleted ? 0 : Id - 1;
}

namespace {
bool RenumberFaceTextures(TMeshData* Mesh, int32_t Deleted)
{
    bool changed = false;
    if (Mesh)
        for (TMeshFace& f : Mesh->Faces) {
            const int32_t id = TextureIdAfterDelete(f.TexId, Deleted);
            changed |= id != f.TexId;
            f.TexId = id;
        }
    return changed;
}
}  // namespace

void TSceneObject::RenumberTextureIds(int32_t Deleted)
{
    TexId = TextureIdAfterDelete(TexId, Deleted);
    bool changed = RenumberFaceTextures(BaseMesh.get(), Deleted);
    if (changed) {
        ++InputRevision;
        Kept = {};
    }
    changed |= RenumberFaceTextures(EvaluatedMesh.get(), Deleted);
    if (Kept.Mesh && RenumberFaceTextures(Kept.Mesh.get(), Deleted))
        Kept = {};
    if (changed && MeshSerial != 0)
        MeshSerial = ++LastMeshSerial;
    for (int32_t i = 0; i < Modifiers->Count(); ++i)
        if (auto* cap = dynamic_cast<TCapHolesModifier*>(Modifiers->GetItem(i))) {
            const int32_t id = TextureIdAfterDelete(cap->GetTextureId(), Deleted);
            if (id != cap->GetTextureId())
                cap->SetTextureId(id);
        }
}

void TSceneObject::WireModifierStack()
{
    // The first step a change reaches: the steps before it built what they built before.
    Modifiers->SetOnStructureChanged([this](TModifierStack*, TModifierStackChangeKind, uint32_t,
                                            int32_t Index) { StackChanged(Index); });
    Modifiers->SetOnModifierChanged(
        [this](TModifierStack*, uint32_t Id) { StackChanged(Modifiers->IndexOfId(Id)); });
}

void TSceneObject::SetMeshDirty()
{
    MeshDirty = true;
    EvaluationFailed = EvaluationHeld;
}

void TSceneObject::MarkMeshDirty()
{
    // The base mesh may have changed: nothing built from it holds.
    ++InputRevision;
    Kept = {};
    StackChanged(-1);
}

void TSceneObject::StackChanged(int32_t FirstChanged)
{
    if (FirstChanged >= 0)
        KeepIndex = FirstChanged;
    EvaluationHeld = false;
    HeldForDescendant = false;
    SetMeshDirty();
    NotifyAncestorsOfChange();
}

void TSceneObject::HoldEvaluation(const std::string& Message, bool ForDescendant)
{
    EvaluationHeld = true;
    HeldForDescendant = ForDescendant;
    EvaluationFailed = true;
    MeshDirty = true;
    EvaluationMessage = Message;
    // Whatever was evaluated before no longer matches the stack it is held for.
    EvaluatedMesh.reset();
    EvalBuffers = {};
    Kept = {};
}

void TSceneObject::DoTransformChanged()
{
    // Every object above holds this transform in its composite. The own mesh depends on
    // the own scale only through a modifier that reads it.
    const TVec3 scale = GetScale();
    if ((scale.X != EvaluatedScale.X || scale.Y != EvaluatedScale.Y ||
         scale.Z != EvaluatedScale.Z) &&
        ReadsObjectScale(Modifiers.get()))
        SetMeshDirty();
    NotifyAncestors(anObjectMoved, [](TSceneNode& Node) {
        if (auto* Object = dynamic_cast<TSceneObject*>(&Node))
            Object->SetMeshDirty();
    });
}

void TSceneObject::DoDescendantChanged()
{
    // A descendant moved, was linked or unlinked, or its mesh changed: only a composite
    // owner's input depends on that. Held for a held descendant, it tries again.
    if (HeldForDescendant) {
        EvaluationHeld = false;
        HeldForDescendant = false;
    }
    if (HasCompositeModifier(Modifiers.get()))
        SetMeshDirty();
}

const TMeshData* TSceneObject::GetEvaluatedMesh()
{
    Evaluate();
    return EvaluatedMesh ? EvaluatedMesh.get() : BaseMesh.get();
}

void TSceneObject::Evaluate()
{
    EvaluateBounded(nullptr);
}

TBoundedEvaluation TSceneObject::EvaluateWithin(const TEvaluationBounds& Bounds)
{
    return EvaluateBounded(&Bounds);
}

TBoundedEvaluation TSceneObject::EvaluateBounded(const TEvaluationBounds* Bounds)
{
    if (!MeshDirty || EvaluationFailed)
        return {};
    // Opening a file: the room is for the scene's meshes, not for kept ones.
    if (Bounds)
        Kept = {};
    // Within bounds the caller has settled the descendants already (children first): a
    // walk of the whole subtree per owner would cost owners x depth on a deep chain.
    if (!Bounds && ChildCount() > 0 && HasCompositeModifier(Modifiers.get()))
        EvaluateCompositeOwnersBelow();
    const TBoundedEvaluation Outcome = RunStack(Bounds);
    // Ancestors that heard of this mesh's changes may have to hear of the next ones.
    ForgetAncestorNotices();
    return Outcome;
}

void TSceneObject::EvaluateCompositeOwnersBelow()
{
    // Gathering a composite asks every descendant for its evaluated mesh, and one that
    // owns a composite too would gather its own descendants inside that request: one
    // nested call per level of a deep tree. Settled deepest first, they answer from what
    // they hold. Inside the pass the owners below have already been settled.
    static bool Running = false;
    if (Running)
        return;
    Running = true;
    struct TReset {
        ~TReset() { Running = false; }
    } reset;
    for (TSceneNode* Node : SubtreePostOrder(this)) {
        auto* Object = dynamic_cast<TSceneObject*>(Node);
        if (Object != nullptr && Object != this && Object->ChildCount() > 0 &&
            HasCompositeModifier(Object->Modifiers.get()))
            Object->Evaluate();
    }
}

namespace {

std::string FirstEnabledName(const TModifierStack& Stack)
{
    for (int32_t i = 0; i < Stack.Count(); ++i)
        if (Stack.GetItem(i)->GetEnabled())
            return Stack.GetItem(i)->GetDisplayName();
    return {};
}

}  // namespace

void TSceneObject::FailEvaluation(const std::string& Message)
{
    EvaluationFailed = true;
    EvaluationMessage = Message;
}

TBoundedEvaluation TSceneObject::RunStack(const TEvaluationBounds* Bounds)
{
    const bool Composite = ChildCount() > 0 && HasCompositeModifier(Modifiers.get());
    if (!Composite && !HasEnabledModifier(*Modifiers)) {
        if (!BaseMesh) {
            // Nothing to evaluate until a mesh or a child arrives, which marks it dirty.
            EvaluationFailed = true;
            return {};
        }
        // Nothing to run: the base mesh is drawn as it is, with no copy of it kept.
        EvaluatedMesh.reset();
        EvalBuffers = {};
        MeshSerial = ++LastMeshSerial;
        MeshDirty = false;
        EvaluationMessage.clear();
        return {};
    }

    TWorkMeter* Meter = Bounds ? Bounds->Meter : nullptr;
    // Stopped by the bounds: failed like any other run, without the memory of the
    // meshes it got to, which nothing shows.
    const auto Stop = [&](const TBoundedEvaluation& Outcome, const std::string& Message) {
        FailEvaluation(Message);
        EvalBuffers = {};
        TBoundedEvaluation Stopped = Outcome;
        Stopped.Stopped = true;
        return Stopped;
    };
    const auto StopAt = [&](TStopReason Reason, const std::string& Step,
                            const std::string& Detail) {
        TBoundedEvaluation Outcome;
        Outcome.Reason = Reason;
        Outcome.Step = Step;
        return Stop(Outcome, Step + ": " + Detail);
    };
    if (Meter && Meter->Exhausted())
        return StopAt(TStopReason::WorkSpent, FirstEnabledName(*Modifiers),
                      "the work bound was reached before it");

    const TMeshData* Input = BaseMesh.get();
    std::unique_ptr<TMeshData> CompositeMesh;
    bool CompositeInput = false;
    if (Composite) {
        try {
            int64_t VertexCount = 0, FaceCount = 0;
            std::string Held;
            switch (GatherChildren(CompositeMesh, VertexCount, FaceCount, Bounds,
                                   LastCountChangingStep(*Modifiers) < 0, &Held)) {
            case TGathered::Built:
                Input = CompositeMesh.get();
                CompositeInput = true;
                break;
            case TGathered::PastRoom: {
                TBoundedEvaluation Outcome;
                Outcome.Reason = TStopReason::Room;
                Outcome.Step = FirstEnabledName(*Modifiers);
                Outcome.NeededVertices = VertexCount;
                Outcome.NeededFaces = FaceCount;
                Outcome.LeftVertices = Bounds->MaxVertices;
                Outcome.LeftFaces = Bounds->MaxFaces;
                return Stop(Outcome, Outcome.Step + ": the descendants' meshes pass the room left");
            }
            case TGathered::HeldBelow: {
                const std::string Message = "\"" + Held.substr(0, 80) +
                                            "\" below it is not evaluated; its modifiers wait "
                                            "for it";
                if (!Bounds) {
                    FailEvaluation(Message);
                    return {};
                }
                TBoundedEvaluation Outcome;
                Outcome.Reason = TStopReason::HeldBelow;
                Outcome.Step = FirstEnabledName(*Modifiers);
                Outcome.Below = Held;
                return Stop(Outcome, Message);
            }
            case TGathered::Nothing:
                break;
            }
        } catch (const EWorkLimitReached& e) {
            return StopAt(TStopReason::Work, FirstEnabledName(*Modifiers), e.what());
        } catch (const std::exception& e) {
            // Too large a composite: a failed evaluation like any other. Raising here
            // would reach the drawing and picking code on every repaint.
            FailEvaluation(e.what());
            return {};
        } catch (...) {
            FailEvaluation("Unknown error");
            return {};
        }
    }
    if (!Input) {
        // Nothing to evaluate until a mesh or a child arrives, which marks it dirty again.
        EvaluationFailed = true;
        return {};
    }
    // The editor's own limits hold every step; the bounds' room only the final mesh.
    TModifierEvalContext Context = EditingContext();
    Context.Meter = Meter;
    Context.RoomVertices = Bounds ? std::max<int64_t>(Bounds->MaxVertices, 0) : -1;
    Context.RoomFaces = Bounds ? std::max<int64_t>(Bounds->MaxFaces, 0) : -1;
    EvaluatedScale = Context.ObjectScale;
    Context.CompositeInput = CompositeInput;

    // The steps before the kept input's ran on what they run on now: the run starts
    // there. The input of the step last edited is kept on the way.
    const bool Keeping = !Bounds && MayKeepInput(Composite);
    if (!Keeping)
        Kept = {};
    TModifierEvalResume Resume;
    const bool Resumed = Kept.Mesh && KeptInputHolds(Context);
    if (!Resumed)
        Kept = {};  // built from what is no more
    if (Resumed) {
        Resume.Input = Kept.Mesh.get();
        Resume.From = Kept.Index;
        Resume.InputFlags = Kept.Flags;
    }
    const int32_t KeepAt = std::min(KeepIndex, Modifiers->Count());
    if (Keeping && KeepAt > (Resumed ? Kept.Index : 0))
        Resume.KeepInputOf = KeepAt;
    LastStart = Resumed ? Kept.Index : 0;

    TModifierEvaluationResult Result;
    const bool Succeeded =
        TModifierEvaluator().Evaluate(Input, *Modifiers, Context, Result, &EvalBuffers,
                                      Resumed || Resume.KeepInputOf >= 0 ? &Resume : nullptr);
    if (Resume.Kept)
        StoreKeptInput(std::move(Resume.Kept), KeepAt, Resume.KeptFlags, Context);
    if (Succeeded && Result.Mesh) {
        // The mesh replaced is the memory the next evaluation writes into, unless the run
        // handed back the input of its last step, which fits the next run better.
        if (!EvalBuffers.Mesh)
            EvalBuffers.Mesh = std::move(EvaluatedMesh);
        EvaluatedMesh = std::move(Result.Mesh);
        MeshSerial = ++LastMeshSerial;
        MeshDirty = false;
        EvaluationMessage.clear();
        return {};
    }
    // Past the room, or out of work: stopped by the bounds, not by anything the editor
    // would refuse.
    const auto NameOf = [&](int32_t Index) {
        return Index >= 0 && Index < Modifiers->Count()
                   ? Modifiers->GetItem(Index)->GetDisplayName()
                   : FirstEnabledName(*Modifiers);
    };
    if (Bounds && Result.OutOfWork) {
        TBoundedEvaluation Outcome;
        Outcome.Reason = TStopReason::Work;
        Outcome.Step = NameOf(Result.SpentIndex);
        return Stop(Outcome, Result.Message);
    }
    if (Bounds && Result.PastRoom) {
        TBoundedEvaluation Outcome;
        Outcome.Reason = TStopReason::Room;
        Outcome.Step = NameOf(Result.FailedIndex);
        Outcome.NeededVertices = Result.FailedVertices;
        Outcome.NeededFaces = Result.FailedFaces;
        Outcome.LeftVertices = Context.RoomVertices;
        Outcome.LeftFaces = Context.RoomFaces;
        return Stop(Outcome, Result.Message);
    }
    // Failed as the editor fails it, and said as the editor says it. The last good mesh
    // stays; the modifier page shows the message. Within bounds its memory is let go: a
    // file of many failing stacks would otherwise keep one each.
    if (Bounds)
        EvalBuffers = {};
    else
        EvalBuffers.Mesh = std::move(Result.Mesh);
    FailEvaluation(Result.Message);
    return {};
}

bool TSceneObject::StoreContext(const TModifierEvalContext& Ctx)
{
    // A NaN difference counts as equal.
    if (ContextSet && Ctx.Frame == EvalContext.Frame &&
        !(std::fabs(EvalContext.FPS - Ctx.FPS) > 1e-6) &&
        !(std::fabs(EvalContext.Time - Ctx.Time) > 1e-9))
        return false;
    EvalContext = Ctx;
    // The meter and the room belong to the run they were given for.
    EvalContext.Meter = nullptr;
    EvalContext.RoomVertices = EvalContext.RoomFaces = -1;
    ContextSet = true;
    // A new frame re-runs the same stack: a held one stays held.
    SetMeshDirty();
    return true;
}

void TSceneObject::SetEvaluationContext(const TModifierEvalContext& Ctx)
{
    // Every drawn frame passes here: a kept input nothing edits any more goes.
    ReleaseKeptInputWhenIdle();
    if (StoreContext(Ctx))
        NotifyAncestorsOfChange();
}

TBoundedEvaluation TSceneObject::EvaluateInContext(const TModifierEvalContext& Ctx,
                                                   const TEvaluationBounds* Bounds)
{
    StoreContext(Ctx);
    return EvaluateBounded(Bounds);
}

void TSceneObject::SetBaseMesh(std::unique_ptr<TMeshData> Mesh)
{
    // Deforming modifiers pass the source's edge list through, so the base mesh's list
    // must match its faces whoever built it.
    if (Mesh)
        Mesh->RebuildEdges();
    BaseMesh = std::move(Mesh);
    MarkMeshDirty();
}

void TSceneObject::RebuildPrimitiveMesh()
{
    if (BaseMesh)
        BaseMesh->Clear();
    else
        BaseMesh = std::make_unique<TMeshData>();
    switch (PrimType) {
    case ptCube:
        BaseMesh->BuildCube();
        break;
    case ptSphere:
        BaseMesh->BuildSphere(24, 16, 0.5f);
        break;
    case ptCylinder:
        BaseMesh->BuildCylinder(24, 0.5f, 1.0f);
        break;
    case ptCone:
        BaseMesh->BuildCone(24, 0.5f, 1.0f);
        break;
    case ptTorus:
        BaseMesh->BuildTorus(24, 16, 0.35f, 0.15f);
        break;
    case ptPlane:
        BaseMesh->BuildPlane(0.5f);
        break;
    case ptSkybox:
        BaseMesh->BuildSkybox();
        break;
    case ptTerrain:
        if (!Heightmap) {
            Heightmap = std::make_unique<THeightmap>(kDefaultTerrainResolution);
            Heightmap->Flatten();
        }
        // Written as "<= 0" on purpose: a NaN keeps its value.
        if (TerrainSize <= 0)
            TerrainSize = kDefaultTerrainSize;
        if (TerrainHeight <= 0)
            TerrainHeight = kDefaultTerrainHeight;
        BuildTerrainMesh(BaseMesh.get(), Heightmap.get(), TerrainSize, TerrainHeight);
        break;
    case ptGenerated:
        break;
    }
    ApplyColorToVertices(Color);
    MarkMeshDirty();
}

namespace {

// The grid of resolution n has n x n vertices, one per sample in row order, so the colour
// of vertex i belongs to the same sample before and after a rebuild.
bool KeepsTerrainColours(const TMeshData* Mesh, int Resolution)
{
    return Mesh && static_cast<int64_t>(Mesh->Vertices.size()) ==
                       static_cast<int64_t>(Resolution) * Resolution;
}

}  // namespace

void TSceneObject::RebuildTerrainMesh()
{
    if (PrimType != ptTerrain || !Heightmap)
        return;
    std::vector<TVec3> colours;
    if (KeepsTerrainColours(BaseMesh.get(), Heightmap->GetResolution())) {
        colours.reserve(BaseMesh->Vertices.size());
        for (const TMeshVertex& Vertex : BaseMesh->Vertices)
            colours.push_back(Vertex.Color);
    }
    if (BaseMesh)
        BaseMesh->Clear();
    else
        BaseMesh = std::make_unique<TMeshData>();
    BuildTerrainMesh(BaseMesh.get(), Heightmap.get(), TerrainSize, TerrainHeight);
    if (colours.size() == BaseMesh->Vertices.size()) {
        for (size_t i = 0; i < colours.size(); ++i)
            BaseMesh->Vertices[i].Color = colours[i];
    } else {
        ApplyColorToVertices(Color);
    }
    MarkMeshDirty();
}

bool TSceneObject::TerrainRebuildLosesColours(int Resolution) const
{
    if (PrimType != ptTerrain || !BaseMesh || KeepsTerrainColours(BaseMesh.get(), Resolution))
        return false;
    return std::any_of(BaseMesh->Vertices.begin(), BaseMesh->Vertices.end(),
                       [&](const TMeshVertex& v) { return !(v.Color == Color); });
}

void TSceneObject::ApplyColorToVertices(const TVec3& VertexColor)
{
    if (!BaseMesh)
        return;
    for (TMeshVertex& Vertex : BaseMesh->Vertices)
        Vertex.Color = VertexColor;
}

void TSceneObject::SetHeightmap(std::unique_ptr<THeightmap> Map)
{
    Heightmap = std::move(Map);
}

int32_t TSceneObject::AddModifier(std::unique_ptr<TModifier> Modifier)
{
    return Modifiers->Add(std::move(Modifier));
}

void TSceneObject::RemoveModifier(const TModifier* Modifier)
{
    for (int32_t i = 0; Modifier && i < Modifiers->Count(); ++i)
        if (Modifiers->GetItem(i) == Modifier) {
            Modifiers->Delete(i);
            return;
        }
}

TModifier* TSceneObject::DuplicateModifier(uint32_t ModifierId)
{
    const TModifier* Source = Modifiers->FindById(ModifierId);
    if (!Source)
        return nullptr;
    const int32_t Index = Modifiers->Add(Source->Clone());
    return Index < 0 ? nullptr : Modifiers->GetItem(Index);
}

void TSceneObject::MoveModifier(int32_t FromIndex, int32_t ToIndex)
{
    Modifiers->Move(FromIndex, ToIndex);
    // The steps above both places are the same steps as before.
    StackChanged(std::max(std::min(FromIndex, ToIndex), 0));
}

void TSceneObject::ClearModifiers()
{
    Modifiers->Clear();
}

float TSceneObject::GetBoundingRadius() const
{
    switch (PrimType) {
    case ptCube:
        return 0.87f;
    case ptSphere:
    case ptTorus:
        return 0.52f;
    case ptCylinder:
    case ptCone:
        return 0.72f;
    case ptPlane:
        return 0.3f;
    case ptSkybox:
        return 210.0f;
    case ptTerrain:
        return TerrainSize * 0.5f;
    case ptGenerated:
        break;
    }
    return 1.0f;
}

float TSceneObject::MaxScale() const
{
    const TVec3& S = GetScale();
    return std::max({S.X, S.Y, S.Z});
}

std::unique_ptr<TSceneObject> TSceneObject::Duplicate() const
{
    auto Copy = std::make_unique<TSceneObject>();
    Copy->PrimType = PrimType;
    Copy->Name = Name + " copy";
    const TVec3& P = GetPosition();
    Copy->SetTransform(Vec3(P.X + 0.5f, P.Y, P.Z), GetRotation(), GetScale());
    Copy->Color = Color;
    Copy->TexId = TexId;
    Copy->Blend = Blend;
    Copy->TerrainSize = TerrainSize;
    Copy->TerrainHeight = TerrainHeight;
    if (PrimType == ptTerrain && Heightmap)
        Copy->Heightmap = Heightmap->Clone();
    Copy->Selected = false;
    Copy->SetVisible(true);
    Copy->SetLocked(false);
    Copy->DisplayColor = RandomDisplayColor();
    for (int32_t i = 0; i < Modifiers->Count(); ++i)
        Copy->Modifiers->Add(Modifiers->GetItem(i)->Clone());
    if (BaseMesh)
        Copy->BaseMesh = BaseMesh->Clone();
    Copy->MeshDirty = true;
    return Copy;
}

bool TSceneObject::BuildChildrenMesh(std::unique_ptr<TMeshData>& Mesh, int64_t& VertexCount,
                                     int64_t& FaceCount)
{
    return GatherChildren(Mesh, VertexCount, FaceCount, nullptr) == TGathered::Built;
}

TSceneObject::TGathered TSceneObject::GatherChildren(std::unique_ptr<TMeshData>& Mesh,
                                                     int64_t& VertexCount, int64_t& FaceCount,
                                                     const TEvaluationBounds* Bounds,
                                                     bool RoomHoldsInput, std::string* HeldName)
{
    Mesh.reset();
    VertexCount = 0;
    FaceCount = 0;
    if (ChildCount() == 0)
        return TGathered::Nothing;
    TWorkMeter* Meter = Bounds ? Bounds->Meter : nullptr;

    // First what the descendants show is summed, so that a composite too large is
    // refused before any of it is copied.
    int64_t V = 0, F = 0;
    {
        TWorkTally Visits(Meter);
        std::vector<TSceneNode*> Pending(GetChildren().rbegin(), GetChildren().rend());
        while (!Pending.empty()) {
            TSceneNode* Node = Pending.back();
            Pending.pop_back();
            Visits.Add(kCompositeVisitUnits);
            auto* Object = dynamic_cast<TSceneObject*>(Node);
            if (Object && Object->IsEvaluationHeld()) {
                if (HeldName)
                    *HeldName = Object->Name;
                return TGathered::HeldBelow;
            }
            if (Object)
                if (const TMeshData* Part = Object->GetEvaluatedMesh()) {
                    V += static_cast<int64_t>(Part->Vertices.size());
                    F += static_cast<int64_t>(Part->Faces.size());
                    if (V > kCompositeLimit || F > kCompositeLimit)
                        throw EGeneralError("GatherDescendantMesh: composite exceeds size limits");
                }
            const auto& Below = Node->GetChildren();
            Pending.insert(Pending.end(), Below.rbegin(), Below.rend());
        }
        Visits.Flush();
    }
    if (V == 0 && F == 0)
        return TGathered::Nothing;
    if (Bounds && RoomHoldsInput && (V > Bounds->MaxVertices || F > Bounds->MaxFaces)) {
        VertexCount = V;
        FaceCount = F;
        return TGathered::PastRoom;
    }

    auto Gathered = std::make_unique<TMeshData>();
    Gathered->Vertices.reserve(static_cast<size_t>(V));
    Gathered->Faces.reserve(static_cast<size_t>(F));
    // Pre-order over the descendants, each with the product of the local matrices from
    // this object (excluded) down to its parent.
    struct TPending {
        TSceneNode* Node;
        TMatrix4 ParentMatrix;
    };
    std::vector<TPending> Pending;
    const auto& Children = GetChildren();
    for (auto It = Children.rbegin(); It != Children.rend(); ++It)
        Pending.push_back({*It, MatIdentity()});
    while (!Pending.empty()) {
        const TPending Entry = Pending.back();
        Pending.pop_back();
        TMatrix4 M;
        MatMultiply(Entry.ParentMatrix, Entry.Node->GetLocalMatrix(), M);
        if (auto* Object = dynamic_cast<TSceneObject*>(Entry.Node)) {
            // A composite owner below contributes its evaluated mesh (its own composite)
            // and its descendants are gathered again below it.
            if (const TMeshData* Part = Object->GetEvaluatedMesh()) {
                ChargeWork(Meter, MeshWorkUnits(*Part));
                AppendMeshTransformed(Part, Gathered.get(), M);
            }
        }
        const auto& Below = Entry.Node->GetChildren();
        for (auto It = Below.rbegin(); It != Below.rend(); ++It)
            Pending.push_back({*It, M});
    }
    ChargeWork(Meter, MeshWorkUnits(V, F));  // the edge list
    Gathered->RebuildEdges();
    Mesh = std::move(Gathered);
    VertexCount = V;
    FaceCount = F;
    return TGathered::Built;
}

// ---- the kept input ----

TModifierEvalContext TSceneObject::EditingContext() const
{
    TModifierEvalContext Context;
    if (ContextSet)
        Context = EvalContext;
    Context.MaxVertices =
        ContextSet ? EffectiveEvalLimit(EvalContext.MaxVertices) : kDefaultEvalLimit;
    Context.MaxFaces = ContextSet ? EffectiveEvalLimit(EvalContext.MaxFaces) : kDefaultEvalLimit;
    Context.Meter = nullptr;
    Context.RoomVertices = Context.RoomFaces = -1;
    Context.ObjectScale = GetScale();
    Context.Matrix = MatIdentity();
    Context.CompositeInput = false;
    Context.Owner = const_cast<TSceneObject*>(this);
    return Context;
}

bool TSceneObject::MayKeepInput(bool Composite) const
{
    // A composite's input changes with every descendant: nothing of it is worth keeping.
    return !Composite && (Selected || SettingsWindows > 0);
}

std::vector<TSceneObject::TStepKey> TSceneObject::StepKeys(int32_t Index) const
{
    std::vector<TStepKey> Keys;
    Keys.reserve(static_cast<size_t>(std::max(Index, 0)));
    for (int32_t i = 0; i < Index && i < Modifiers->Count(); ++i) {
        const TModifier* m = Modifiers->GetItem(i);
        Keys.push_back({m, m->GetId(), m->GetEnabled(), m->GetEnabled() ? m->GetRevision() : 0});
    }
    return Keys;
}

bool TSceneObject::KeptInputHolds(const TModifierEvalContext& Context) const
{
    if (!Kept.Mesh || Kept.Index > Modifiers->Count() || Kept.InputRevision != InputRevision ||
        Kept.MaxVertices != Context.MaxVertices || Kept.MaxFaces != Context.MaxFaces)
        return false;
    const std::vector<TStepKey> Now = StepKeys(Kept.Index);
    if (Now.size() != Kept.Steps.size())
        return false;
    const bool SameScale = Kept.Scale.X == Context.ObjectScale.X &&
                           Kept.Scale.Y == Context.ObjectScale.Y &&
                           Kept.Scale.Z == Context.ObjectScale.Z;
    const bool SameTime = Kept.Time == Context.Time;
    for (size_t i = 0; i < Now.size(); ++i) {
        const TStepKey &a = Now[i], &b = Kept.Steps[i];
        if (a.Modifier != b.Modifier || a.Id != b.Id || a.Enabled != b.Enabled ||
            a.Revision != b.Revision)
            return false;
        if (a.Enabled && ((!SameTime && a.Modifier->ReadsTime()) ||
                          (!SameScale && a.Modifier->ReadsObjectScale())))
            return false;
    }
    return true;
}

void TSceneObject::StoreKeptInput(std::unique_ptr<TMeshData> Mesh, int32_t Index, int32_t Flags,
                                  const TModifierEvalContext& Context)
{
    Kept.Mesh = std::move(Mesh);
    Kept.Index = Index;
    Kept.Flags = Flags;
    Kept.Steps = StepKeys(Index);
    Kept.InputRevision = InputRevision;
    Kept.Scale = Context.ObjectScale;
    Kept.Time = Context.Time;
    Kept.MaxVertices = Context.MaxVertices;
    Kept.MaxFaces = Context.MaxFaces;
}

void TSceneObject::SettingsWindowChanged(uint32_t ModifierId, bool Open)
{
    SettingsWindows = std::max(SettingsWindows + (Open ? 1 : -1), 0);
    const int32_t Index = Modifiers->IndexOfId(ModifierId);
    if (Open && Index >= 0)
        KeepIndex = Index;
    ReleaseKeptInputWhenIdle();
}

void TSceneObject::ReleaseKeptInputWhenIdle()
{
    if (Kept.Mesh && !Selected && SettingsWindows == 0)
        Kept = {};
}

void TSceneObject::PrepareKeptInput(uint32_t ModifierId)
{
    const int32_t Index = Modifiers->IndexOfId(ModifierId);
    if (Index < 0)
        return;
    KeepIndex = Index;
    // A stale mesh keeps it as it is evaluated next.
    if (MeshDirty || EvaluationFailed || EvaluationHeld || !BaseMesh)
        return;
    const bool Composite = ChildCount() > 0 && HasCompositeModifier(Modifiers.get());
    if (!MayKeepInput(Composite))
        return;
    const TModifierEvalContext Context = EditingContext();
    if (Kept.Mesh && Kept.Index == Index && KeptInputHolds(Context))
        return;
    // Nothing runs before the step: its input is the base mesh itself.
    bool StepsBefore = false;
    for (int32_t i = 0; i < Index; ++i)
        StepsBefore = StepsBefore || Modifiers->GetItem(i)->GetEnabled();
    if (!StepsBefore) {
        Kept = {};
        return;
    }
    TModifierEvalResume Resume;
    if (Kept.Mesh && Kept.Index < Index && KeptInputHolds(Context)) {
        Resume.Input = Kept.Mesh.get();
        Resume.From = Kept.Index;
        Resume.InputFlags = Kept.Flags;
    }
    Resume.StopBefore = Index;
    TModifierEvaluationResult Result;
    if (TModifierEvaluator().Evaluate(BaseMesh.get(), *Modifiers, Context, Result, nullptr,
                                      &Resume) &&
        Result.Mesh)
        StoreKeptInput(std::move(Result.Mesh), Index, Result.Flags, Context);
}
