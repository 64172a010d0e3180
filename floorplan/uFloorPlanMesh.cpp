/*
 * Turns a floor plan's outline into slab, wall and roof meshes. Each builder starts in BeginBuild,
 * which clears the mesh and calls GetFloorPlanRing: the outline is validated, points that make no
 * corner are dropped (their plan point numbers are tracked alongside), and the ring is reversed
 * when needed so its double area is never positive. The builders then ear-clip the ring into
 * triangles and/or inset it to get the inner wall face or the roof top, and emit vertices with
 * planar or along-the-perimeter UVs. FinishBuild rejects any mesh with a non-finite value.
 * Tolerances scale with the ring's extent, and extended precision is used wherever a difference of
 * singles could overflow.
 */
#include "floorplan/uFloorPlanMesh.h"

#include <algorithm>
#include <cassert>
#include <cmath>

namespace {

using real = long double;

// Length and area tolerances for one ring, both scaled by its extent so that they work at any
// size.
struct TTolerances {
    real Len;
    real Area;
};

// For an extent of 50 this gives Len 5e-6 and Area 2.5e-4.
TTolerances RingTolerances(const TFloorPlanPointArray& Ring)
{
    const real extent = RingExtent(Ring);
    return {extent * 1e-7L, extent * extent * 1e-7L};
}

// Rounds an extended value to single precision; the inset relies on this to fix where rounding
// happens.
float Single(real v)
{
    return static_cast<float>(v);
}

// Stores the message and returns false, so that failures can be written as return Fail(...).
bool Fail(std::string& Message, std::string Text)
{
    Message = std::move(Text);
    return false;
}

}  // namespace

// ---- ring predicates ----

long double RingCross(const TFloorPlanPoint& a, const TFloorPlanPoint& b, const TFloorPlanPoint& c)
{
    return FloorPlanCross(a, b, c);
}

long double RingDistanceSq(const TFloorPlanPoint& a, const TFloorPlanPoint& b)
{
    return FloorPlanDistanceSq(a, b);
}

long double RingDoubleArea(const TFloorPlanPointArray& Ring)
{
    return FloorPlanDoubleArea(Ring, static_cast<int>(Ring.size()));
}

// The larger side of the bounding box, never below 1, so tolerances do not vanish for tiny rings.
// An empty ring gives 1; a ring spanning X 0..20 and Z 0..0.5 gives 20.
long double RingExtent(const TFloorPlanPointArray& Ring)
{
    if (Ring.empty())
        return 1;
    real minX = Ring[0].X, maxX = minX, minZ = Ring[0].Z, maxZ = minZ;
    for (const TFloorPlanPoint& p : Ring) {
        minX = std::min<real>(minX, p.X);
        maxX = std::max<real>(maxX, p.X);
        minZ = std::min<real>(minZ, p.Z);
        maxZ = std::max<real>(maxZ, p.Z);
    }
    return std::max<real>({maxX - minX, maxZ - minZ, 1});
}

bool PointOnRingSegment(const TFloorPlanPoint& a, const TFloorPlanPoint& b,
                        const TFloorPlanPoint& p, long double CrossTol, long double BoxTol)
{
    return PointOnFloorPlanSegment(a, b, p, CrossTol, BoxTol);
}

bool RingSegmentsIntersect(const TFloorPlanPoint& a, const TFloorPlanPoint& b,
                           const TFloorPlanPoint& c, const TFloorPlanPoint& d, long double CrossTol,
                           long double BoxTol)
{
    return FloorPlanSegmentsIntersect(a, b, c, d, CrossTol, BoxTol);
}

// Points on the boundary count as inside. All other points use the even-odd rule, with a ray from
// p toward +X.
bool PointInRing(const TFloorPlanPoint& p, const TFloorPlanPointArray& Ring, long double CrossTol,
                 long double BoxTol)
{
    const int n = static_cast<int>(Ring.size());
    if (n < 3)
        return false;
    bool inside = false;
    for (int i = 0, j = n - 1; i < n; j = i++) {
        const TFloorPlanPoint& a = Ring[j];
        const TFloorPlanPoint& b = Ring[i];
        if (PointOnRingSegment(a, b, p, CrossTol, BoxTol))
            return true;
        // An edge counts only when p.Z is strictly below exactly one of its ends. This skips
        // horizontal edges, so the division below never divides by zero, and a vertex exactly at
        // p.Z is counted once.
        if ((p.Z < a.Z) != (p.Z < b.Z)) {
            // The X at which the edge crosses the horizontal line through p.
            const real x = (static_cast<real>(p.Z) - a.Z) * (static_cast<real>(b.X) - a.X) /
                               (static_cast<real>(b.Z) - a.Z) +
                           a.X;
            if (p.X < x)
                inside = !inside;
        }
    }
    return inside;
}

