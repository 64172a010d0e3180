/*
 * Four mesh modifiers. Spherify pulls vertices toward a sphere around the bounds' centre. Optimize
 * drops malformed, duplicate or tiny faces and, if asked, the vertices they leave unused.
 * Tessellate splits quads into two triangles, and smooth relaxes positions. For each type, Apply
 * builds Dest from Source alone; ApplyWithInfo takes the evaluation context, charges the work
 * meter where its own cost exceeds what its output is charged, does the same work and returns
 * apply flags; EstimateOutputSize gives the counts checked before a step runs. Setters clamp and
 * notify only on a real change, one static parameter table per type drives saving and loading, and
 * duplicate faces are found through an open-addressed set keyed by each face's sorted corners.
 */
#include "modifiers/uModifierMeshQuality.h"

#include "base/uHashSeed.h"
#include "modifiers/uModifierDeformCommon.h"
#include "modifiers/uModifierEvaluator.h"
#include "modifiers/uModifierModelingSurface.h"
#include "modifiers/uModifierParams.h"
#include "modifiers/uModifierTopologyUtils.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// True when Index addresses one of Count elements; the sign test comes first, so a negative index
// is rejected before the unsigned cast.
bool ValidIndex(int32_t Index, size_t Count)
{
    return Index >= 0 && static_cast<size_t>(Index) < Count;
}

// A face's corner count and its sorted corner indices, the value FaceIndexKey spells out.
using TFaceKey = std::array<int32_t, 5>;

TFaceKey FaceKeyOf(const TMeshFace& Face)
{
    const int32_t count = FaceCornerLimit(Face);
    TFaceKey key{count, -1, -1, -1, -1};
    for (int32_t k = 0; k < count; ++k) {  // insertion sort of at most four corners
        int32_t j = k;
        for (; j > 0 && key[j] > Face.Indices[k]; --j)
            key[j + 1] = key[j];
        key[j + 1] = Face.Indices[k];
    }
    return key;
}

// All five slots, the -1 fillers and the count included, are folded in by xor and multiply from a
// start that includes ProcessHashSeed(), and MixHashBits then spreads the bits.
struct TFaceKeyHash {
    size_t operator()(const TFaceKey& Key) const
    {
        uint64_t h = 0x9E3779B97F4A7C15ull ^ ProcessHashSeed();
        for (int32_t v : Key)
            h = (h ^ static_cast<uint32_t>(v)) * 0x100000001B3ull;
        return static_cast<size_t>(MixHashBits(h));
    }
};

// The faces met so far, by key: an open-addressed table sized once for all faces, so that a
// pass over a million faces allocates nothing per face. A slot holds eight bytes (part of
// the key's hash and the face's index), so that the table a step writes afresh stays
// small; a face's key is only spelled out again where the hashes agree.
class TFaceKeySet {
public:
    // The slot count is the smallest power of two that is at least 16 and at least twice Expected.
    // This lets the mask in Insert work and keeps the table at most half full while no more than
    // Expected faces go in. 1000 expected faces give 2048 slots; 0 gives 16. A slot whose Face is
    // -1 is empty.
    TFaceKeySet(const std::vector<TMeshFace>& Faces, size_t Expected) : Faces(Faces)
    {
        size_t size = 16;
        while (size < 2 * Expected)
            size *= 2;
        Slots.assign(size, TSlot{0, -1});
    }

