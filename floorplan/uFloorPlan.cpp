/*
 * Implements the floor-plan settings checks, the extended-precision geometry predicates and the
 * TFloorPlan class that edits and validates a plan. A closed outline is stored with a copy of its
 * first point at the end. PointCount and GetOpenPoints hide that copy, and each point edit
 * rebuilds or patches the array so the copy stays equal to the first point. Each setter compares
 * before writing and calls Bump only on a real change. ValidatePolygon derives its tolerances from
 * the outline's extent and passes them to the predicates: edge lengths, then area, then reversals,
 * then edge crossings.
 */
#include "floorplan/uFloorPlan.h"

#include "base/uErrors.h"

#include <algorithm>
#include <cmath>

TFloorPlanPoint MakeFloorPlanPoint(float X, float Z)
{
    return {X, Z};
}

TFloorSettings DefaultFloorSettings()
{
    return TFloorSettings{};
}

bool FloorSettingsFinite(const TFloorSettings& s)
{
    return IsFiniteSingle(s.Height) && IsFiniteSingle(s.WallThickness) &&
           IsFiniteSingle(s.SlabThickness) && IsFiniteSingle(s.RoofRise) &&
           IsFiniteSingle(s.RoofInset);
}

bool FloorSettingsStorable(const TFloorSettings& s)
{
    return FloorSettingsFinite(s) && s.RoofType >= rtNone && s.RoofType <= rtTruncatedPyramid;
}

// The checks run in order and the first failure sets Message. Writing the tests as !(x > 0) makes
// a NaN fail them as well. Example: Height 0.2 with SlabThickness 0.2 passes the positivity checks
// but fails "above the slab".
bool ValidateFloorSettings(const TFloorSettings& s, std::string& Message)
{
    Message.clear();
    auto fail = [&](const char* text) {
        Message = text;
        return false;
    };
    if (!FloorSettingsFinite(s))
        return fail("Floor-plan settings contain a non-finite value");
    if (!(s.Height > 0))
        return fail("Floor-plan height must be positive");
    if (!(s.WallThickness > 0))
        return fail("Floor-plan wall thickness must be positive");
    if (!(s.SlabThickness > 0))
        return fail("Floor-plan slab thickness must be positive");
    if (!(s.Height > s.SlabThickness))
        return fail("Floor-plan height must be above the slab");
    // None and flat roofs only need a rise and inset that are not negative, so zero is allowed. A
    // truncated pyramid needs both to be strictly positive. Any other stored value is reported as
    // unknown.
    if (s.RoofType == rtNone || s.RoofType == rtFlat) {
        if (!(s.RoofRise >= 0))
            return fail("Floor-plan roof rise cannot be negative");
        if (!(s.RoofInset >= 0))
            return fail("Floor-plan roof inset cannot be negative");
    } else if (s.RoofType == rtTruncatedPyramid) {
        if (!(s.RoofRise > 0))
            return fail("Truncated-pyramid roof rise must be positive");
        if (!(s.RoofInset > 0))
            return fail("Truncated-pyramid roof inset must be positive");
    } else {
        return fail("Unknown floor-plan roof type");
    }
    return true;
}

// ---- predicates ----

bool IsFiniteSingle(float x)
{
    return std::isfinite(x);
}

bool FloorPlanPointsEqual(const TFloorPlanPoint& a, const TFloorPlanPoint& b)
{
    return a.X == b.X && a.Z == b.Z;
}

// Each coordinate is widened before subtracting, so the float difference is not rounded back to
// single precision.
long double FloorPlanDistanceSq(const TFloorPlanPoint& a, const TFloorPlanPoint& b)
{
    const long double dx = static_cast<long double>(a.X) - b.X;
    const long double dz = static_cast<long double>(a.Z) - b.Z;
    return dx * dx + dz * dz;
}

// Gives twice the signed area of triangle a, b, c: zero when the points are collinear, and its
// sign tells which side of line ab c lies on. Example: a=(0,0), b=(1,0), c=(0,1) gives 1*1 - 0*0 =
// 1.
long double FloorPlanCross(const TFloorPlanPoint& a, const TFloorPlanPoint& b,
                           const TFloorPlanPoint& c)
{
    const long double ax = a.X, az = a.Z;
    return (b.X - ax) * (c.Z - az) - (b.Z - az) * (c.X - ax);
}

