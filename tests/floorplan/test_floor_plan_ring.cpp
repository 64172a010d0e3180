/*
 * Tests the 2D ring helpers beneath the mesh builders. Preparing a plan's ring turns it clockwise,
 * drops repeated, spike and straight points, and records each kept point's plan index.
 * Point-in-ring and simplicity tests are checked too. The inset helper is checked for success and
 * for each distinct failure message as the distance grows, and ear-clipping triangulation for
 * winding and area coverage. In these tests a negative signed double area marks a clockwise ring.
 */
#include "floorplan/uFloorPlanMesh.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Clockwise (prepared) 4 by 3 rectangle centred on the origin.
const TFloorPlanPointArray kRect = {{-2, -1.5f}, {-2, 1.5f}, {2, 1.5f}, {2, -1.5f}};
// Clockwise L and U outlines; point 3 of the L and points 4 and 5 of the U are reflex.
const TFloorPlanPointArray kL = {{0, 0}, {0, 4}, {1, 4}, {1, 1}, {4, 1}, {4, 0}};
const TFloorPlanPointArray kU = {{0, 0}, {0, 4}, {1, 4}, {1, 1}, {4, 1}, {4, 4}, {5, 4}, {5, 0}};
// A nearly equilateral triangle of side 4; its signed area is negative, so it is clockwise like
// the other constants.
const TFloorPlanPointArray kTriangle = {{0, 0}, {2, 3.4641f}, {4, 0}};

// Turns the clockwise constants into counter-clockwise input.
TFloorPlanPointArray Reversed(TFloorPlanPointArray ring)
{
    ReverseRing(ring);
    return ring;
}

TFloorPlan PlanOf(TFloorPlanPointArray points)
{
    // Plans store a closed outline, so the first point is repeated at the end.
    points.push_back(points.front());
    TFloorPlan plan(1, "P");
    plan.SetPoints(points);
    return plan;
}

}  // namespace

TEST(FloorPlanRing, PreparedRingsAreClockwise)
{
    TFloorPlanPointArray ring;
    std::string message;
    // The counter-clockwise input must come back reversed, matching kRect point for point.
    const TFloorPlan ccw = PlanOf(Reversed(kRect));
    ASSERT_TRUE(GetFloorPlanRing(&ccw, ring, message));
    EXPECT_EQ(message, "");
    ASSERT_EQ(ring.size(), 4u);
    EXPECT_LT(RingDoubleArea(ring), 0);
    for (int i = 0; i < 4; ++i)  // the plan's order reversed
        EXPECT_TRUE(FloorPlanPointsEqual(ring[i], kRect[i])) << i;

    const TFloorPlan cw = PlanOf(kRect);
    ASSERT_TRUE(GetFloorPlanRing(&cw, ring, message));
    EXPECT_TRUE(FloorPlanPointsEqual(ring[0], kRect[0]));  // unchanged
    EXPECT_TRUE(FloorPlanPointsEqual(ring[1], kRect[1]));

    // On failure the output ring is left empty.
    EXPECT_FALSE(GetFloorPlanRing(nullptr, ring, message));
    EXPECT_EQ(message, "Floor plan is nil");
    EXPECT_TRUE(ring.empty());
    // A plan with no points fails the closing-point check.
    const TFloorPlan open(1, "Open");
    EXPECT_FALSE(GetFloorPlanRing(&open, ring, message));
    EXPECT_EQ(message, "Floor-plan polygon is empty or has no closing point");
}

TEST(FloorPlanRing, DegenerateCleanupLeavesOnlyCorners)
{
    // Repeated point 2, spike 5 and the straight points 1 and 8 go.
    TFloorPlanPointArray ring = {{0, 0}, {0, 1}, {0, 2}, {0, 2}, {2, 2},
                                 {3, 2}, {2, 2}, {2, 0}, {1, 0}};
    RemoveDegenerateRingPoints(ring);
    const TFloorPlanPointArray expected = {{0, 0}, {0, 2}, {2, 2}, {2, 0}};
    ASSERT_EQ(ring.size(), expected.size());
    for (size_t i = 0; i < ring.size(); ++i)
        EXPECT_TRUE(FloorPlanPointsEqual(ring[i], expected[i])) << i;

    // Four equal points are nothing but degenerate corners, yet cleanup stops at three.
    TFloorPlanPointArray tiny = {{0, 0}, {0, 0}, {0, 0}, {0, 0}};
    RemoveDegenerateRingPoints(tiny);
    EXPECT_EQ(tiny.size(), 3u);  // never below three
}