// Sign matches the ring's orientation, so an inside point gives three non-negative crosses. Tol
// lets points on an edge count as inside, which makes the ear test reject a corner touched by
// another vertex.
bool PointInTriangle(const TFloorPlanPoint& p, const TFloorPlanPoint& A, const TFloorPlanPoint& B,
                     const TFloorPlanPoint& C, long double Sign, long double Tol)
{
    return RingCross(A, B, p) * Sign >= -Tol && RingCross(B, C, p) * Sign >= -Tol &&
           RingCross(C, A, p) * Sign >= -Tol;
}

void ReverseRing(TFloorPlanPointArray& Ring)
{
    std::reverse(Ring.begin(), Ring.end());
}

// An out-of-range index is ignored.
void DeleteRingPoint(TFloorPlanPointArray& Ring, int Index)
{
    if (Index >= 0 && Index < static_cast<int>(Ring.size()))
        Ring.erase(Ring.begin() + Index);
}

namespace {

// RemoveDegenerateRingPoints, keeping Indices (one per ring point) in step.
void RemoveDegenerateTracked(TFloorPlanPointArray& Ring, TIntegerArray& Indices)
{
    assert(Indices.size() == Ring.size());
    const real extent = RingExtent(Ring);
    // The same value as the area tolerance in RingTolerances.
    const real limit = extent * (extent * 1e-7L);
    int i = 0;
    // Never shrinks the ring below three points.
    while (Ring.size() > 3) {
        const int n = static_cast<int>(Ring.size());
        const TFloorPlanPoint& prev = Ring[(i + n - 1) % n];
        const TFloorPlanPoint& cur = Ring[i];
        const TFloorPlanPoint& next = Ring[(i + 1) % n];
        // A repeated point, a spike, or a point on the straight line between its neighbours:
        // none makes a corner. Kept, a straight one would split one wall into two and leave
        // the inset no corner to cut.
        if (FloorPlanCornerKind(prev, cur, next, limit) != TFloorPlanCorner::Turn) {
            DeleteRingPoint(Ring, i);
            Indices.erase(Indices.begin() + i);
            // i is not advanced, so the point that moved into slot i (which now has a new
            // neighbour) is checked next. When the last point was deleted, the scan wraps to 0.
            if (i >= static_cast<int>(Ring.size()))
                i = 0;
        } else if (++i >= n) {
            break;
        }
    }
}

}  // namespace

void RemoveDegenerateRingPoints(TFloorPlanPointArray& Ring)
{
    // The indices are placeholders; only the ring's changes matter here.
    TIntegerArray indices(Ring.size(), 0);
    RemoveDegenerateTracked(Ring, indices);
}

// A ring is refused for any edge no longer than the length tolerance, for an area within the area
// tolerance, or for any crossing between two edges that do not share a point.
bool IsSimpleRing(const TFloorPlanPointArray& Ring)
{
    const int n = static_cast<int>(Ring.size());
    if (n < 3)
        return false;
    const TTolerances tol = RingTolerances(Ring);
    for (int k = 0; k < n; ++k)
        if (RingDistanceSq(Ring[k], Ring[(k + 1) % n]) <= tol.Len * tol.Len)
            return false;
    if (std::fabs(RingDoubleArea(Ring)) <= tol.Area)
        return false;
    for (int i = 0; i < n; ++i)
        for (int j = i + 2; j < n; ++j) {
            // Edges 0 and n-1 share point 0, so they are adjacent. Because j starts at i + 2,
            // every other adjacent pair is already skipped; with four points only (0,2) and (1,3)
            // are tested.
            if (i == 0 && j == n - 1)
                continue;
            if (RingSegmentsIntersect(Ring[i], Ring[i + 1], Ring[j], Ring[(j + 1) % n], tol.Area,
                                      tol.Len))
                return false;
        }
    return true;
}

// ---- preparation, inset, triangulation ----