    // True when the key of Faces[Face] was not held yet (it is then).
    bool Insert(int32_t Face)
    {
        const TFaceKey key = FaceKeyOf(Faces[static_cast<size_t>(Face)]);
        const uint64_t hash = TFaceKeyHash()(key);
        // The upper half of the hash is kept as a tag and the lower bits pick the first slot, so
        // most non-matching slots are passed over without rebuilding the stored face's key.
        const auto tag = static_cast<uint32_t>(hash >> 32);
        const size_t mask = Slots.size() - 1;
        // Linear probing: the loop ends at an empty slot or an equal key, and an empty slot exists
        // as long as the inserts stay within Expected.
        for (size_t slot = hash & mask;; slot = (slot + 1) & mask) {
            TSlot& s = Slots[slot];
            if (s.Face < 0) {
                s = {tag, Face};
                return true;
            }
            // Different keys can share a tag, so the stored face's key is rebuilt and compared in
            // full before the face counts as a duplicate.
            if (s.Tag == tag && FaceKeyOf(Faces[static_cast<size_t>(s.Face)]) == key)
                return false;
        }
    }

private:
    struct TSlot {
        uint32_t Tag;
        int32_t Face;
    };
    // Held by reference: the face vector must outlive the set and keep its elements, since slots
    // name faces only by index.
    const std::vector<TMeshFace>& Faces;
    std::vector<TSlot> Slots;
};

// Non-finite values become 1e-6, negatives become their magnitude, and the result is capped at
// 1000000; -0.5 gives 0.5.
float ClampedMinimumArea(float Value)
{
    return std::clamp(std::fabs(FiniteOrDefault(1e-6f, Value)), 0.0f, 1000000.0f);
}

// One triangle of a quad from its corners A, B and C.
void AddQuadTriangle(TMeshData& Dest, const TMeshFace& Face, int A, int B, int C)
{
    // The triangle keeps the quad's UVs at the chosen corners, and the quad's texture id.
    AddTriangleFace(Dest, Face.Indices[A], Face.Indices[B], Face.Indices[C], Face.UVs[A],
                    Face.UVs[B], Face.UVs[C], Face.TexId);
}

}  // namespace

// ---- spherify ----

void TSpherifyModifier::Apply(const TMeshData& Source, TMeshData& Dest)
{
    // Dest starts as a full copy, so the empty and zero-Amount cases hand back the source
    // unchanged.
    CopyMeshData(Source, Dest);
    if (Dest.Vertices.empty() || Amount == 0)
        return;
    TVec3 low, high, centre;
    MeshBounds(Source, low, high, centre);
    // The sphere's radius is the distance from the bounds' centre to the farthest source vertex.
    float radius = 0;
    for (const TMeshVertex& v : Source.Vertices)
        radius = std::max(radius, Vec3Length(Vec3Sub(v.Position, centre)));
    // The test is negated so that a NaN radius also returns with the plain copy.
    if (!(radius >= 1e-6f))
        return;
    radius *= RadiusScale;
    for (TMeshVertex& v : Dest.Vertices) {
        const TVec3 d = Vec3Sub(v.Position, centre);
        const float length = Vec3Length(d);
        if (length <= 1e-6f)
            continue;
        // Each vertex moves Amount of the way toward the point at the sphere's radius, along its
        // direction from the centre. Take the centre at the origin, a farthest distance of 2,
        // RadiusScale 1 and Amount 0.5: a vertex at (1, 0, 0) aims at (2, 0, 0) and ends at (1.5,
        // 0, 0). A vertex within 1e-6 of the centre has no direction and stays.
        const TVec3 target = Vec3Add(centre, Vec3Scale(d, radius / length));
        v.Position = Vec3Add(v.Position, Vec3Scale(Vec3Sub(target, v.Position), Amount));
    }
    // Positions have moved, so the normals are rebuilt from the faces.
    RecomputeVertexNormals(Dest);
}

std::unique_ptr<TModifier> TSpherifyModifier::Clone() const
{
    auto copy = std::make_unique<TSpherifyModifier>(*this);
    FinishClone(*copy);
    return copy;
}

void TSpherifyModifier::SaveParams(std::vector<std::string>& Lines) const
{
    SaveParamsFromTable(*GetParamTable(), *this, Lines);
}

void TSpherifyModifier::LoadParams(const std::vector<std::string>& Lines, int32_t& Index)
{
    LoadParamsFromTable(*GetParamTable(), *this, Lines, Index);
}

bool TSpherifyModifier::EstimateOutputSize(const TMeshData& Mesh, int64_t& Vertices, int64_t& Faces,
                                           int64_t& Edges) const
{
    return EstimateSameTopology(Mesh, Vertices, Faces, Edges);
}