TEST(FloorPlanRing, PointInRingCountsTheBoundary)
{
    const long double tol = 1e-7L;
    // {1, 3} lies inside the L's long arm.
    EXPECT_TRUE(PointInRing({1, 3}, kL, tol, tol));
    EXPECT_FALSE(PointInRing({3, 3}, kL, tol, tol));  // in the notch
    EXPECT_TRUE(PointInRing({1, 2}, kL, tol, tol));   // on the reflex edge
    EXPECT_TRUE(PointInRing({4, 0}, kL, tol, tol));   // a corner
    EXPECT_FALSE(PointInRing({-0.5f, 0.5f}, kL, tol, tol));
    // A two-point ring encloses nothing, not even its own vertex.
    EXPECT_FALSE(PointInRing({0, 0}, {{0, 0}, {1, 1}}, tol, tol));
    EXPECT_TRUE(IsSimpleRing(kU));
    // The corners cross as a bow-tie, so the ring is not simple.
    EXPECT_FALSE(IsSimpleRing({{0, 0}, {2, 2}, {2, 0}, {0, 2}}));
}

TEST(FloorPlanInset, RectangleShrinksOnEverySide)
{
    // Each side moves d toward the origin; at 1.4 the rectangle, 3 deep, keeps 0.2 of depth.
    for (float d : {0.2f, 0.5f, 1.0f, 1.4f}) {
        TFloorPlanPointArray inset;
        std::string message = "stale";
        ASSERT_TRUE(InsetFloorPlanRing(kRect, inset, message, d)) << d << ": " << message;
        EXPECT_EQ(message, "");
        ASSERT_EQ(inset.size(), 4u);
        for (int i = 0; i < 4; ++i) {
            // copysign moves each coordinate toward zero: X = -2 with d = 0.5 becomes -2 - (-0.5)
            // = -1.5.
            EXPECT_NEAR(inset[i].X, kRect[i].X - std::copysign(d, kRect[i].X), 1e-6)
                << d << " point " << i;
            EXPECT_NEAR(inset[i].Z, kRect[i].Z - std::copysign(d, kRect[i].Z), 1e-6)
                << d << " point " << i;
        }
    }
}

TEST(FloorPlanInset, FailuresTable)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        const char* what;
        TFloorPlanPointArray ring;
        float distance;
        const char* message;
    } cases[] = {
        {"two points",
         {{0, 0}, {1, 0}},
         0.2f,
         "Cannot inset a polygon with fewer than three points"},
        {"zero distance", kRect, 0, "Inset distance must be positive"},
        {"negative distance", kRect, -0.2f, "Inset distance must be positive"},
        {"NaN distance", kRect, nan, "Inset distance must be positive"},
        {"repeated point",
         {{-2, -1.5f}, {-2, 1.5f}, {-2, 1.5f}, {2, 1.5f}, {2, -1.5f}},
         0.2f,
         "Cannot inset a polygon with a zero-length edge"},
        {"rectangle collapses", kRect, 1.5f,
         "Inset would create a degenerate or self-intersecting ring"},
        {"rectangle inside out", kRect, 1.7f, "Inset reverses polygon orientation"},
        {"rectangle past both axes", kRect, 3, "Inset crosses the outside footprint"},
        {"rectangle grows", kRect, 5, "Inset does not produce a smaller ring"},
        {"counter-clockwise grows", Reversed(kRect), 0.2f, "Inset does not produce a smaller ring"},
        {"triangle past its inradius", kTriangle, 1.8f,
         "Inset leaves the outside footprint at point 0"},
        {"triangle turned half round", kTriangle, 1.5f, "Inset reverses polygon orientation"},
        {"L arms too thin", kL, 0.5f, "Inset would create a degenerate or self-intersecting ring"},
        {"L arms inside out", kL, 0.8f, "Inset reverses polygon orientation"},
        {"U legs too thin", kU, 1.0f, "Inset crosses the outside footprint"},
    };
    // The rectangle rows show the message changing as the distance grows past the half depth of
    // 1.5 and then the half width of 2. The same 0.2 applied to the counter-clockwise ring yields
    // a larger ring instead.
    for (const auto& c : cases) {
        TFloorPlanPointArray inset;
        std::string message;
        EXPECT_FALSE(InsetFloorPlanRing(c.ring, inset, message, c.distance)) << c.what;
        EXPECT_EQ(message, c.message) << c.what;
    }
    TFloorPlanPointArray inset;
    std::string message;
    // These shapes inset at smaller distances, so the failures above come from the distance and
    // not from the shape.
    EXPECT_TRUE(InsetFloorPlanRing(kL, inset, message, 0.2f));
    EXPECT_TRUE(InsetFloorPlanRing(kU, inset, message, 0.2f));
    EXPECT_TRUE(InsetFloorPlanRing(kTriangle, inset, message, 1.0f));
}

