/*
 * Implements five mesh modifiers: slicing by an axis-aligned plane, capping open boundary loops
 * with triangles, recomputing vertex normals, relaxing positions toward their neighbours' average,
 * and welding nearby vertices. The slice's Apply and EstimateOutputSize share one clipping walk,
 * ForEachClippedSide, so the estimate counts exactly the vertices and faces that Apply builds.
 * Each modifier has an Apply for plain use and an ApplyWithInfo that can charge work to the
 * context's meter. Each also has a Clone and setters that sanitise values before calling
 * ChangeInt, ChangeFloat or ChangeBool. Parameters are saved and loaded through one static table
 * per class, defined at the end.
 */
#include "modifiers/uModifierModelingSurface.h"

#include "modifiers/uModifierDeformCommon.h"
#include "modifiers/uModifierEvaluator.h"
#include "modifiers/uModifierParams.h"
#include "modifiers/uModifierTopologyUtils.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <unordered_set>

namespace {

bool ValidIndex(int32_t Index, size_t Count)
{
    // Negative indices are rejected before the cast, so they cannot wrap to a huge size_t and pass
    // the bound.
    return Index >= 0 && static_cast<size_t>(Index) < Count;
}

double CoordinateOf(const TVec3& P, int32_t Axis)
{
    // Axis 0 gives X, 1 gives Y, and any other value gives Z.
    return Axis == 0 ? P.X : (Axis == 1 ? P.Y : P.Z);
}

// Keys of the vertices the slice shares between faces and sides: a source vertex, or the
// cut on a source edge (its two ends, smaller first).
uint64_t SourceVertexKey(int32_t Index)
{
    // Only the low 32 bits are used and bit 63 stays clear, so a source key can never equal a
    // CutEdgeKey. Index 5 gives key 5.
    return static_cast<uint32_t>(Index);
}

uint64_t CutEdgeKey(int32_t A, int32_t B)
{
    // Bit 63 marks a cut, the smaller index goes in bits 32 and up, and the larger in the low 32
    // bits. Edge (7, 3) and edge (3, 7) give the same key, so two faces walking a shared edge in
    // opposite directions meet the same cut vertex.
    return uint64_t{1} << 63 | static_cast<uint64_t>(std::min(A, B)) << 32 |
           static_cast<uint32_t>(std::max(A, B));
}

// Where the side from a point at distance Da from the plane to one at Db meets it, as a
// fraction of the side, and whether that is within 1e-6 of either end.
struct TSliceCut {
    // Clamped into [0, 1] by SliceCut. It is 0.5 when the two distances are equal or their ratio
    // is NaN.
    double T;
    bool AtStart;
    bool AtEnd;
};

TSliceCut SliceCut(double Da, double Db)
{
    // Da = 2 and Db = -6 give t = 2 / 8 = 0.25. Distances within 1e-12 of each other would divide
    // by nearly zero, so they take the midpoint instead.
    double t = std::fabs(Da - Db) < 1e-12 ? 0.5 : Da / (Da - Db);
    // The negated test catches both a negative t and NaN. Da = 1, Db = 3 gives -0.5 and becomes 0;
    // infinite distances give NaN and become 0.5.
    if (!(t >= 0))
        t = std::isnan(t) ? 0.5 : 0;
    // Da = 3, Db = 1 gives 1.5, which is capped at 1.
    t = std::min(t, 1.0);
    // The 1e-6 tolerance lets a cut that lands almost on a corner snap to that corner rather than
    // make a sliver vertex.
    return {t, t <= 1e-6, t >= 0.999999};
}

// The vertex made by a cut at T along A-B. The position is blended in double: float
// differences of huge coordinates would overflow and turn a finite cut into a non-finite
// one.
TMeshVertex CutVertex(const TMeshVertex& A, const TMeshVertex& B, double T)
{
    TMeshVertex v;
    // LerpVertex fills every attribute in float; its position is then replaced by the double blend
    // below.
    LerpVertex(A, B, v, static_cast<float>(T));
    const TVec3& pa = A.Position;
    const TVec3& pb = B.Position;
    // Computes a + (b - a) * T in double and rounds to float once, at the end.
    auto lerp = [T](float a, float b) { return static_cast<float>(a + (double(b) - a) * T); };
    v.Position = {lerp(pa.X, pb.X), lerp(pa.Y, pb.Y), lerp(pa.Z, pb.Z)};
    return v;
}

// The Sutherland-Hodgman walk round a polygon of N corners against one side: Keep(j) for
// a corner that stays, Cut(i, j) where the side from corner i to corner j crosses.
template <class TIn, class TKeep, class TCut>
void ClipCorners(size_t N, TIn&& In, TKeep&& Keep, TCut&& Cut)
{
    // Each side i to j is visited once, so the output stays in polygon order. A triangle whose
    // corner 1 is out gives: side 0-1 a cut, side 1-2 a cut then corner 2, side 2-0 corner 0. That
    // is four corners, a quad.
    for (size_t i = 0; i < N; ++i) {
        const size_t j = (i + 1) % N;
        const bool curIn = In(i);
        const bool nextIn = In(j);
        if (curIn && nextIn) {
            Keep(j);
        } else if (curIn) {
            Cut(i, j);
        } else if (nextIn) {
            Cut(i, j);
            Keep(j);
        }
    }
}

// Drops each corner whose key repeats the one before it, then a last one that repeats the
// first: what is left goes round a face.
void DropRepeatedCorners(std::vector<TSliceCorner>& Corners)
{
    // Compacts in place. Repeats appear when a kept corner also receives a cut that snapped onto
    // it.
    size_t kept = 0;
    for (const TSliceCorner& c : Corners)
        if (kept == 0 || Corners[kept - 1].Key != c.Key)
            Corners[kept++] = c;
    // The wrap-around check needs kept > 1, so a single corner is not removed against itself. The
    // result can still be shorter than three, which yields no face.
    if (kept > 1 && Corners[kept - 1].Key == Corners[0].Key)
        --kept;
    Corners.resize(kept);
}

// The faces of a clipped polygon of N corners: none below three, one triangle or quad, or
// a fan of triangles from the first corner. Face(a, b, c, d) with d = -1 for a triangle.
template <class TFace>
void ForEachSliceFace(size_t N, TFace&& Face)
{
    // Five corners give the fan (0,1,2), (0,2,3), (0,3,4). Fewer than three give nothing.
    if (N == 3 || N == 4)
        Face(0, 1, 2, N == 4 ? 3 : -1);
    else if (N > 4)
        for (size_t k = 1; k + 1 < N; ++k)
            Face(0, static_cast<int32_t>(k), static_cast<int32_t>(k + 1), -1);
}

int64_t SliceFaceCount(size_t N)
{
    int64_t faces = 0;
    // Counts through the same ForEachSliceFace that Apply builds with: 1 face for three or four
    // corners, N - 2 for more, and 0 below three.
    ForEachSliceFace(N, [&](int32_t, int32_t, int32_t, int32_t) { ++faces; });
    return faces;
}

bool FaceCornersValid(const TMeshFace& Face, size_t VertexCount)
{
    // The check on Count also keeps the fixed four-slot distance array in ForEachClippedSide
    // within bounds.
    if (Face.Count < 3 || Face.Count > 4)
        return false;
    for (int32_t k = 0; k < Face.Count; ++k)
        if (!ValidIndex(Face.Indices[k], VertexCount))
            return false;
    return true;
}

float ClampedEpsilon(float Value)
{
    // Takes the magnitude of FiniteOrDefault's result and raises it to at least 1e-6. For example,
    // -1e-7 becomes 1e-7 and then 1e-6.
    return std::max(std::fabs(FiniteOrDefault(0.00001f, Value)), 1e-6f);
}

}  // namespace