TModifierApplyInfo TSpherifyModifier::ApplyWithInfo(const TModifierEvalContext&,
                                                    const TMeshData& Source, TMeshData& Dest)
{
    Apply(Source, Dest);
    // The value becomes this step's apply flags, which the evaluation result ORs over the steps
    // that succeed.
    return SetApplyInfo(37);
}

void TSpherifyModifier::SetAmount(float Value)
{
    // A non-finite value becomes 1 and the result is clamped to 0..1. A change of 1e-6 or less
    // leaves the field alone and sends no notification.
    ChangeFloat(*this, Amount, std::clamp(FiniteOrDefault(1, Value), 0.0f, 1.0f), 1e-6f);
}

void TSpherifyModifier::SetRadiusScale(float Value)
{
    // The magnitude is used, non-finite values become 1, and the range is 1e-6..100.
    ChangeFloat(*this, RadiusScale, std::clamp(std::fabs(FiniteOrDefault(1, Value)), 1e-6f, 100.0f),
                1e-6f);
}

// ---- optimize ----

float PolygonFaceArea(const TMeshData& Mesh, const TMeshFace& Face)
{
    // Fan-triangulates from corner 0 and sums the triangles' areas, so a unit square gives 0.5 +
    // 0.5 = 1. Fewer than three corners, or any corner out of range, gives 0.
    const int32_t count = FaceCornerLimit(Face);
    if (count < 3)
        return 0;
    for (int32_t k = 0; k < count; ++k)
        if (!ValidIndex(Face.Indices[k], Mesh.Vertices.size()))
            return 0;
    const TVec3& p0 = Mesh.Vertices[Face.Indices[0]].Position;
    float area = 0;
    for (int32_t k = 1; k + 1 < count; ++k)
        area +=
            0.5f * Vec3Length(Vec3Cross(Vec3Sub(Mesh.Vertices[Face.Indices[k]].Position, p0),
                                        Vec3Sub(Mesh.Vertices[Face.Indices[k + 1]].Position, p0)));
    return area;
}

// The text form of FaceKeyOf: the count, then each sorted corner, colon-separated. Corners 7, 2, 5
// give "3:2:5:7".
std::string FaceIndexKey(const TMeshFace& Face)
{
    const TFaceKey key = FaceKeyOf(Face);
    std::string text = std::to_string(key[0]);
    for (int32_t k = 1; k <= key[0]; ++k)
        text += ":" + std::to_string(key[k]);
    return text;
}

void TOptimizeModifier::Apply(const TMeshData& Source, TMeshData& Dest)
{
    // Each face meets four tests in order: corner count 3 or 4, every corner in range, not a
    // duplicate, and area above MinimumArea. Only a face that passes all four marks its corners as
    // used.
    Dest.Clear();
    const size_t count = Source.Vertices.size();
    std::vector<bool> used(count, false);
    // Sized for every face only when duplicates are removed; otherwise it keeps 16 empty slots and
    // Insert is never called.
    TFaceKeySet seen(Source.Faces, RemoveDuplicateFaces ? Source.Faces.size() : 0);
    std::vector<TMeshFace> faces;
    faces.reserve(Source.Faces.size());
    for (size_t fi = 0; fi < Source.Faces.size(); ++fi) {
        const TMeshFace& f = Source.Faces[fi];
        if (f.Count < 3 || f.Count > 4)
            continue;
        if (!std::all_of(f.Indices.begin(), f.Indices.begin() + f.Count,
                         [count](int32_t i) { return ValidIndex(i, count); }))
            continue;
        // The key is taken before the area test: a later copy of a face dropped as too
        // small goes as a duplicate.
        if (RemoveDuplicateFaces && !seen.Insert(static_cast<int32_t>(fi)))
            continue;
        // A face whose area equals MinimumArea is dropped too. A MinimumArea of 0 keeps every
        // area, degenerate faces included.
        if (MinimumArea > 0 && PolygonFaceArea(Source, f) <= MinimumArea)
            continue;
        for (int32_t k = 0; k < f.Count; ++k)
            used[f.Indices[k]] = true;
        faces.push_back(f);
    }
    // Kept vertices are renumbered in their old order. Of vertices 0..4 with 1, 3 and 4 used, 1
    // becomes 0, 3 becomes 1 and 4 becomes 2. Every kept face's corners are then rewritten through
    // that map.
    if (RemoveUnusedVertices) {
        Dest.Vertices.reserve(static_cast<size_t>(std::count(used.begin(), used.end(), true)));
        std::vector<int32_t> remap(count, -1);
        for (size_t i = 0; i < count; ++i)
            if (used[i]) {
                remap[i] = static_cast<int32_t>(Dest.Vertices.size());
                Dest.Vertices.push_back(Source.Vertices[i]);
            }
        for (TMeshFace& f : faces)
            for (int32_t k = 0; k < f.Count; ++k)
                f.Indices[k] = remap[f.Indices[k]];
    } else {
        // Every vertex stays, used or not, so the kept faces need no renumbering.
        Dest.Vertices = Source.Vertices;
    }
    Dest.Faces = std::move(faces);
    // Normals and edges come from the kept faces only.
    RecomputeVertexNormals(Dest);
    Dest.RebuildEdges();
}