bool GetFloorPlanRing(const TFloorPlan* Plan, TFloorPlanPointArray& Ring, std::string& Message,
                      TIntegerArray* PlanIndices)
{
    // The outputs are cleared first, so an early failure leaves them empty.
    Ring.clear();
    Message.clear();
    if (PlanIndices)
        PlanIndices->clear();
    if (!Plan)
        return Fail(Message, "Floor plan is nil");
    if (!Plan->ValidatePolygon(Message))
        return false;
    Ring = Plan->GetOpenPoints();
    // The identity map to start with: entry k is the plan point number of ring point k.
    TIntegerArray indices(Ring.size());
    for (size_t i = 0; i < indices.size(); ++i)
        indices[i] = static_cast<int32_t>(i);
    RemoveDegenerateTracked(Ring, indices);
    // After this step the double area is zero or negative, and the numbers are reversed in step
    // with the points. EdgeOutward and the inset's offset direction both depend on this
    // orientation.
    if (RingDoubleArea(Ring) > 0) {
        ReverseRing(Ring);
        std::reverse(indices.begin(), indices.end());
    }
    if (PlanIndices)
        *PlanIndices = std::move(indices);
    // Checked after the move, so PlanIndices is filled even when this fails.
    if (Ring.size() < 3)
        return Fail(Message, "Floor-plan polygon has fewer than three usable points");
    return true;
}

// Each output point is where the offset lines of its two edges meet. The result must then be a
// simple ring that is smaller, inside the outline, never crossing it, and the same way round.
bool InsetFloorPlanRing(const TFloorPlanPointArray& Ring, TFloorPlanPointArray& Inset,
                        std::string& Message, float Distance, const TIntegerArray* PointNumbers)
{
    assert(!PointNumbers || PointNumbers->size() == Ring.size());
    // Reports plan point numbers when they are given, so that messages match the user's numbering.
    const auto number = [&](int i) {
        return std::to_string(PointNumbers ? (*PointNumbers)[i] : i);
    };
    Inset.clear();
    Message.clear();
    const int n = static_cast<int>(Ring.size());
    if (n < 3)
        return Fail(Message, "Cannot inset a polygon with fewer than three points");
    // The negated test also refuses NaN.
    if (!(Distance > 0))
        return Fail(Message, "Inset distance must be positive");

    const TTolerances tol = RingTolerances(Ring);
    Inset.resize(n);
    for (int i = 0; i < n; ++i) {
        const TFloorPlanPoint& prev = Ring[(i + n - 1) % n];
        const TFloorPlanPoint& cur = Ring[i];
        const TFloorPlanPoint& next = Ring[(i + 1) % n];
        // The rounding points below are part of the result: keep them.
        const float e1x = Single(static_cast<real>(cur.X) - prev.X);
        const float e1z = Single(static_cast<real>(cur.Z) - prev.Z);
        const float e2x = Single(static_cast<real>(next.X) - cur.X);
        const float e2z = Single(static_cast<real>(next.Z) - cur.Z);
        const real len1 = std::sqrt(static_cast<real>(e1x) * e1x + static_cast<real>(e1z) * e1z);
        const real len2 = std::sqrt(static_cast<real>(e2x) * e2x + static_cast<real>(e2z) * e2z);
        if (len1 <= 1e-7L || len2 <= 1e-7L)
            return Fail(Message, "Cannot inset a polygon with a zero-length edge");
        // Unit normals (e.z, -e.x)/len: the opposite of EdgeOutward's direction, so a positive
        // Distance moves each edge away from the outward side.
        const float n1x = Single(e1z / len1), n1z = Single(-e1x / len1);
        const float n2x = Single(e2z / len2), n2z = Single(-e2x / len2);
        // a1 is a point on the shifted line of edge prev->cur, and a2 a point on the shifted line
        // of edge cur->next.
        const float a1x = Single(prev.X + static_cast<real>(Distance) * n1x);
        const float a1z = Single(prev.Z + static_cast<real>(Distance) * n1z);
        const float a2x = Single(cur.X + static_cast<real>(Distance) * n2x);
        const float a2z = Single(cur.Z + static_cast<real>(Distance) * n2z);
        // The cross product of the two edge directions, which is zero when the edges are parallel.
        const real d = static_cast<real>(e1x) * e2z - static_cast<real>(e1z) * e2x;
        if (std::fabs(d) <= 1e-7L) {
            // Both edges on one line running on: their offset lines are one line too.
            if (static_cast<real>(e1x) * e2x + static_cast<real>(e1z) * e2z <= 0)
                return Fail(Message, "Inset is unstable at polygon point " + number(i));
            Inset[i] = MakeFloorPlanPoint(a2x, a2z);
            continue;
        }
        // Solves a1 + t*e1 = a2 + s*e2 for t. For prev (0,0), cur (10,0), next (10,10) and
        // Distance 1: a1 (0,-1), a2 (11,0), d 100, t 1.1, giving the point (11,-1), one unit off
        // both edges.
        const real t =
            ((static_cast<real>(a2x) - a1x) * e2z - (static_cast<real>(a2z) - a1z) * e2x) / d;
        Inset[i] = MakeFloorPlanPoint(Single(a1x + t * e1x), Single(a1z + t * e1z));
    }

    if (!IsSimpleRing(Inset))
        return Fail(Message, "Inset would create a degenerate or self-intersecting ring");
    const real ringArea = RingDoubleArea(Ring);
    const real insetArea = RingDoubleArea(Inset);
    // The inset must be smaller by more than the area tolerance; an offset that grows the ring or
    // leaves it the same size fails here.
    if (std::fabs(insetArea) >= std::fabs(ringArea) - tol.Area)
        return Fail(Message, "Inset does not produce a smaller ring");
    for (int i = 0; i < n; ++i) {
        // Each inset point must lie inside the outline or on it.
        if (!PointInRing(Inset[i], Ring, tol.Area, tol.Len))
            return Fail(Message, "Inset leaves the outside footprint at point " + number(i));
        for (int j = 0; j < n; ++j)
            if (RingSegmentsIntersect(Inset[i], Inset[(i + 1) % n], Ring[j], Ring[(j + 1) % n],
                                      tol.Area, tol.Len))
                return Fail(Message, "Inset crosses the outside footprint");
    }
    if ((insetArea < 0) != (ringArea < 0))
        return Fail(Message, "Inset reverses polygon orientation");
    // An inset past the inradius of a convex outline turns it half round: the orientation
    // is kept but every edge runs backwards, which would put the inner wall face outside.
    for (int i = 0; i < n; ++i) {
        const int j = (i + 1) % n;
        const real dot = (static_cast<real>(Inset[j].X) - Inset[i].X) *
                             (static_cast<real>(Ring[j].X) - Ring[i].X) +
                         (static_cast<real>(Inset[j].Z) - Inset[i].Z) *
                             (static_cast<real>(Ring[j].Z) - Ring[i].Z);
        // Zero also fails, so an inset edge that collapsed or turned square to its outline edge is
        // refused too.
        if (dot <= 0)
            return Fail(Message, "Inset reverses polygon orientation");
    }
    return true;
}