// ---- slice ----

double TSliceModifier::Distance(const TSlicePoint& P) const
{
    return DistanceOf(P.Vertex.Position);
}

double TSliceModifier::DistanceOf(const TVec3& P) const
{
    // Signed: Axis 1, Offset 2 and Y = 5 give 3. The positive side holds coordinates above Offset.
    return CoordinateOf(P, Axis) - static_cast<double>(Offset);
}

bool TSliceModifier::InsideAt(double D, bool Positive) const
{
    // The Epsilon band counts as inside for both sides. With Epsilon 1e-5, D = -5e-6 is kept by
    // the positive clip and by the negative clip.
    return Positive ? D >= -static_cast<double>(Epsilon) : D <= static_cast<double>(Epsilon);
}

bool TSliceModifier::Inside(const TSlicePoint& P, bool Positive) const
{
    return InsideAt(Distance(P), Positive);
}

TSlicePoint TSliceModifier::SplitSlicePoint(const TSlicePoint& A, const TSlicePoint& B) const
{
    // Snaps to an end only when that end is a source vertex, that is, its SourceIndex is
    // non-negative. A point made by an earlier cut is never reused this way.
    const TSliceCut cut = SliceCut(Distance(A), Distance(B));
    if (cut.AtStart && A.SourceIndex >= 0)
        return A;
    if (cut.AtEnd && B.SourceIndex >= 0)
        return B;
    TSlicePoint r;
    r.Vertex = CutVertex(A.Vertex, B.Vertex, cut.T);
    LerpVec2(A.FaceUV, B.FaceUV, r.FaceUV, static_cast<float>(cut.T));
    // EdgeA and EdgeB are set, smaller index first, only when both ends are source vertices.
    // Otherwise they keep their default values from TSlicePoint.
    if (A.SourceIndex >= 0 && B.SourceIndex >= 0) {
        r.EdgeA = std::min(A.SourceIndex, B.SourceIndex);
        r.EdgeB = std::max(A.SourceIndex, B.SourceIndex);
    }
    return r;
}