std::unique_ptr<TModifier> TOptimizeModifier::Clone() const
{
    auto copy = std::make_unique<TOptimizeModifier>(*this);
    FinishClone(*copy);
    return copy;
}

void TOptimizeModifier::SaveParams(std::vector<std::string>& Lines) const
{
    SaveParamsFromTable(*GetParamTable(), *this, Lines);
}

void TOptimizeModifier::LoadParams(const std::vector<std::string>& Lines, int32_t& Index)
{
    LoadParamsFromTable(*GetParamTable(), *this, Lines, Index);
}

bool TOptimizeModifier::EstimateOutputSize(const TMeshData& Mesh, int64_t& Vertices, int64_t& Faces,
                                           int64_t& Edges) const
{
    // Only drops: the source's counts are reached when nothing goes.
    Vertices = static_cast<int64_t>(Mesh.Vertices.size());
    Faces = static_cast<int64_t>(Mesh.Faces.size());
    Edges = -1;
    return true;
}

TModifierApplyInfo TOptimizeModifier::ApplyWithInfo(const TModifierEvalContext& Context,
                                                    const TMeshData& Source, TMeshData& Dest)
{
    // Every face is keyed, looked up in a table written afresh and measured, whatever is
    // kept: a step that drops most of its input costs more than the output it is charged.
    constexpr int64_t kFaceUnits = 40;
    // Each face costs 40 units here whether or not it survives, so a million input faces charge
    // 40,000,000 before Apply starts.
    ChargeWork(Context.Meter, WorkProduct(kFaceUnits, static_cast<int64_t>(Source.Faces.size())));
    Apply(Source, Dest);
    return SetApplyInfo(38);
}

void TOptimizeModifier::SetMinimumArea(float Value)
{
    ChangeFloat(*this, MinimumArea, ClampedMinimumArea(Value), 1e-6f);
}

void TOptimizeModifier::SetRemoveDuplicateFaces(bool Value)
{
    ChangeBool(*this, RemoveDuplicateFaces, Value);
}

void TOptimizeModifier::SetRemoveUnusedVertices(bool Value)
{
    ChangeBool(*this, RemoveUnusedVertices, Value);
}

// ---- tessellate ----

void TTessellateModifier::Apply(const TMeshData& Source, TMeshData& Dest)
{
    // Vertices pass through untouched, normals included; each face is either copied or replaced by
    // two triangles.
    Dest.Clear();
    Dest.Vertices = Source.Vertices;
    Dest.Faces.reserve(Source.Faces.size() * (TriangulateQuads ? 2 : 1));
    for (const TMeshFace& f : Source.Faces) {
        // Triangles, malformed faces, and quads when TriangulateQuads is off are all copied
        // unchanged.
        if (!TriangulateQuads || f.Count != 4) {
            Dest.Faces.push_back(f);
        } else if (AlternateDiagonal) {
            AddQuadTriangle(Dest, f, 0, 1, 3);
            AddQuadTriangle(Dest, f, 1, 2, 3);
        } else {
            AddQuadTriangle(Dest, f, 0, 1, 2);
            AddQuadTriangle(Dest, f, 0, 2, 3);
        }
    }
    Dest.RebuildEdges();
}