// Ear clipping. The result holds indices into Ring, three per triangle, in the ring's winding; n
// points give n - 2 triangles.
bool TriangulateFloorPlanRing(const TFloorPlanPointArray& Ring, TIntegerArray& Triangles,
                              std::string& Message)
{
    Triangles.clear();
    Message.clear();
    const int n = static_cast<int>(Ring.size());
    if (n < 3)
        return Fail(Message, "Cannot triangulate fewer than three points");
    // Orientation of the ring, so that the convex-corner and containment tests work either way
    // round.
    const real sign = RingDoubleArea(Ring) < 0 ? -1 : 1;
    const real areaTol = RingTolerances(Ring).Area;
    Triangles.reserve(3 * static_cast<size_t>(n - 2));

    // The ring indices still left in the polygon; each clipped ear removes its tip.
    TIntegerArray remaining(n);
    for (int i = 0; i < n; ++i)
        remaining[i] = i;
    int m = n;
    int64_t steps = 0;
    // Each pass removes one point, so a successful run needs only n - 3 steps; the n*n bound
    // guards the loop.
    const int64_t limit = static_cast<int64_t>(n) * n;
    while (m > 3) {
        int ear = -1;
        for (int i = 0; i < m && ear < 0; ++i) {
            const int prev = (i + m - 1) % m, next = (i + 1) % m;
            const TFloorPlanPoint& a = Ring[remaining[prev]];
            const TFloorPlanPoint& b = Ring[remaining[i]];
            const TFloorPlanPoint& c = Ring[remaining[next]];
            // The corner must be convex by more than the area tolerance. Straight and reflex
            // corners are skipped, and the negated form also skips NaN.
            if (!(RingCross(a, b, c) * sign > areaTol))
                continue;
            bool empty = true;
            // Only points still remaining are tested, apart from the corner's own three.
            for (int k = 0; k < m && empty; ++k)
                if (k != prev && k != i && k != next &&
                    PointInTriangle(Ring[remaining[k]], a, b, c, sign, areaTol))
                    empty = false;
            if (empty)
                ear = i;
        }
        // No corner qualified, which can happen with near-degenerate input even after IsSimpleRing
        // has passed.
        if (ear < 0)
            return Fail(Message, "Could not triangulate the simple floor-plan polygon");
        // The triangle is stored as prev, tip, next, so its winding follows the ring.
        Triangles.push_back(remaining[(ear + m - 1) % m]);
        Triangles.push_back(remaining[ear]);
        Triangles.push_back(remaining[(ear + 1) % m]);
        remaining.erase(remaining.begin() + ear);
        --m;
        if (++steps > limit)
            return Fail(Message, "Polygon triangulation exceeded its safety limit");
    }
    // The last three points form the final triangle.
    Triangles.push_back(remaining[0]);
    Triangles.push_back(remaining[1]);
    Triangles.push_back(remaining[2]);
    return true;
}