TSlicePointArray TSliceModifier::ClipSlicePolygon(const TSlicePointArray& Polygon,
                                                  bool Positive) const
{
    // One side of one polygon: the result may have fewer than three points or repeated points,
    // because no repeat removal is done here.
    TSlicePointArray out;
    ClipCorners(
        Polygon.size(), [&](size_t i) { return Inside(Polygon[i], Positive); },
        [&](size_t j) { out.push_back(Polygon[j]); },
        [&](size_t i, size_t j) { out.push_back(SplitSlicePoint(Polygon[i], Polygon[j])); });
    return out;
}

template <class TSide>
void TSliceModifier::ForEachClippedSide(const TMeshData& Source, TSide&& Side) const
{
    // The callback receives the face and a corner list that is reused for every face and side, so
    // it must not keep the reference past the call.
    const size_t count = Source.Vertices.size();
    std::vector<TSliceCorner> corners;
    for (const TMeshFace& f : Source.Faces) {
        if (!FaceCornersValid(f, count))
            continue;  // a bad face of a corrupt mesh is left out rather than read
        // Distances are computed once per face and shared by both sides' clips.
        double distance[4];
        for (int32_t k = 0; k < f.Count; ++k)
            distance[k] = DistanceOf(Source.Vertices[f.Indices[k]].Position);
        // The positive side is clipped first, so a face with both sides kept emits its positive
        // piece before its negative one.
        for (const bool positive : {true, false}) {
            if (!(positive ? KeepPositive : KeepNegative))
                continue;
            // Every corner of the polygon is a source vertex, so a cut within 1e-6 of an
            // end is that end, and any other cut lies on a source edge.
            corners.clear();
            // A corner that is a source vertex has From = its corner slot, To = -1 and T = 0.
            // Apply and the estimate use To < 0 to tell it from a cut.
            const auto keep = [&](size_t k) {
                corners.push_back({SourceVertexKey(f.Indices[k]), static_cast<int32_t>(k), -1, 0});
            };
            ClipCorners(
                static_cast<size_t>(f.Count),
                [&](size_t k) { return InsideAt(distance[k], positive); }, keep,
                [&](size_t i, size_t j) {
                    // Cuts snap to the same ends, with the same 1e-6 tolerance, as in
                    // SplitSlicePoint.
                    const TSliceCut cut = SliceCut(distance[i], distance[j]);
                    if (cut.AtStart)
                        keep(i);
                    else if (cut.AtEnd)
                        keep(j);
                    else
                        corners.push_back({CutEdgeKey(f.Indices[i], f.Indices[j]),
                                           static_cast<int32_t>(i), static_cast<int32_t>(j),
                                           cut.T});
                });
            // Snapping can push the same source key twice in a row; merging those repeats is what
            // leaves a valid face outline.
            DropRepeatedCorners(corners);
            // The face's corner list is complete here, in order, and ready to become faces.
            Side(f, corners);
        }
    }
}

void TSliceModifier::Apply(const TMeshData& Source, TMeshData& Dest)
{
    // Output vertices are created only as kept corners first reach them, in that order. Source
    // vertices used by no kept corner are left out.
    Dest.Clear();
    // One map serves both sides, so the positive and negative pieces share their cut vertices and
    // any source vertices that lie on the plane.
    std::unordered_map<uint64_t, int32_t> keys;
    keys.reserve(Source.Vertices.size() + Source.Faces.size());
    std::vector<int32_t> indices;
    std::vector<TVec2> uvs;
    ForEachClippedSide(Source, [&](const TMeshFace& f, const std::vector<TSliceCorner>& corners) {
        indices.clear();
        uvs.clear();
        for (const TSliceCorner& c : corners) {
            const TMeshVertex& from = Source.Vertices[f.Indices[c.From]];
            // The candidate index is the current vertex count. The vertex is pushed only when the
            // key is new, so the stored index always matches its slot.
            auto [it, isNew] = keys.try_emplace(c.Key, static_cast<int32_t>(Dest.Vertices.size()));
            if (isNew)
                Dest.Vertices.push_back(
                    c.To < 0 ? from : CutVertex(from, Source.Vertices[f.Indices[c.To]], c.T));
            indices.push_back(it->second);
            // UVs come from the face's own corners, not from the vertex, so faces meeting at a
            // shared vertex keep their own UVs.
            TVec2 uv = f.UVs[c.From];
            if (c.To >= 0)
                LerpVec2(f.UVs[c.From], f.UVs[c.To], uv, static_cast<float>(c.T));
            uvs.push_back(uv);
        }
        ForEachSliceFace(indices.size(), [&](int32_t a, int32_t b, int32_t c, int32_t d) {
            if (d < 0)
                AddTriangleFace(Dest, indices[a], indices[b], indices[c], uvs[a], uvs[b], uvs[c],
                                f.TexId);
            else
                AddQuadFace(Dest, indices[a], indices[b], indices[c], indices[d], uvs[a], uvs[b],
                            uvs[c], uvs[d], f.TexId);
        });
    });
    // Edges are rebuilt once, after every face is added.
    Dest.RebuildEdges();
}