TEST(FloorPlanRing, StraightPointsOfAPlanAreLeftOutOfItsRing)
{
    // Counter-clockwise plan: the ring comes back reversed and without plan point 1, and
    // each ring point knows its plan number.
    const TFloorPlan plan = PlanOf({{0, 0}, {0.5f, 0}, {1, 0}, {1, 1}, {0, 1}});
    TFloorPlanPointArray ring;
    TIntegerArray numbers;
    std::string message;
    ASSERT_TRUE(GetFloorPlanRing(&plan, ring, message, &numbers));
    EXPECT_EQ(plan.PointCount(), 5);
    ASSERT_EQ(ring.size(), 4u);
    // The ring, reversed to clockwise, lists plan points 4, 3, 2 and 0, and straight point 1 is
    // gone.
    EXPECT_EQ(numbers, (TIntegerArray{4, 3, 2, 0}));
    EXPECT_LT(RingDoubleArea(ring), 0);
}

namespace {

// Each triangle keeps the ring's winding, none has a reflex tip, and together they
// cover the ring's area.
void ExpectSoundTriangulation(const TFloorPlanPointArray& ring, const TIntegerArray& triangles)
{
    const long double area = RingDoubleArea(ring);
    // n points give n - 2 triangles of 3 indices each.
    ASSERT_EQ(triangles.size(), 3 * (ring.size() - 2));
    long double sum = 0;
    for (size_t t = 0; t < triangles.size(); t += 3) {
        // RingCross of a triangle is its signed double area, so the sum over all triangles must
        // equal the ring's.
        const long double cross =
            RingCross(ring[triangles[t]], ring[triangles[t + 1]], ring[triangles[t + 2]]);
        EXPECT_EQ(cross < 0, area < 0) << "triangle " << t / 3;
        sum += cross;
    }
    EXPECT_NEAR(static_cast<double>(sum), static_cast<double>(area), 1e-9);
}

}  // namespace

TEST(FloorPlanTriangulation, ConvexLAndUShapes)
{
    TIntegerArray triangles;
    std::string message = "stale";
    ASSERT_TRUE(TriangulateFloorPlanRing(kRect, triangles, message));
    EXPECT_EQ(message, "");
    // After the ear at point 0 is clipped, the points left are 1, 2 and 3.
    EXPECT_EQ(triangles, (TIntegerArray{3, 0, 1, 1, 2, 3}));  // first ear in scan order
    ExpectSoundTriangulation(kRect, triangles);

    ASSERT_TRUE(TriangulateFloorPlanRing(kL, triangles, message));
    ExpectSoundTriangulation(kL, triangles);
    // The middle index is the ear tip; the last triangle is skipped, since its three points are
    // whatever remains.
    for (size_t t = 0; t + 2 < triangles.size() - 3; t += 3)
        EXPECT_NE(triangles[t + 1], 3) << "the reflex corner is an ear tip";

    ASSERT_TRUE(TriangulateFloorPlanRing(kU, triangles, message));
    ExpectSoundTriangulation(kU, triangles);
    EXPECT_NE(triangles[1], 3);  // a reflex corner only becomes an ear once its
    EXPECT_NE(triangles[1], 4);  // neighbours are clipped

    // Counter-clockwise input keeps its own winding.
    const TFloorPlanPointArray ccw = Reversed(kU);
    ASSERT_TRUE(TriangulateFloorPlanRing(ccw, triangles, message));
    ExpectSoundTriangulation(ccw, triangles);
}

TEST(FloorPlanTriangulation, Failures)
{
    TIntegerArray triangles;
    std::string message;
    EXPECT_FALSE(TriangulateFloorPlanRing({{0, 0}, {1, 0}}, triangles, message));
    EXPECT_EQ(message, "Cannot triangulate fewer than three points");
    // Points on one line have no convex corner at all.
    EXPECT_FALSE(TriangulateFloorPlanRing({{0, 0}, {1, 0}, {2, 0}, {3, 0}}, triangles, message));
    EXPECT_EQ(message, "Could not triangulate the simple floor-plan polygon");
}