// A cross product beyond AreaTol means a turn. Otherwise the dot product of the outgoing step
// (c-b) with the incoming step (b-a) decides the kind. Example: a=(0,0), b=(1,0), c=(0,0) gives
// cross 0 and dot -1, so the result is Reverse.
TFloorPlanCorner FloorPlanCornerKind(const TFloorPlanPoint& a, const TFloorPlanPoint& b,
                                     const TFloorPlanPoint& c, long double AreaTol)
{
    if (std::fabs(FloorPlanCross(a, b, c)) > AreaTol)
        return TFloorPlanCorner::Turn;
    const long double dot =
        (static_cast<long double>(c.X) - b.X) * (static_cast<long double>(b.X) - a.X) +
        (static_cast<long double>(c.Z) - b.Z) * (static_cast<long double>(b.Z) - a.Z);
    return dot < -AreaTol ? TFloorPlanCorner::Reverse : TFloorPlanCorner::Straight;
}

// Shoelace sum, where index (i+1) % n joins the last point back to the first. Example: the square
// (0,0),(1,0),(1,1),(0,1) sums 0+1+1+0 = 2, twice its area of 1.
long double FloorPlanDoubleArea(const TFloorPlanPointArray& Points, int n)
{
    if (n <= 0)
        return 0;
    long double sum = 0;
    for (int i = 0; i < n; ++i) {
        const TFloorPlanPoint& p = Points[i];
        const TFloorPlanPoint& q = Points[(i + 1) % n];
        sum += static_cast<long double>(p.X) * q.Z - static_cast<long double>(q.X) * p.Z;
    }
    return sum;
}

// The point must be collinear with ab within CrossTol and also inside ab's bounding box grown by
// BoxTol.
bool PointOnFloorPlanSegment(const TFloorPlanPoint& a, const TFloorPlanPoint& b,
                             const TFloorPlanPoint& p, long double CrossTol, long double BoxTol)
{
    if (std::fabs(FloorPlanCross(a, b, p)) > CrossTol)
        return false;
    const long double minX = std::min(a.X, b.X) - BoxTol, maxX = std::max(a.X, b.X) + BoxTol;
    const long double minZ = std::min(a.Z, b.Z) - BoxTol, maxZ = std::max(a.Z, b.Z) + BoxTol;
    return p.X >= minX && p.X <= maxX && p.Z >= minZ && p.Z <= maxZ;
}

bool FloorPlanSegmentsIntersect(const TFloorPlanPoint& a, const TFloorPlanPoint& b,
                                const TFloorPlanPoint& c, const TFloorPlanPoint& d,
                                long double CrossTol, long double BoxTol)
{
    // Both ways of meeting need the boxes to overlap (a crossing point lies in both, an
    // endpoint on the other segment lies in its box grown by BoxTol): most pairs of a
    // polygon's edges end here, before any cross product.
    if (std::max(c.X, d.X) < std::min(a.X, b.X) - BoxTol ||
        std::min(c.X, d.X) > std::max(a.X, b.X) + BoxTol ||
        std::max(c.Z, d.Z) < std::min(a.Z, b.Z) - BoxTol ||
        std::min(c.Z, d.Z) > std::max(a.Z, b.Z) + BoxTol)
        return false;
    // d1 and d2 place c and d against line ab; d3 and d4 place a and b against line cd.
    const long double d1 = FloorPlanCross(a, b, c);
    const long double d2 = FloorPlanCross(a, b, d);
    const long double d3 = FloorPlanCross(c, d, a);
    const long double d4 = FloorPlanCross(c, d, b);
    // A proper crossing needs both pairs of endpoints strictly on opposite sides by more than
    // CrossTol. A near-zero value falls through to the endpoint tests below, so touching counts as
    // intersecting.
    const bool cdOpposite = (d1 > CrossTol && d2 < -CrossTol) || (d1 < -CrossTol && d2 > CrossTol);
    const bool abOpposite = (d3 > CrossTol && d4 < -CrossTol) || (d3 < -CrossTol && d4 > CrossTol);
    if (cdOpposite && abOpposite)
        return true;
    if (std::fabs(d1) <= CrossTol && PointOnFloorPlanSegment(a, b, c, CrossTol, BoxTol))
        return true;
    if (std::fabs(d2) <= CrossTol && PointOnFloorPlanSegment(a, b, d, CrossTol, BoxTol))
        return true;
    if (std::fabs(d3) <= CrossTol && PointOnFloorPlanSegment(c, d, a, CrossTol, BoxTol))
        return true;
    if (std::fabs(d4) <= CrossTol && PointOnFloorPlanSegment(c, d, b, CrossTol, BoxTol))
        return true;
    return false;
}

// ---- the plan ----

TFloorPlan::TFloorPlan(uint32_t Id, std::string Name) : FId(Id), FName(std::move(Name)) {}