std::unique_ptr<TModifier> TSliceModifier::Clone() const
{
    // The copy is made with the copy constructor; FinishClone is then applied to the copy.
    auto copy = std::make_unique<TSliceModifier>(*this);
    FinishClone(*copy);
    return copy;
}

void TSliceModifier::SaveParams(std::vector<std::string>& Lines) const
{
    // Writes the fields listed in GetParamTable.
    SaveParamsFromTable(*GetParamTable(), *this, Lines);
}

void TSliceModifier::LoadParams(const std::vector<std::string>& Lines, int32_t& Index)
{
    // Reads through the same table that SaveParams writes, so both use the same keys.
    LoadParamsFromTable(*GetParamTable(), *this, Lines, Index);
}

bool TSliceModifier::EstimateOutputSize(const TMeshData& Mesh, int64_t& Vertices, int64_t& Faces,
                                        int64_t& Edges) const
{
    // The clipping Apply does, without building anything: its vertices are the keys its
    // corners meet, its faces those of each clipped polygon.
    std::vector<bool> sourceUsed(Mesh.Vertices.size(), false);
    std::unordered_set<uint64_t> cuts;
    int64_t vertices = 0, faces = 0;
    ForEachClippedSide(Mesh, [&](const TMeshFace& f, const std::vector<TSliceCorner>& corners) {
        for (const TSliceCorner& c : corners) {
            if (c.To >= 0) {
                vertices += cuts.insert(c.Key).second ? 1 : 0;
            } else if (!sourceUsed[f.Indices[c.From]]) {
                sourceUsed[f.Indices[c.From]] = true;
                ++vertices;
            }
        }
        // Faces are counted by the same rule Apply builds them with.
        faces += SliceFaceCount(corners.size());
    });
    Vertices = vertices;
    Faces = faces;
    // Edges are reported as -1 rather than counted.
    Edges = -1;
    return true;
}

TModifierApplyInfo TSliceModifier::ApplyWithInfo(const TModifierEvalContext&,
                                                 const TMeshData& Source, TMeshData& Dest)
{
    // The context is not used; the mesh is the same as from Apply.
    Apply(Source, Dest);
    return SetApplyInfo(39);
}

void TSliceModifier::SetAxis(int32_t Value)
{
    // For example, 5 becomes 2 and -1 becomes 0.
    ChangeInt(*this, Axis, std::clamp(Value, 0, 2));
}

void TSliceModifier::SetOffset(float Value)
{
    // FiniteOrDefault is given 0 as the fallback.
    ChangeFloat(*this, Offset, FiniteOrDefault(0, Value), 1e-6f);
}

void TSliceModifier::SetKeepPositive(bool Value)
{
    // Refuses to clear this side while the other is already off, so the setters never leave both
    // sides off, which would slice everything away.
    if (!Value && !KeepNegative)
        return;
    ChangeBool(*this, KeepPositive, Value);
}

void TSliceModifier::SetKeepNegative(bool Value)
{
    // Mirrors SetKeepPositive.
    if (!Value && !KeepPositive)
        return;
    ChangeBool(*this, KeepNegative, Value);
}

void TSliceModifier::SetEpsilon(float Value)
{
    // Uses the same clamping as loading, so a set value and a loaded value agree.
    ChangeFloat(*this, Epsilon, ClampedEpsilon(Value), 1e-6f);
}

// ---- cap holes ----

void TCapHolesModifier::Apply(const TMeshData& Source, TMeshData& Dest)
{
    // Runs without a meter, so no work is charged.
    Cap(Source, Dest, nullptr);
}