std::unique_ptr<TModifier> TTessellateModifier::Clone() const
{
    auto copy = std::make_unique<TTessellateModifier>(*this);
    FinishClone(*copy);
    return copy;
}

void TTessellateModifier::SaveParams(std::vector<std::string>& Lines) const
{
    SaveParamsFromTable(*GetParamTable(), *this, Lines);
}

void TTessellateModifier::LoadParams(const std::vector<std::string>& Lines, int32_t& Index)
{
    LoadParamsFromTable(*GetParamTable(), *this, Lines, Index);
}

bool TTessellateModifier::EstimateOutputSize(const TMeshData& Mesh, int64_t& Vertices,
                                             int64_t& Faces, int64_t& Edges) const
{
    // Each quad that is split adds one face. With 10 faces of which 4 are quads, the estimate is
    // 14 faces when TriangulateQuads is on and 10 when it is off. The vertex count never changes.
    const int64_t quads = TriangulateQuads
                              ? std::count_if(Mesh.Faces.begin(), Mesh.Faces.end(),
                                              [](const TMeshFace& f) { return f.Count == 4; })
                              : 0;
    Vertices = ClampCountToInt(static_cast<int64_t>(Mesh.Vertices.size()));
    Faces = ClampCountToInt(static_cast<int64_t>(Mesh.Faces.size()) + quads);
    Edges = -1;
    return true;
}

TModifierApplyInfo TTessellateModifier::ApplyWithInfo(const TModifierEvalContext&,
                                                      const TMeshData& Source, TMeshData& Dest)
{
    Apply(Source, Dest);
    return SetApplyInfo(34);
}

void TTessellateModifier::SetTriangulateQuads(bool Value)
{
    ChangeBool(*this, TriangulateQuads, Value);
}

void TTessellateModifier::SetAlternateDiagonal(bool Value)
{
    ChangeBool(*this, AlternateDiagonal, Value);
}

// ---- smooth ----

void TSmoothModifier::Apply(const TMeshData& Source, TMeshData& Dest)
{
    CopyMeshData(Source, Dest);
    RelaxMeshPositions(Dest, Amount, Iterations, PreserveBoundary);
}

std::unique_ptr<TModifier> TSmoothModifier::Clone() const
{
    auto copy = std::make_unique<TSmoothModifier>(*this);
    FinishClone(*copy);
    return copy;
}

void TSmoothModifier::SaveParams(std::vector<std::string>& Lines) const
{
    SaveParamsFromTable(*GetParamTable(), *this, Lines);
}

void TSmoothModifier::LoadParams(const std::vector<std::string>& Lines, int32_t& Index)
{
    LoadParamsFromTable(*GetParamTable(), *this, Lines, Index);
}

bool TSmoothModifier::EstimateOutputSize(const TMeshData& Mesh, int64_t& Vertices, int64_t& Faces,
                                         int64_t& Edges) const
{
    return EstimateSameTopology(Mesh, Vertices, Faces, Edges);
}

// Does the same work as Apply, but passes the meter to the relaxation so that its iterations are
// charged as they run.
TModifierApplyInfo TSmoothModifier::ApplyWithInfo(const TModifierEvalContext& Context,
                                                  const TMeshData& Source, TMeshData& Dest)
{
    CopyMeshData(Source, Dest);
    RelaxMeshPositions(Dest, Amount, Iterations, PreserveBoundary, Context.Meter);
    return SetApplyInfo(37);
}

void TSmoothModifier::SetAmount(float Value)
{
    // Non-finite values become 0.25, and the result is clamped to 0..1.
    ChangeFloat(*this, Amount, std::clamp(FiniteOrDefault(0.25f, Value), 0.0f, 1.0f), 1e-6f);
}