// ---- mesh helpers ----

TRingBounds RingBounds(const TFloorPlanPointArray& Ring)
{
    TRingBounds b;
    if (Ring.empty())
        return b;
    b.MinX = b.MaxX = Ring[0].X;
    b.MinZ = b.MaxZ = Ring[0].Z;
    for (const TFloorPlanPoint& p : Ring) {
        b.MinX = std::min(b.MinX, p.X);
        b.MaxX = std::max(b.MaxX, p.X);
        b.MinZ = std::min(b.MinZ, p.Z);
        b.MaxZ = std::max(b.MaxZ, p.Z);
    }
    return b;
}

namespace {

// (v - Min) / (Max - Min) in singles, or in extended precision when a single difference
// would overflow.
float PlanarCoordinate(float v, float Min, float Max)
{
    float e = Max - Min;
    const float d = v - Min;
    if (std::isfinite(e) && std::isfinite(d)) {
        // A near-zero span counts as 1, so a flat ring gives the plain offset instead of dividing
        // by zero: with Min = Max = 5, v = 5 gives 0.
        if (std::fabs(e) < 1e-12f)
            e = 1;
        return d / e;
    }
    // Reached only when a single difference overflowed, so the span here is not near zero. With
    // Min -3e38 and Max 3e38 the span 6e38 exceeds the single range; v = 0 gives 0.5.
    const real el = static_cast<real>(Max) - Min;
    return Single((static_cast<real>(v) - Min) / el);
}

}  // namespace

// Maps a point to 0..1 on each axis across the given bounds.
TVec2 PlanarUV(const TFloorPlanPoint& p, float MinX, float MaxX, float MinZ, float MaxZ)
{
    return {PlanarCoordinate(p.X, MinX, MaxX), PlanarCoordinate(p.Z, MinZ, MaxZ)};
}

// Cum[k] is the perimeter length up to point k, and Total is the whole length (1 when the ring has
// practically no length). A square of side 10 gives Cum 0, 10, 20, 30 and Total 40.
void CumulativePerimeter(const TFloorPlanPointArray& Ring, TSingleArray& Cum, float& Total)
{
    const int n = static_cast<int>(Ring.size());
    Cum.assign(n, 0.0f);
    float sum = 0;
    for (int k = 0; k < n; ++k) {
        Cum[k] = sum;
        sum += Single(std::sqrt(RingDistanceSq(Ring[k], Ring[(k + 1) % n])));
    }
    if (std::isfinite(sum)) {
        Total = sum <= 1e-12f ? 1.0f : sum;
        return;
    }
    // Edges near the single range: the same ratios, summed wide and scaled into range.
    std::vector<real> wide(n);
    real total = 0;
    for (int k = 0; k < n; ++k) {
        wide[k] = total;
        total += std::sqrt(RingDistanceSq(Ring[k], Ring[(k + 1) % n]));
    }
    // Cum already holds fractions here, and Total is 1, so callers dividing Cum by Total get the
    // same ratios as in the single path.
    for (int k = 0; k < n; ++k)
        Cum[k] = Single(wide[k] / total);
    Total = 1;
}

// Lifts the plan point (X, Z) to height Y.
int32_t AddPlanVertex(TMeshData& Mesh, const TFloorPlanPoint& PlanPoint, const TVec3& Normal,
                      float Y, const TVec3& Colour, const TVec2& UV)
{
    return Mesh.AddVertex(TMeshVertex{Vec3(PlanPoint.X, Y, PlanPoint.Z), Normal, Colour, UV});
}

// One vertex per ring point, in order. The returned mesh indices are what AddRingTriangles uses to
// map triangulation indices to vertices.
TIntegerArray AddRingVertices(TMeshData& Mesh, const TFloorPlanPointArray& Ring,
                              const TVec3& Normal, float Y, const TVec3& Colour,
                              const TRingBounds& Bounds)
{
    TIntegerArray indices;
    indices.reserve(Ring.size());
    for (const TFloorPlanPoint& p : Ring)
        indices.push_back(
            AddPlanVertex(Mesh, p, Normal, Y, Colour,
                          PlanarUV(p, Bounds.MinX, Bounds.MaxX, Bounds.MinZ, Bounds.MaxZ)));
    return indices;
}