// Finding and walking the loops is linear in the boundary, but a loop's set-up for clipping
// (its own arrays, the clipper's) costs more than the cap's faces are charged when the loops
// are small: each loop is charged that as it is capped. The clipping itself charges its
// longer loops as it goes.
void TCapHolesModifier::Cap(const TMeshData& Source, TMeshData& Dest, TWorkMeter* Meter) const
{
    constexpr int64_t kLoopUnits = 256;
    constexpr int64_t kLoopCornerUnits = 16;
    TIntegerArrayList loops;
    // The flag reports whether any loop was found. Without one, the output is the source with its
    // edges rebuilt.
    const bool found = FindBoundaryLoops(Source, loops);
    size_t caps = 0;
    // A loop of n vertices is triangulated into n - 2 triangles. This sum only sizes the reserve.
    for (const TIntegerArray& loop : loops)
        caps += loop.size() - 2;
    // The source's faces, room left for the caps; the edges are listed once, at the end.
    Dest.Clear();
    // Caps reuse the loop's own vertices, so the vertex list is copied as is.
    Dest.Vertices = Source.Vertices;
    Dest.Faces.reserve(Source.Faces.size() + caps);
    Dest.Faces.assign(Source.Faces.begin(), Source.Faces.end());
    if (!found) {
        Dest.RebuildEdges();
        return;
    }
    TWorkTally tally(Meter);
    const auto& p = Source.Vertices;
    for (TIntegerArray& loop : loops) {
        // Charged before the loop is triangulated, so a loop that fails still costs its set-up. A
        // 10-corner loop costs 256 + 16 * 10 = 416 units.
        tally.Add(kLoopUnits + kLoopCornerUnits * static_cast<int64_t>(loop.size()));
        // Reversing the loop flips the sign of the Newell normal computed below, which each cap
        // triangle is turned to agree with.
        std::reverse(loop.begin(), loop.end());
        TIntegerArray triangles;
        // A loop that cannot be triangulated stays open; the other loops are still capped.
        if (!TriangulateLoop(Source, loop, triangles, Meter))
            continue;
        // The loop's Newell normal: it follows the loop's turning as a whole, where the
        // first three vertices would point the wrong way at a concave start.
        TVec3 reference{0, 0, 0};
        for (size_t i = 0; i < loop.size(); ++i) {
            const TVec3& a = p[loop[i]].Position;
            const TVec3& b = p[loop[(i + 1) % loop.size()]].Position;
            reference.X += (a.Y - b.Y) * (a.Z + b.Z);
            reference.Y += (a.Z - b.Z) * (a.X + b.X);
            reference.Z += (a.X - b.X) * (a.Y + b.Y);
        }
        // The triangles come as index triples; a trailing incomplete triple is skipped by the t +
        // 2 bound.
        for (size_t t = 0; t + 2 < triangles.size(); t += 3) {
            int32_t i0 = triangles[t], i1 = triangles[t + 1], i2 = triangles[t + 2];
            const TVec3 n = Vec3Cross(Vec3Sub(p[i1].Position, p[i0].Position),
                                      Vec3Sub(p[i2].Position, p[i0].Position));
            // A triangle facing against the loop normal is rewound. A zero dot product, from a
            // degenerate triangle, keeps its order.
            if (Vec3Dot(n, reference) < 0)
                std::swap(i1, i2);
            // Cap UVs are the vertices' own UVs, and every cap gets the modifier's TextureId.
            AddTriangleFace(Dest, i0, i1, i2, p[i0].UV, p[i1].UV, p[i2].UV, TextureId);
        }
    }
    tally.Flush();
    Dest.RebuildEdges();
}

std::unique_ptr<TModifier> TCapHolesModifier::Clone() const
{
    auto copy = std::make_unique<TCapHolesModifier>(*this);
    FinishClone(*copy);
    return copy;
}

void TCapHolesModifier::SaveParams(std::vector<std::string>& Lines) const
{
    SaveParamsFromTable(*GetParamTable(), *this, Lines);
}

void TCapHolesModifier::LoadParams(const std::vector<std::string>& Lines, int32_t& Index)
{
    LoadParamsFromTable(*GetParamTable(), *this, Lines, Index);
}

bool TCapHolesModifier::EstimateOutputSize(const TMeshData& Mesh, int64_t& Vertices, int64_t& Faces,
                                           int64_t& Edges) const
{
    TIntegerArrayList loops;
    int64_t caps = 0;
    // Assumes each loop gains its n - 2 triangles. The vertex count is unchanged, since caps add
    // no vertices.
    if (FindBoundaryLoops(Mesh, loops))
        for (const TIntegerArray& loop : loops)
            caps += static_cast<int64_t>(loop.size()) - 2;
    Vertices = ClampCountToInt(static_cast<int64_t>(Mesh.Vertices.size()));
    Faces = ClampCountToInt(static_cast<int64_t>(Mesh.Faces.size()) + caps);
    Edges = -1;
    return true;
}

TModifierApplyInfo TCapHolesModifier::ApplyWithInfo(const TModifierEvalContext& Context,
                                                    const TMeshData& Source, TMeshData& Dest)
{
    Cap(Source, Dest, Context.Meter);
    return SetApplyInfo(38);
}

void TCapHolesModifier::SetTextureId(int32_t Value)
{
    // Negative ids become 0.
    ChangeInt(*this, TextureId, std::max(Value, 0));
}

// ---- normal ----

void TNormalModifier::Apply(const TMeshData& Source, TMeshData& Dest)
{
    // Topology is copied unchanged, which is why the estimate is same-topology.
    CopyMeshData(Source, Dest);
    RecomputeVertexNormals(Dest);
}