void TSmoothModifier::SetIterations(int32_t Value)
{
    // At most 100 relaxation iterations; negative values become 0.
    ChangeInt(*this, Iterations, std::clamp(Value, 0, 100));
}

void TSmoothModifier::SetPreserveBoundary(bool Value)
{
    ChangeBool(*this, PreserveBoundary, Value);
}

// ---- parameter tables ----

const TModifierParamTable* TSpherifyModifier::GetParamTable() const
{
    using M = TSpherifyModifier;
    // Built on the first call and shared by every instance. Each entry pairs a file key with a
    // caption, a row, and accessors that go through the setters.
    static const TModifierParamTable Table{{
        WithCurrentFallback(FloatParam<M>(
            "Amount=", "Amount", 1, [](const M& m) { return m.Amount; },
            [](M& m, float v) { m.SetAmount(v); })),
        WithCurrentFallback(FloatParam<M>(
            "RadiusScale=", "Radius Scale", 2, [](const M& m) { return m.RadiusScale; },
            [](M& m, float v) { m.SetRadiusScale(v); })),
    }};
    return &Table;
}

const TModifierParamTable* TOptimizeModifier::GetParamTable() const
{
    using M = TOptimizeModifier;
    static const TModifierParamTable Table{{
        // Stored without the setter's change tolerance, so that a saved 0 (or any value
        // within 1e-6 of the current one) comes back as it was written.
        WithLoad<M>(WithCurrentFallback(FloatParam<M>(
                        "MinimumArea=", "Minimum Area", 1, [](const M& m) { return m.MinimumArea; },
                        [](M& m, float v) { m.SetMinimumArea(v); })),
                    [](M& m, double v) {
                        // The clamp still applies, but the value is stored directly, and Changed
                        // fires only when it differs from the current one.
                        const float area = ClampedMinimumArea(float(v));
                        if (area != m.MinimumArea) {
                            m.MinimumArea = area;
                            m.Changed();
                        }
                    }),
        WithCurrentFallback(BoolParam<M>(
            "RemoveDuplicateFaces=", "Remove Duplicate Faces", 2,
            [](const M& m) { return m.RemoveDuplicateFaces; },
            [](M& m, bool v) { m.SetRemoveDuplicateFaces(v); })),
        WithCurrentFallback(BoolParam<M>(
            "RemoveUnusedVertices=", "Remove Unused Vertices", 3,
            [](const M& m) { return m.RemoveUnusedVertices; },
            [](M& m, bool v) { m.SetRemoveUnusedVertices(v); })),
    }};
    return &Table;
}

const TModifierParamTable* TTessellateModifier::GetParamTable() const
{
    using M = TTessellateModifier;
    static const TModifierParamTable Table{{
        WithCurrentFallback(BoolParam<M>(
            "TriangulateQuads=", "Triangulate Quads", 1,
            [](const M& m) { return m.TriangulateQuads; },
            [](M& m, bool v) { m.SetTriangulateQuads(v); })),
        WithCurrentFallback(BoolParam<M>(
            "AlternateDiagonal=", "Alternate Diagonal", 2,
            [](const M& m) { return m.AlternateDiagonal; },
            [](M& m, bool v) { m.SetAlternateDiagonal(v); })),
    }};
    return &Table;
}

const TModifierParamTable* TSmoothModifier::GetParamTable() const
{
    using M = TSmoothModifier;
    static const TModifierParamTable Table{{
        WithCurrentFallback(FloatParam<M>(
            "Amount=", "Amount", 1, [](const M& m) { return m.Amount; },
            [](M& m, float v) { m.SetAmount(v); })),
        WithCurrentFallback(IntParam<M>(
            "Iterations=", "Iterations", 2, [](const M& m) { return m.Iterations; },
            [](M& m, int32_t v) { m.SetIterations(v); })),
        WithCurrentFallback(BoolParam<M>(
            "PreserveBoundary=", "Preserve Boundary", 3,
            [](const M& m) { return m.PreserveBoundary; },
            [](M& m, bool v) { m.SetPreserveBoundary(v); })),
    }};
    return &Table;
}