void AddRingTriangles(TMeshData& Mesh, const TIntegerArray& Triangles, const TIntegerArray& Indices,
                      bool Flip)
{
    // A trailing incomplete triple is ignored.
    for (size_t t = 0; t + 2 < Triangles.size(); t += 3) {
        const int32_t a = Indices[Triangles[t]], b = Indices[Triangles[t + 1]],
                      c = Indices[Triangles[t + 2]];
        // Swapping two corners reverses the winding, for faces seen from below.
        if (Flip)
            Mesh.AddTriangle(a, c, b, 0);
        else
            Mesh.AddTriangle(a, b, c, 0);
    }
}

// ---- builders ----

namespace {

const TVec3 kUp{0, 1, 0};
const TVec3 kDown{0, -1, 0};
const TVec3 kSlabColour{0.72f, 0.72f, 0.72f};
const TVec3 kWallColour{0.82f, 0.82f, 0.82f};
const TVec3 kRoofColour{0.68f, 0.68f, 0.68f};

// The unit vector along (x, y, z), taken in extended precision so that components near
// the single range do not overflow; zero for a zero vector.
TVec3 WideNormalize(real x, real y, real z)
{
    const real len = std::sqrt(x * x + y * y + z * z);
    // The negated test also catches a NaN length.
    if (!(len > 1e-9L))
        return {0, 0, 0};
    return Vec3(Single(x / len), Single(y / len), Single(z / len));
}

// Outward normal of the edge P -> Q of a prepared ring.
TVec3 EdgeOutward(const TFloorPlanPoint& P, const TFloorPlanPoint& Q)
{
    // The edge direction turned a quarter turn. The extended path is used when a component or the
    // squared length would overflow.
    const TVec3 single = Vec3(P.Z - Q.Z, 0, Q.X - P.X);
    if (std::isfinite(single.X) && std::isfinite(single.Z) &&
        std::isfinite(single.X * single.X + single.Z * single.Z))
        return Vec3Normalize(single);
    return WideNormalize(static_cast<real>(P.Z) - Q.Z, 0, static_cast<real>(Q.X) - P.X);
}

// Normal of the triangle A, B, C by the right-hand rule.
TVec3 TriangleNormal(const TVec3& A, const TVec3& B, const TVec3& C)
{
    // The extended path is used when the single cross product or its squared length is not finite.
    const TVec3 single = Vec3Cross(Vec3Sub(B, A), Vec3Sub(C, A));
    if (std::isfinite(single.X) && std::isfinite(single.Y) && std::isfinite(single.Z) &&
        std::isfinite(Vec3Dot(single, single)))
        return Vec3Normalize(single);
    const real ux = static_cast<real>(B.X) - A.X, uy = static_cast<real>(B.Y) - A.Y,
               uz = static_cast<real>(B.Z) - A.Z;
    const real vx = static_cast<real>(C.X) - A.X, vy = static_cast<real>(C.Y) - A.Y,
               vz = static_cast<real>(C.Z) - A.Z;
    return WideNormalize(uy * vz - uz * vy, uz * vx - ux * vz, ux * vy - uy * vx);
}

// Every position, normal and UV finite: what a mesh needs to be drawn, picked and saved.
bool MeshIsFinite(const TMeshData& Mesh)
{
    // Colours are not checked.
    for (const TMeshVertex& v : Mesh.Vertices)
        if (!std::isfinite(v.Position.X) || !std::isfinite(v.Position.Y) ||
            !std::isfinite(v.Position.Z) || !std::isfinite(v.Normal.X) ||
            !std::isfinite(v.Normal.Y) || !std::isfinite(v.Normal.Z) || !std::isfinite(v.UV.U) ||
            !std::isfinite(v.UV.V))
            return false;
    return true;
}

// The common end of the three builders.
bool FinishBuild(TMeshData& Mesh, std::string& Message)
{
    // The mesh is cleared so that a caller never receives a partial or unusable mesh.
    if (!MeshIsFinite(Mesh)) {
        Mesh.Clear();
        return Fail(Message, "Floor-plan geometry is too large to build");
    }
    Mesh.RebuildEdges();
    return true;
}

// The common start of the three builders: clear, prepare the ring, check the settings.
bool BeginBuild(TMeshData* Mesh, const TFloorPlan* Plan, const char* NilMessage,
                TFloorPlanPointArray& Ring, std::string& Message,
                TIntegerArray* PlanIndices = nullptr)
{
    Message.clear();
    if (!Mesh)
        return Fail(Message, NilMessage);
    // Cleared before the ring is prepared, so any failure here or in a builder's triangulation or
    // inset leaves the mesh empty.
    Mesh->Clear();
    if (!GetFloorPlanRing(Plan, Ring, Message, PlanIndices))
        return false;
    // Plan is known to be non-null here, because GetFloorPlanRing refuses nullptr.
    return Plan->ValidateSettings(Message);
}

// Each corner gets its own vertex with the shared normal, so every face is shaded flat and has its
// own UVs. Callers pass exactly four corners.
void AddQuadOf(TMeshData& Mesh, const TVec3& Normal, const TVec3& Colour,
               std::initializer_list<std::pair<TVec3, TVec2>> Corners)
{
    int32_t idx[4];
    int k = 0;
    for (const auto& [position, uv] : Corners)
        idx[k++] = Mesh.AddVertex(TMeshVertex{position, Normal, Colour, uv});
    Mesh.AddQuad(idx[0], idx[1], idx[2], idx[3], 0);
}

TVec3 At(const TFloorPlanPoint& p, float Y)
{
    return Vec3(p.X, Y, p.Z);
}

}  // namespace