std::unique_ptr<TModifier> TNormalModifier::Clone() const
{
    auto copy = std::make_unique<TNormalModifier>(*this);
    FinishClone(*copy);
    return copy;
}

bool TNormalModifier::EstimateOutputSize(const TMeshData& Mesh, int64_t& Vertices, int64_t& Faces,
                                         int64_t& Edges) const
{
    return EstimateSameTopology(Mesh, Vertices, Faces, Edges);
}

TModifierApplyInfo TNormalModifier::ApplyWithInfo(const TModifierEvalContext&,
                                                  const TMeshData& Source, TMeshData& Dest)
{
    Apply(Source, Dest);
    return SetApplyInfo(36);
}

// ---- relax ----

void RelaxMeshPositions(TMeshData& Mesh, float Amount, int32_t Iterations, bool PreserveBoundary,
                        TWorkMeter* Meter)
{
    // Nothing runs, not even the normal rebuild, so the mesh is returned as given.
    if (Iterations <= 0 || Amount == 0)
        return;
    // Building the neighbour table is charged before it is built.
    ChargeWork(Meter, RelaxTableWork(Mesh));
    const size_t n = Mesh.Vertices.size();
    std::vector<int32_t> start, flat;
    std::vector<bool> boundary(n, false);
    // The neighbours of vertex v are flat[start[v]] up to flat[start[v + 1]], so start holds n + 1
    // offsets.
    BuildVertexNeighbourTable(Mesh, start, flat, boundary);

    // The vertices that move; the others stay where they are.
    std::vector<int32_t> moving;
    int64_t visits = 0;
    for (size_t i = 0; i < n; ++i) {
        // A vertex with no neighbours is skipped, which also keeps the division by the neighbour
        // count at 511 away from zero.
        if (start[i] == start[i + 1] || (PreserveBoundary && boundary[i]))
            continue;
        moving.push_back(static_cast<int32_t>(i));
        // The total neighbour visits set each pass's charge.
        visits += start[i + 1] - start[i];
    }
    const int64_t passWork = RelaxPassWork(static_cast<int64_t>(moving.size()), visits);
    // Two buffers: every vertex in a pass reads the previous pass's positions, so the result does
    // not depend on the order of the moving list.
    std::vector<TVec3> current(n), next(n);
    for (size_t i = 0; i < n; ++i)
        current[i] = Mesh.Vertices[i].Position;
    next = current;
    // The vector arithmetic is written out (the same operations in the same order as the
    // vector routines): a call per neighbour would cost more than the visit itself.
    for (int32_t pass = 0; pass < Iterations; ++pass) {
        ChargeWork(Meter, passWork);
        for (const int32_t v : moving) {
            float sx = 0, sy = 0, sz = 0;
            for (int32_t k = start[v]; k < start[v + 1]; ++k) {
                const TVec3& q = current[flat[k]];
                sx = sx + q.X;
                sy = sy + q.Y;
                sz = sz + q.Z;
            }
            // Multiplying by the inverse count gives the neighbours' average.
            const float inverse = 1.0f / static_cast<float>(start[v + 1] - start[v]);
            const TVec3& p = current[v];
            // Moves p toward that average by Amount. For Amount 0.5, X = 0 and neighbours at X = 2
            // and 4, the average is 3 and the new X is 1.5; Amount 1 lands on the average.
            next[v] = {p.X + (sx * inverse - p.X) * Amount, p.Y + (sy * inverse - p.Y) * Amount,
                       p.Z + (sz * inverse - p.Z) * Amount};
        }
        // Only the moving entries change; fixed vertices keep their positions in current.
        for (const int32_t v : moving)
            current[v] = next[v];
    }
    for (size_t i = 0; i < n; ++i)
        Mesh.Vertices[i].Position = current[i];
    // Only positions moved: the edge list still matches the faces.
    RecomputeVertexNormals(Mesh);
}

int64_t RelaxPassWork(int64_t Moving, int64_t Visits)
{
    // Per pass: each moving vertex costs kRelaxVertexWork, and each neighbour visit costs
    // kRelaxVisitWork.
    return WorkProduct(Moving, kRelaxVertexWork) + WorkProduct(Visits, kRelaxVisitWork);
}

int64_t RelaxTableWork(const TMeshData& Mesh)
{
    // Proportional to the mesh's face corners, which the neighbour table is built from.
    return WorkProduct(kRelaxCornerWork, FaceCornerCount(Mesh));
}

void TRelaxModifier::Apply(const TMeshData& Source, TMeshData& Dest)
{
    CopyMeshData(Source, Dest);
    // No meter is passed, unlike ApplyWithInfo.
    RelaxMeshPositions(Dest, Amount, Iterations, PreserveBoundary);
}

bool TRelaxModifier::EstimateOutputSize(const TMeshData& Mesh, int64_t& Vertices, int64_t& Faces,
                                        int64_t& Edges) const
{
    return EstimateSameTopology(Mesh, Vertices, Faces, Edges);
}