void TFloorPlan::Bump()
{
    // The revision wraps; signed overflow would be undefined, so step in unsigned.
    FRevision = static_cast<int64_t>(static_cast<uint64_t>(FRevision) + 1u);
}

void TFloorPlan::SetId(uint32_t Id)
{
    if (Id == FId)
        return;
    FId = Id;
    Bump();
}

void TFloorPlan::SetName(const std::string& Name)
{
    if (Name == FName)
        return;
    FName = Name;
    Bump();
}

// Refused settings return false and change nothing. Equal settings return true without a bump.
// Storable settings are finite, so no NaN can make the == test fail here.
bool TFloorPlan::SetSettings(const TFloorSettings& Settings)
{
    if (!FloorSettingsStorable(Settings))
        return false;
    if (Settings == FSettings)
        return true;
    FSettings = Settings;
    Bump();
    return true;
}

// Writes the value as given, with no bump and no check.
void TFloorPlan::SetRevision(int64_t Revision)
{
    FRevision = Revision;
}

// Needs at least two stored points with the last equal to the first. A one-point plan stored as
// {P,P} therefore counts as closed, with PointCount 1.
bool TFloorPlan::IsClosed() const
{
    return FPoints.size() > 1 && FloorPlanPointsEqual(FPoints.back(), FPoints.front());
}

// Example: a closed square stores 5 points and reports 4.
int TFloorPlan::PointCount() const
{
    const int stored = StoredPointCount();
    return IsClosed() ? stored - 1 : stored;
}

TFloorPlanPointArray TFloorPlan::GetOpenPoints() const
{
    return TFloorPlanPointArray(FPoints.begin(), FPoints.begin() + PointCount());
}

TFloorPlanPoint TFloorPlan::GetPoint(int Index) const
{
    if (Index < 0 || Index >= PointCount())
        throw EArgumentOutOfRangeException("Floor-plan point index " + std::to_string(Index) +
                                           " is out of range");
    return FPoints[Index];
}

// Into an empty plan the point is stored twice, so the first point is already closed. Otherwise
// the array is rebuilt from the open points with the new one spliced in. For a closed plan the
// closing copy is taken from the new front. Example: inserting at 0 in a closed square makes the
// new point both the first point and the closing copy, giving 6 stored points.
int TFloorPlan::InsertPoint(const TFloorPlanPoint& Point, int Index)
{
    const int n = PointCount();
    if (Index < 0)
        Index = n;
    if (Index > n)
        return -1;
    if (FPoints.empty()) {
        FPoints = {Point, Point};
        Bump();
        return 0;
    }
    const bool closed = IsClosed();
    TFloorPlanPointArray next;
    next.reserve(n + 2);
    next.insert(next.end(), FPoints.begin(), FPoints.begin() + Index);
    next.push_back(Point);
    next.insert(next.end(), FPoints.begin() + Index, FPoints.begin() + n);
    if (closed)
        next.push_back(next.front());
    FPoints = std::move(next);
    Bump();
    return Index;
}

// Moving point 0 of a closed plan also moves the closing copy, keeping the outline closed. An
// unchanged point returns true without a bump.
bool TFloorPlan::MovePoint(int Index, const TFloorPlanPoint& Point)
{
    const int n = PointCount();
    if (Index < 0 || Index >= n)
        return false;
    if (FloorPlanPointsEqual(FPoints[Index], Point))
        return true;
    const bool closed = IsClosed();
    FPoints[Index] = Point;
    if (closed && Index == 0)
        FPoints.back() = Point;
    Bump();
    return true;
}

// Rebuilds from the open points and re-appends the front, so deleting point 0 makes the former
// point 1 the closing copy. Removing the only open point clears everything, closing copy included.
bool TFloorPlan::DeletePoint(int Index)
{
    const int n = PointCount();
    if (Index < 0 || Index >= n)
        return false;
    if (n > 1) {
        const bool closed = IsClosed();
        TFloorPlanPointArray open = GetOpenPoints();
        open.erase(open.begin() + Index);
        if (closed)
            open.push_back(open.front());
        FPoints = std::move(open);
    } else {
        FPoints.clear();
    }
    Bump();
    return true;
}

void TFloorPlan::ClearPoints()
{
    if (FPoints.empty())
        return;
    FPoints.clear();
    Bump();
}

// A plan with one stored point becomes {P,P}.
void TFloorPlan::ClosePolygon()
{
    if (FPoints.empty() || IsClosed())
        return;
    FPoints.push_back(FPoints.front());
    Bump();
}