// The top face is at SlabThickness facing up, the bottom face at 0 facing down with flipped
// winding, and one side quad per edge joins them.
bool BuildFloorPlanSlabMesh(TMeshData* Mesh, const TFloorPlan* Plan, std::string& Message)
{
    TFloorPlanPointArray ring;
    if (!BeginBuild(Mesh, Plan, "Slab destination mesh is nil", ring, Message))
        return false;
    TIntegerArray triangles;
    if (!TriangulateFloorPlanRing(ring, triangles, Message))
        return false;
    const float s = Plan->Settings().SlabThickness;
    const int n = static_cast<int>(ring.size());
    const TRingBounds bounds = RingBounds(ring);
    // n top vertices, n bottom vertices and four vertices for each of the n side quads.
    Mesh->Vertices.reserve(6 * static_cast<size_t>(n));

    AddRingTriangles(*Mesh, triangles, AddRingVertices(*Mesh, ring, kUp, s, kSlabColour, bounds),
                     false);
    AddRingTriangles(*Mesh, triangles, AddRingVertices(*Mesh, ring, kDown, 0, kSlabColour, bounds),
                     true);
    for (int k = 0; k < n; ++k) {
        const TFloorPlanPoint& P = ring[k];
        const TFloorPlanPoint& Q = ring[(k + 1) % n];
        const TVec2 uvP = PlanarUV(P, bounds.MinX, bounds.MaxX, bounds.MinZ, bounds.MaxZ);
        const TVec2 uvQ = PlanarUV(Q, bounds.MinX, bounds.MaxX, bounds.MinZ, bounds.MaxZ);
        AddQuadOf(*Mesh, EdgeOutward(P, Q), kSlabColour,
                  {{At(P, 0), uvP}, {At(Q, 0), uvQ}, {At(Q, s), uvQ}, {At(P, s), uvP}});
    }
    return FinishBuild(*Mesh, Message);
}

// For each edge: an outer face along the outline, an inner face along the inset, and top and
// bottom strips between them, from SlabThickness up to Height.
bool BuildFloorPlanWallMesh(TMeshData* Mesh, const TFloorPlan* Plan, std::string& Message)
{
    TFloorPlanPointArray outer;
    TIntegerArray planIndices;
    if (!BeginBuild(Mesh, Plan, "Wall destination mesh is nil", outer, Message, &planIndices))
        return false;
    const TFloorSettings& settings = Plan->Settings();
    TFloorPlanPointArray inner;
    // The plan indices make inset errors name the user's point numbers.
    if (!InsetFloorPlanRing(outer, inner, Message, settings.WallThickness, &planIndices))
        return false;
    const float base = settings.SlabThickness, top = settings.Height;
    const int n = static_cast<int>(outer.size());
    const TRingBounds b = RingBounds(outer);
    TSingleArray cum;
    float total = 1;
    CumulativePerimeter(outer, cum, total);
    // Four quads of four vertices for each edge.
    Mesh->Vertices.reserve(16 * static_cast<size_t>(n));

    auto uv = [&](const TFloorPlanPoint& p) { return PlanarUV(p, b.MinX, b.MaxX, b.MinZ, b.MaxZ); };
    for (int k = 0; k < n; ++k) {
        const int j = (k + 1) % n;
        const TFloorPlanPoint &Ok = outer[k], &Oj = outer[j], &Ik = inner[k], &Ij = inner[j];
        const float u0 = cum[k] / total;
        // The last edge ends at 1 instead of wrapping back to Cum[0] = 0. For a square of side 10,
        // edge 3 runs from 0.75 to 1.
        const float u1 = j == 0 ? 1.0f : cum[j] / total;
        const TVec3 out = EdgeOutward(Ok, Oj);
        AddQuadOf(*Mesh, out, kWallColour,
                  {{At(Ok, base), {u0, 1}},
                   {At(Oj, base), {u1, 1}},
                   {At(Oj, top), {u1, 0}},
                   {At(Ok, top), {u0, 0}}});
        // The corners run the opposite way and the normal is flipped, because this face looks into
        // the building.
        AddQuadOf(*Mesh, Vec3Scale(out, -1), kWallColour,
                  {{At(Ik, base), {u0, 1}},
                   {At(Ik, top), {u0, 0}},
                   {At(Ij, top), {u1, 0}},
                   {At(Ij, base), {u1, 1}}});
        // The top strip joins the outer edge to the inner edge; the bottom strip below it uses the
        // reverse corner order.
        AddQuadOf(*Mesh, kUp, kWallColour,
                  {{At(Ok, top), uv(Ok)},
                   {At(Oj, top), uv(Oj)},
                   {At(Ij, top), uv(Ij)},
                   {At(Ik, top), uv(Ik)}});
        AddQuadOf(*Mesh, kDown, kWallColour,
                  {{At(Ok, base), uv(Ok)},
                   {At(Ik, base), uv(Ik)},
                   {At(Ij, base), uv(Ij)},
                   {At(Oj, base), uv(Oj)}});
    }
    return FinishBuild(*Mesh, Message);
}