std::unique_ptr<TModifier> TRelaxModifier::Clone() const
{
    auto copy = std::make_unique<TRelaxModifier>(*this);
    FinishClone(*copy);
    return copy;
}

void TRelaxModifier::SaveParams(std::vector<std::string>& Lines) const
{
    SaveParamsFromTable(*GetParamTable(), *this, Lines);
}

void TRelaxModifier::LoadParams(const std::vector<std::string>& Lines, int32_t& Index)
{
    LoadParamsFromTable(*GetParamTable(), *this, Lines, Index);
}

TModifierApplyInfo TRelaxModifier::ApplyWithInfo(const TModifierEvalContext& Context,
                                                 const TMeshData& Source, TMeshData& Dest)
{
    CopyMeshData(Source, Dest);
    RelaxMeshPositions(Dest, Amount, Iterations, PreserveBoundary, Context.Meter);
    return SetApplyInfo(37);
}

void TRelaxModifier::SetAmount(float Value)
{
    // Clamped into [0, 1] with 0.5 as the non-finite fallback; 1.7 becomes 1.
    ChangeFloat(*this, Amount, std::clamp(FiniteOrDefault(0.5f, Value), 0.0f, 1.0f), 1e-6f);
}

void TRelaxModifier::SetIterations(int32_t Value)
{
    // 0 leaves the mesh unrelaxed, and values above 100 become 100.
    ChangeInt(*this, Iterations, std::clamp(Value, 0, 100));
}

void TRelaxModifier::SetPreserveBoundary(bool Value)
{
    ChangeBool(*this, PreserveBoundary, Value);
}

// ---- vertex weld ----

void TVertexWeldModifier::Apply(const TMeshData& Source, TMeshData& Dest)
{
    Weld(Source, Dest, nullptr);
}

void TVertexWeldModifier::Weld(const TMeshData& Source, TMeshData& Dest, TWorkMeter* Meter) const
{
    Dest.Clear();
    // When WeldVerticesInto reports failure, the source is copied, so the output is the unwelded
    // mesh.
    if (!WeldVerticesInto(Source, Dest, Threshold, AveragePosition, AverageNormals,
                          RemoveDegenerate, Meter))
        CopyMeshData(Source, Dest);
}

std::unique_ptr<TModifier> TVertexWeldModifier::Clone() const
{
    auto copy = std::make_unique<TVertexWeldModifier>(*this);
    FinishClone(*copy);
    return copy;
}

void TVertexWeldModifier::SaveParams(std::vector<std::string>& Lines) const
{
    SaveParamsFromTable(*GetParamTable(), *this, Lines);
}

void TVertexWeldModifier::LoadParams(const std::vector<std::string>& Lines, int32_t& Index)
{
    LoadParamsFromTable(*GetParamTable(), *this, Lines, Index);
}

bool TVertexWeldModifier::EstimateOutputSize(const TMeshData& Mesh, int64_t& Vertices,
                                             int64_t& Faces, int64_t& Edges) const
{
    // Reports the source counts and does not estimate the weld.
    Vertices = ClampCountToInt(static_cast<int64_t>(Mesh.Vertices.size()));
    Faces = ClampCountToInt(static_cast<int64_t>(Mesh.Faces.size()));
    Edges = -1;
    return true;
}

TModifierApplyInfo TVertexWeldModifier::ApplyWithInfo(const TModifierEvalContext& Context,
                                                      const TMeshData& Source, TMeshData& Dest)
{
    Weld(Source, Dest, Context.Meter);
    return SetApplyInfo(39);
}

void TVertexWeldModifier::SetThreshold(float Value)
{
    // Takes the magnitude, raises it to at least 1e-6, and uses 0.001 as the fallback.
    ChangeFloat(*this, Threshold, std::max(std::fabs(FiniteOrDefault(0.001f, Value)), 1e-6f),
                1e-6f);
}

void TVertexWeldModifier::SetAveragePosition(bool Value)
{
    ChangeBool(*this, AveragePosition, Value);
}

void TVertexWeldModifier::SetAverageNormals(bool Value)
{
    ChangeBool(*this, AverageNormals, Value);
}

void TVertexWeldModifier::SetRemoveDegenerate(bool Value)
{
    ChangeBool(*this, RemoveDegenerate, Value);
}

// ---- parameter tables ----