// Compares point by point so that an identical array leaves the revision alone.
void TFloorPlan::SetPoints(const TFloorPlanPointArray& Points)
{
    if (Points.size() == FPoints.size() &&
        std::equal(Points.begin(), Points.end(), FPoints.begin(), FloorPlanPointsEqual))
        return;
    FPoints = Points;
    Bump();
}

bool TFloorPlan::ValidatePolygon(std::string& Message) const
{
    Message.clear();
    auto fail = [&](std::string text) {
        Message = std::move(text);
        return false;
    };
    if (FPoints.size() < 2)
        return fail("Floor-plan polygon is empty or has no closing point");
    // Also checks the closing copy, which is why this loop runs over the stored points rather than
    // the open ones.
    for (size_t i = 0; i < FPoints.size(); ++i)
        if (!IsFiniteSingle(FPoints[i].X) || !IsFiniteSingle(FPoints[i].Z))
            return fail("Floor-plan point " + std::to_string(i) + " is not finite");
    if (!IsClosed())
        return fail("Floor-plan polygon is not closed");
    const TFloorPlanPointArray p = GetOpenPoints();
    const int n = static_cast<int>(p.size());
    if (n < 3)
        return fail("Floor-plan polygon needs at least three points");

    long double minX = p[0].X, maxX = p[0].X, minZ = p[0].Z, maxZ = p[0].Z;
    for (const auto& q : p) {
        minX = std::min<long double>(minX, q.X);
        maxX = std::max<long double>(maxX, q.X);
        minZ = std::min<long double>(minZ, q.Z);
        maxZ = std::max<long double>(maxZ, q.Z);
    }
    // The tolerances scale with the outline's larger side, with a floor of 1 for small plans.
    // Example: an extent of 10 gives lenTol 1e-6 and areaTol 100*1e-7 = 1e-5.
    const long double extent = std::max(maxX - minX, maxZ - minZ);
    const long double lenTol = std::max<long double>(extent, 1) * 1e-7L;
    const long double areaTol = std::max<long double>(extent * extent, 1) * 1e-7L;

    // Compares squared lengths against lenTol squared, which avoids taking a square root.
    for (int i = 0; i < n; ++i)
        if (FloorPlanDistanceSq(p[i], p[(i + 1) % n]) <= lenTol * lenTol)
            return fail("Floor-plan edge " + std::to_string(i) + " has zero length");
    if (std::fabs(FloorPlanDoubleArea(p, n)) <= areaTol)
        return fail("Floor-plan polygon has zero area");
    for (int i = 0; i < n; ++i)
        if (FloorPlanCornerKind(p[(i + n - 1) % n], p[i], p[(i + 1) % n], areaTol) ==
            TFloorPlanCorner::Reverse)
            return fail("Floor-plan boundary reverses at point " + std::to_string(i));
    // Tests each pair of edges that are not adjacent. j starts at i+2, and the pair (0, n-1) is
    // skipped because those edges share point 0. Example: n=4 tests only (0,2) and (1,3). areaTol
    // serves as the cross tolerance and lenTol as the box tolerance.
    for (int i = 0; i < n; ++i)
        for (int j = i + 2; j < n; ++j) {
            if (i == 0 && j == n - 1)
                continue;
            if (FloorPlanSegmentsIntersect(p[i], p[i + 1], p[j], p[(j + 1) % n], areaTol, lenTol))
                return fail("Floor-plan edges " + std::to_string(i) + " and " + std::to_string(j) +
                            " intersect");
        }
    return true;
}

bool TFloorPlan::ValidateSettings(std::string& Message) const
{
    return ValidateFloorSettings(FSettings, Message);
}

// The polygon checks run first, so a polygon failure's message is the one returned.
// ValidateSettings clears Message again before its own checks.
bool TFloorPlan::Validate(std::string& Message) const
{
    if (!ValidatePolygon(Message))
        return false;
    return ValidateSettings(Message);
}

// Copies the revision as well and does not bump, so the copy reports the same revision as the
// source. Assigning a plan to itself does nothing.
void TFloorPlan::Assign(const TFloorPlan* Source)
{
    if (!Source)
        throw EArgumentError("Cannot assign a nil floor plan");
    if (Source == this)
        return;
    FId = Source->FId;
    FName = Source->FName;
    FSettings = Source->FSettings;
    FPoints = Source->FPoints;
    FRevision = Source->FRevision;
}

// The id and name given to the constructor are overwritten by Assign.
std::unique_ptr<TFloorPlan> TFloorPlan::Clone() const
{
    auto copy = std::make_unique<TFloorPlan>(0, "");
    copy->Assign(this);
    return copy;
}