bool BuildFloorPlanRoofMesh(TMeshData* Mesh, const TFloorPlan* Plan, std::string& Message)
{
    TFloorPlanPointArray outer;
    TIntegerArray planIndices;
    if (!BeginBuild(Mesh, Plan, "Roof destination mesh is nil", outer, Message, &planIndices))
        return false;
    const TFloorSettings& settings = Plan->Settings();
    // No roof returns success with the mesh left empty.
    if (settings.RoofType == rtNone)
        return true;
    TIntegerArray triangles;
    if (!TriangulateFloorPlanRing(outer, triangles, Message))
        return false;
    const float base = settings.Height;
    const TRingBounds b = RingBounds(outer);

    // A flat roof is the triangulated outline at Height, with no inset.
    if (settings.RoofType == rtFlat) {
        AddRingTriangles(*Mesh, triangles, AddRingVertices(*Mesh, outer, kUp, base, kRoofColour, b),
                         false);
        return FinishBuild(*Mesh, Message);
    }
    if (settings.RoofType != rtTruncatedPyramid)
        return Fail(Message, "Unknown floor-plan roof type");

    TFloorPlanPointArray inner;
    // The truncated pyramid slopes from the outline at Height to the outline inset by RoofInset at
    // Height + RoofRise.
    if (!InsetFloorPlanRing(outer, inner, Message, settings.RoofInset, &planIndices))
        return false;
    const float top = settings.Height + settings.RoofRise;
    const int n = static_cast<int>(outer.size());
    TSingleArray cum;
    float total = 1;
    CumulativePerimeter(outer, cum, total);
    // Four vertices for each slope quad and n for the cap.
    Mesh->Vertices.reserve(5 * static_cast<size_t>(n));
    for (int k = 0; k < n; ++k) {
        const int j = (k + 1) % n;
        const TFloorPlanPoint &Ok = outer[k], &Oj = outer[j], &Ik = inner[k], &Ij = inner[j];
        const float u0 = cum[k] / total;
        const float u1 = j == 0 ? 1.0f : cum[j] / total;
        const TVec3 A = At(Ok, base), Bp = At(Oj, base), C = At(Ij, top);
        // The slope normal comes from three of the quad's corners.
        const TVec3 slope = TriangleNormal(A, Bp, C);
        AddQuadOf(*Mesh, slope, kRoofColour,
                  {{A, {u0, 0}}, {Bp, {u1, 1}}, {C, {u1, 1}}, {At(Ik, top), {u0, 0}}});
    }
    // If triangulating the cap fails, the slopes are already in the mesh, so the mesh is cleared
    // to keep the empty-on-failure rule.
    const TIntegerArray capIndices = AddRingVertices(*Mesh, inner, kUp, top, kRoofColour, b);
    TIntegerArray capTriangles;
    if (!TriangulateFloorPlanRing(inner, capTriangles, Message)) {
        Mesh->Clear();
        return false;
    }
    AddRingTriangles(*Mesh, capTriangles, capIndices, false);
    return FinishBuild(*Mesh, Message);
}