const TModifierParamTable* TSliceModifier::GetParamTable() const
{
    using M = TSliceModifier;
    // A file's values are stored sanitised but without the setters' refusals; the kept
    // sides are settled once both are read.
    static const TModifierParamTable Table{
        {
            WithLoad<M>(WithFallback(ChoiceParam<M>(
                                         "Axis=", "Axis", 1, AxisChoiceItems(),
                                         [](const M& m) { return m.Axis; },
                                         [](M& m, int32_t v) { m.SetAxis(v); }),
                                     0),
                        [](M& m, double v) { m.Axis = (v >= 0 && v <= 2) ? int32_t(v) : 0; }),
            WithLoad<M>(
                WithFallback(FloatParam<M>(
                                 "Offset=", "Plane Offset", 2, [](const M& m) { return m.Offset; },
                                 [](M& m, float v) { m.SetOffset(v); }),
                             0),
                [](M& m, double v) { m.Offset = FiniteOrDefault(0, float(v)); }),
            WithLoad<M>(WithFallback(BoolParam<M>(
                                         "KeepPositive=", "Keep Positive", 3,
                                         [](const M& m) { return m.KeepPositive; },
                                         [](M& m, bool v) { m.SetKeepPositive(v); }),
                                     1),
                        [](M& m, double v) { m.KeepPositive = v != 0; }),
            WithLoad<M>(WithFallback(BoolParam<M>(
                                         "KeepNegative=", "Keep Negative", 4,
                                         [](const M& m) { return m.KeepNegative; },
                                         [](M& m, bool v) { m.SetKeepNegative(v); }),
                                     0),
                        [](M& m, double v) { m.KeepNegative = v != 0; }),
            WithLoad<M>(
                WithFallback(FloatParam<M>(
                                 "Epsilon=", "Epsilon", 5, [](const M& m) { return m.Epsilon; },
                                 [](M& m, float v) { m.SetEpsilon(v); }),
                             0.00001f),
                [](M& m, double v) { m.Epsilon = ClampedEpsilon(float(v)); }),
        },
        [](TModifier& m) {
            // Runs after the table's values are read, so a file that turns both sides off still
            // loads with the positive side kept.
            M& x = static_cast<M&>(m);
            if (!x.KeepPositive && !x.KeepNegative)
                x.KeepPositive = true;
        }};
    // Built on the first call and shared by every instance.
    return &Table;
}

const TModifierParamTable* TCapHolesModifier::GetParamTable() const
{
    using M = TCapHolesModifier;
    // The setter goes through SetTextureId, so negative values become 0.
    static const TModifierParamTable Table{{
        WithFallback(IntParam<M>(
                         "TextureId=", "Texture ID", 1, [](const M& m) { return m.TextureId; },
                         [](M& m, int32_t v) { m.SetTextureId(v); }),
                     0),
    }};
    return &Table;
}

const TModifierParamTable* TNormalModifier::GetParamTable() const
{
    // Empty: this modifier has no parameters to save or load.
    static const TModifierParamTable Table;
    return &Table;
}

const TModifierParamTable* TRelaxModifier::GetParamTable() const
{
    using M = TRelaxModifier;
    // Fallbacks are Amount 0.5, Iterations 1 and PreserveBoundary on; each setter applies the
    // clamps above.
    static const TModifierParamTable Table{{
        WithFallback(FloatParam<M>(
                         "Amount=", "Amount", 1, [](const M& m) { return m.Amount; },
                         [](M& m, float v) { m.SetAmount(v); }),
                     0.5f),
        WithFallback(IntParam<M>(
                         "Iterations=", "Iterations", 2, [](const M& m) { return m.Iterations; },
                         [](M& m, int32_t v) { m.SetIterations(v); }),
                     1),
        WithFallback(BoolParam<M>(
                         "PreserveBoundary=", "Preserve Boundary", 3,
                         [](const M& m) { return m.PreserveBoundary; },
                         [](M& m, bool v) { m.SetPreserveBoundary(v); }),
                     1),
    }};
    return &Table;
}

const TModifierParamTable* TVertexWeldModifier::GetParamTable() const
{
    using M = TVertexWeldModifier;
    // Fallbacks are Threshold 0.001, AveragePosition on, AverageNormals off and RemoveDegenerate
    // on.
    static const TModifierParamTable Table{{
        WithFallback(FloatParam<M>(
                         "Threshold=", "Threshold", 1, [](const M& m) { return m.Threshold; },
                         [](M& m, float v) { m.SetThreshold(v); }),
                     0.001f),
        WithFallback(BoolParam<M>(
                         "AveragePosition=", "Average Position", 2,
                         [](const M& m) { return m.AveragePosition; },
                         [](M& m, bool v) { m.SetAveragePosition(v); }),
                     1),
        WithFallback(BoolParam<M>(
                         "AverageNormals=", "Average Normals", 3,
                         [](const M& m) { return m.AverageNormals; },
                         [](M& m, bool v) { m.SetAverageNormals(v); }),
                     0),
        WithFallback(BoolParam<M>(
                         "RemoveDegenerate=", "Remove Degenerate", 4,
                         [](const M& m) { return m.RemoveDegenerate; },
                         [](M& m, bool v) { m.SetRemoveDegenerate(v); }),
                     1),
    }};
    return &Table;
}
