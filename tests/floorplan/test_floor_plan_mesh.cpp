/*
 * Tests the builders that turn one floor plan into three meshes: a slab, walls standing on it, and
 * an optional roof on top. Each builder is given a destination mesh, a plan and a message string,
 * and returns whether it succeeded. The tests check vertex and face counts, heights, colours, UVs
 * and outward winding. They also check failure messages, that a failed build leaves the mesh
 * empty, how straight and near-overflow outlines are handled, and the perimeter and planar UV
 * helpers the builders share.
 */
#include "floorplan/uFloorPlanMesh.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

// The 4 by 3 rectangle as a user draws it (counter-clockwise), closed.
TFloorPlan Rectangle(TFloorSettings settings = DefaultFloorSettings())
{
    TFloorPlan plan(1, "Plan 1");
    plan.SetPoints({{-2, -1.5f}, {2, -1.5f}, {2, 1.5f}, {-2, 1.5f}, {-2, -1.5f}});
    plan.SetSettings(settings);
    return plan;
}

// Counts faces with exactly this many corners; the tests use 3 for cap triangles and 4 for quads,
// so a mixed mesh is checked as two separate sums.
int CountFaces(const TMeshData& mesh, int corners)
{
    return static_cast<int>(std::count_if(mesh.Faces.begin(), mesh.Faces.end(),
                                          [&](const TMeshFace& f) { return f.Count == corners; }));
}

// Every face's winding normal (right-hand rule) agrees with each corner's stored normal.
void ExpectOutwardWinding(const TMeshData& mesh)
{
    for (size_t i = 0; i < mesh.Faces.size(); ++i) {
        const TMeshFace& f = mesh.Faces[i];
        const TVec3 p0 = mesh.Vertices[f.Indices[0]].Position;
        // Only the first three corners set the face normal, so a quad is treated as planar; a zero
        // cross product gives a dot of 0 and fails every corner's check.
        const TVec3 n = Vec3Cross(Vec3Sub(mesh.Vertices[f.Indices[1]].Position, p0),
                                  Vec3Sub(mesh.Vertices[f.Indices[2]].Position, p0));
        for (int k = 0; k < f.Count; ++k)
            EXPECT_GT(Vec3Dot(n, mesh.Vertices[f.Indices[k]].Normal), 0)
                << "face " << i << " corner " << k;
    }
    // The mesh's own consistency check runs after the winding checks, and its message explains a
    // false result.
    std::string message;
    EXPECT_TRUE(mesh.Validate(message)) << message;
}

// Colours are compared exactly, so every vertex must carry the very same float grey.
void ExpectColour(const TMeshData& mesh, float grey)
{
    for (const TMeshVertex& v : mesh.Vertices)
        EXPECT_EQ(v.Color, Vec3(grey, grey, grey));
}

float MinY(const TMeshData& m)
{
    // at(0) throws on an empty mesh instead of reading past it, so callers must have built
    // something first.
    float y = m.Vertices.at(0).Position.Y;
    for (const auto& v : m.Vertices)
        y = std::min(y, v.Position.Y);
    return y;
}

float MaxY(const TMeshData& m)
{
    float y = m.Vertices.at(0).Position.Y;
    for (const auto& v : m.Vertices)
        y = std::max(y, v.Position.Y);
    return y;
}

}  // namespace

// With default settings the 4 by 3 rectangle gives 24 slab vertices: 4 for the top cap, 4 for the
// bottom cap, then 4 for each of the 4 side quads. Each cap is two triangles.
TEST(FloorPlanMesh, SlabOfARectangle)
{
    const TFloorPlan plan = Rectangle();
    TMeshData mesh;
    // The message starts with text so the test can prove that a successful build clears it.
    std::string message = "stale";
    ASSERT_TRUE(BuildFloorPlanSlabMesh(&mesh, &plan, message));
    EXPECT_EQ(message, "");
    EXPECT_EQ(mesh.Vertices.size(), 24u);
    EXPECT_EQ(CountFaces(mesh, 3), 4);
    EXPECT_EQ(CountFaces(mesh, 4), 4);
    EXPECT_EQ(mesh.Edges.size(), 26u);  // two capped quads of 5 edges, four side quads of 4
    EXPECT_EQ(MinY(mesh), 0);
    // The slab runs from 0 up to the default thickness of 0.2.
    EXPECT_EQ(MaxY(mesh), 0.2f);
    ExpectColour(mesh, 0.72f);
    ExpectOutwardWinding(mesh);

    // Top cap first, at the slab thickness, with planar UVs over the outline.
    for (int i = 0; i < 4; ++i) {
        const TMeshVertex& v = mesh.Vertices[i];
        EXPECT_EQ(v.Position.Y, 0.2f);
        EXPECT_EQ(v.Normal, Vec3(0, 1, 0));
        // Worked example: corner (2, 1.5) gives U = (2+2)/4 = 1 and V = (1.5+1.5)/3 = 1, because
        // the outline's bounding box spans 4 by 3 from (-2, -1.5).
        EXPECT_EQ(v.UV.U, (v.Position.X + 2) / 4);
        EXPECT_EQ(v.UV.V, (v.Position.Z + 1.5f) / 3);
        // The bottom cap mirrors the top cap four vertices later, facing down at Y 0.
        EXPECT_EQ(mesh.Vertices[i + 4].Normal, Vec3(0, -1, 0));
        EXPECT_EQ(mesh.Vertices[i + 4].Position.Y, 0);
    }
    // Side quads: one outward normal per edge, the same planar UV at top and bottom.
    for (int k = 0; k < 4; ++k) {
        // Side quad k starts at vertex 8 + 4k; corners 0 and 3 pair up, as do corners 1 and 2.
        const TMeshVertex* q = &mesh.Vertices[8 + 4 * k];
        EXPECT_EQ(q[0].UV, q[3].UV);
        EXPECT_EQ(q[1].UV, q[2].UV);
        const TVec3 mid = Vec3Scale(Vec3Add(q[0].Position, q[1].Position), 0.5f);
        // The rectangle is centred on the origin, so the edge midpoint dotted with the horizontal
        // normal is positive only when the normal points away from the centre.
        EXPECT_GT(mid.X * q[0].Normal.X + mid.Z * q[0].Normal.Z, 0) << "edge " << k;
    }
}

TEST(FloorPlanMesh, WallsStandOnTheSlab)
{
    const TFloorPlan plan = Rectangle();
    TMeshData mesh;
    std::string message;
    ASSERT_TRUE(BuildFloorPlanWallMesh(&mesh, &plan, message)) << message;
    // 64 vertices are 16 per outline edge, which makes four quads per edge.
    EXPECT_EQ(mesh.Vertices.size(), 64u);
    EXPECT_EQ(CountFaces(mesh, 4), 16);
    EXPECT_EQ(CountFaces(mesh, 3), 0);
    // The walls begin on the slab top at 0.2 and reach the default height of 3.0.
    EXPECT_EQ(MinY(mesh), 0.2f);
    EXPECT_EQ(MaxY(mesh), 3.0f);
    ExpectColour(mesh, 0.82f);
    ExpectOutwardWinding(mesh);

    for (int k = 0; k < 4; ++k) {
        // Edge k's block begins at vertex 16k; its first four vertices are the outer face and the
        // next four the inner face.
        const TMeshVertex* outer = &mesh.Vertices[16 * k];
        const TMeshVertex* inner = outer + 4;
        // The outer face lies on the outline, the inner face 0.2 inside it.
        for (int c = 0; c < 4; ++c) {
            EXPECT_TRUE(std::fabs(outer[c].Position.X) == 2 ||
                        std::fabs(outer[c].Position.Z) == 1.5f);
            // With the default wall thickness of 0.2, the inner face sits at 2 - 0.2 = 1.8 and 1.5
            // - 0.2 = 1.3.
            EXPECT_NEAR(std::fabs(inner[c].Position.X), 1.8f, 1e-6);
            EXPECT_NEAR(std::fabs(inner[c].Position.Z), 1.3f, 1e-6);
        }
        EXPECT_EQ(outer[0].UV.V, 1);
        EXPECT_EQ(outer[3].UV.V, 0);
        EXPECT_EQ(inner[0].UV.U, outer[0].UV.U);  // the perimeter u is reused inside
        EXPECT_EQ(inner[3].UV.U, outer[1].UV.U);
    }
    // The perimeter coordinate runs once around: 0 at the first edge, exactly 1 at the last.
    EXPECT_EQ(mesh.Vertices[0].UV.U, 0);
    // Vertex 49 is corner 1 of the last edge's outer face, the end of the ring, and it must land
    // on exactly 1 rather than on a rounded sum.
    EXPECT_EQ(mesh.Vertices[16 * 3 + 1].UV.U, 1);
    // The perimeter is 2 × (4 + 3) = 14 and the first edge is 4 long, so its end sits at 4/14.
    EXPECT_NEAR(mesh.Vertices[1].UV.U, 4.0f / 14, 1e-6);  // the ring starts with a long side
}

TEST(FloorPlanMesh, Roofs)
{
    TFloorSettings settings = DefaultFloorSettings();
    TMeshData mesh;
    std::string message;

    // Default settings have no roof; the stray vertex added first shows that the builder still
    // clears the destination.
    const TFloorPlan none = Rectangle(settings);
    mesh.AddVertex({});
    ASSERT_TRUE(BuildFloorPlanRoofMesh(&mesh, &none, message));
    EXPECT_TRUE(mesh.Vertices.empty());
    EXPECT_TRUE(mesh.Faces.empty());

    settings.RoofType = rtFlat;
    const TFloorPlan flat = Rectangle(settings);
    ASSERT_TRUE(BuildFloorPlanRoofMesh(&mesh, &flat, message)) << message;
    // A flat roof is the outline's two triangles at the wall height of 3.0, sharing 4 vertices.
    EXPECT_EQ(mesh.Vertices.size(), 4u);
    EXPECT_EQ(CountFaces(mesh, 3), 2);
    EXPECT_EQ(MinY(mesh), 3.0f);
    EXPECT_EQ(MaxY(mesh), 3.0f);
    ExpectColour(mesh, 0.68f);
    ExpectOutwardWinding(mesh);

    settings.RoofType = rtTruncatedPyramid;
    const TFloorPlan pyramid = Rectangle(settings);
    ASSERT_TRUE(BuildFloorPlanRoofMesh(&mesh, &pyramid, message)) << message;
    // 20 vertices are 4 sloped quads of 4 vertices each, followed by a 4-vertex top cap made of
    // two triangles; the top is expected at 4.0.
    EXPECT_EQ(mesh.Vertices.size(), 20u);
    EXPECT_EQ(CountFaces(mesh, 4), 4);
    EXPECT_EQ(CountFaces(mesh, 3), 2);
    EXPECT_EQ(MinY(mesh), 3.0f);
    EXPECT_EQ(MaxY(mesh), 4.0f);
    ExpectOutwardWinding(mesh);
    for (int k = 0; k < 4; ++k) {
        const TMeshVertex* q = &mesh.Vertices[4 * k];
        EXPECT_GT(q[0].Normal.Y, 0);  // up and out
        EXPECT_GT(q[0].Position.X * q[0].Normal.X + q[0].Position.Z * q[0].Normal.Z, 0);
        EXPECT_EQ(q[2].Position.Y, 4.0f);
        // The top ring is inset by the default 0.2, so 2 - 0.2 = 1.8.
        EXPECT_NEAR(std::fabs(q[2].Position.X), 1.8f, 1e-6);
        EXPECT_EQ(q[0].UV.V, 0);  // v follows the end of the edge, not the height
        EXPECT_EQ(q[1].UV.V, 1);
        EXPECT_EQ(q[2].UV.V, 1);
    }
    // Vertices 16 to 19 form the top cap.
    for (int i = 16; i < 20; ++i)
        EXPECT_EQ(mesh.Vertices[i].Position.Y, 4.0f);
}

TEST(FloorPlanMesh, Failures)
{
    const TFloorPlan plan = Rectangle();
    std::string message;
    // Each builder checks its destination first, and the message names the builder.
    EXPECT_FALSE(BuildFloorPlanSlabMesh(nullptr, &plan, message));
    EXPECT_EQ(message, "Slab destination mesh is nil");
    EXPECT_FALSE(BuildFloorPlanWallMesh(nullptr, &plan, message));
    EXPECT_EQ(message, "Wall destination mesh is nil");
    EXPECT_FALSE(BuildFloorPlanRoofMesh(nullptr, &plan, message));
    EXPECT_EQ(message, "Roof destination mesh is nil");

    TMeshData mesh;
    // A cube gives the mesh content, so the empty check after it shows that a failed build clears
    // the mesh.
    mesh.BuildCube();
    EXPECT_FALSE(BuildFloorPlanSlabMesh(&mesh, nullptr, message));
    EXPECT_EQ(message, "Floor plan is nil");
    EXPECT_TRUE(mesh.Vertices.empty());

    TFloorSettings bad = DefaultFloorSettings();
    // A height of 0.1 is below the 0.2 slab, which leaves the walls no height.
    bad.Height = 0.1f;
    const TFloorPlan low = Rectangle(bad);
    mesh.BuildCube();
    EXPECT_FALSE(BuildFloorPlanWallMesh(&mesh, &low, message));
    EXPECT_EQ(message, "Floor-plan height must be above the slab");
    EXPECT_TRUE(mesh.Vertices.empty());

    // Walls thicker than the outline allows fail with the inset's message; the slab builds.
    TFloorSettings thick = DefaultFloorSettings();
    // Half the rectangle's depth of 3 is 1.5, so the inner faces meet at zero depth; the slab
    // ignores wall thickness and still builds.
    thick.WallThickness = 1.5f;
    const TFloorPlan fat = Rectangle(thick);
    EXPECT_FALSE(BuildFloorPlanWallMesh(&mesh, &fat, message));
    EXPECT_EQ(message, "Inset would create a degenerate or self-intersecting ring");
    EXPECT_TRUE(BuildFloorPlanSlabMesh(&mesh, &fat, message));

    TFloorSettings roof = DefaultFloorSettings();
    roof.RoofType = rtTruncatedPyramid;
    // 1.7 exceeds the 1.5 half depth, so the roof's top ring would come out turned inside out.
    roof.RoofInset = 1.7f;
    const TFloorPlan steep = Rectangle(roof);
    EXPECT_FALSE(BuildFloorPlanRoofMesh(&mesh, &steep, message));
    EXPECT_EQ(message, "Inset reverses polygon orientation");
}

TEST(FloorPlanMesh, StraightPointBuildsTheWholeFloor)
{
    TFloorSettings settings = DefaultFloorSettings();
    settings.RoofType = rtFlat;
    TFloorPlan plan(1, "P");
    // {2, 4} lies on the line between its neighbours; the slab still has the 24 vertices of four
    // corners, so that point adds nothing to the mesh.
    plan.SetPoints({{0, 0}, {0, 4}, {2, 4}, {4, 4}, {4, 0}, {0, 0}});  // clockwise already
    plan.SetSettings(settings);
    TMeshData mesh;
    std::string message;
    ASSERT_TRUE(BuildFloorPlanSlabMesh(&mesh, &plan, message)) << message;
    EXPECT_EQ(mesh.Vertices.size(), 24u);
    ExpectOutwardWinding(mesh);
    ASSERT_TRUE(BuildFloorPlanRoofMesh(&mesh, &plan, message)) << message;
    EXPECT_EQ(CountFaces(mesh, 3), 2);
    ASSERT_TRUE(BuildFloorPlanWallMesh(&mesh, &plan, message)) << message;
    EXPECT_EQ(CountFaces(mesh, 4), 16);
    ExpectOutwardWinding(mesh);
}

TEST(FloorPlanMesh, LShapedFloorIsWoundOutwardEverywhere)
{
    TFloorSettings settings = DefaultFloorSettings();
    settings.RoofType = rtTruncatedPyramid;
    TFloorPlan plan(1, "L");
    plan.SetPoints({{0, 0}, {6, 0}, {6, 2}, {2, 2}, {2, 6}, {0, 6}, {0, 0}});
    plan.SetSettings(settings);
    TMeshData mesh;
    std::string message;
    ASSERT_TRUE(BuildFloorPlanSlabMesh(&mesh, &plan, message)) << message;
    // Six corners give slab caps of 6 + 6 vertices plus 6 sides of 4, which is 36. The walls have
    // 6 edges of 4 quads, which is 24 faces. The pyramid roof has 6 quads of 4 plus a 6-vertex
    // top, which is 30.
    EXPECT_EQ(mesh.Vertices.size(), 36u);
    ExpectOutwardWinding(mesh);
    ASSERT_TRUE(BuildFloorPlanWallMesh(&mesh, &plan, message)) << message;
    EXPECT_EQ(mesh.Faces.size(), 24u);
    ExpectOutwardWinding(mesh);
    ASSERT_TRUE(BuildFloorPlanRoofMesh(&mesh, &plan, message)) << message;
    EXPECT_EQ(mesh.Vertices.size(), 30u);
    ExpectOutwardWinding(mesh);
}

TEST(FloorPlanMesh, PerimeterAndPlanarHelpers)
{
    TSingleArray cum;
    float total = 0;
    // The edges are 3, 4, 3 and 4 long: the running starts are 0, 3, 7 and 10, and the closing
    // edge adds only to the total of 14.
    CumulativePerimeter({{0, 0}, {0, 3}, {4, 3}, {4, 0}}, cum, total);
    EXPECT_EQ(cum, (TSingleArray{0, 3, 7, 10}));
    EXPECT_EQ(total, 14);
    // An outline of zero length reports a total of 1, so dividing by it stays finite.
    CumulativePerimeter({{1, 1}, {1, 1}, {1, 1}}, cum, total);
    EXPECT_EQ(total, 1);
    // U = (1 - 0)/2 = 0.5; Z has zero extent, which counts as 1, so V = (5 - 5)/1 = 0.
    const TVec2 uv = PlanarUV({1, 5}, 0, 2, 5, 5);  // flat in Z: extent counts as 1
    EXPECT_EQ(uv, (TVec2{0.5f, 0}));
}

namespace {

// Any NaN or infinity in a position, normal or UV fails the check.
bool AllFinite(const TMeshData& mesh)
{
    for (const TMeshVertex& v : mesh.Vertices)
        for (float f : {v.Position.X, v.Position.Y, v.Position.Z, v.Normal.X, v.Normal.Y,
                        v.Normal.Z, v.UV.U, v.UV.V})
            if (!std::isfinite(f))
                return false;
    return true;
}

}  // namespace

TEST(FloorPlanMesh, OutlinesNearTheSingleRangeBuildFiniteMeshesOrAreRefused)
{
    struct Case {
        const char* Name;
        float Min, Max;   // the square's corners on both axes
        float Thickness;  // walls and roof inset
        bool MustBuild;
    };
    // A float holds up to about 3.4e38, so a side of 3e38 fits while 6e38 overflows the difference
    // of the corners. At 1.5e38, a 0.2 thickness is far below the spacing between floats.
    const Case cases[] = {
        {"side 3e38 from the origin", 0, 3e38f, 1e37f, true},
        {"side 3e38 about the origin", -1.5e38f, 1.5e38f, 1e37f, true},
        {"side 6e38, past what a single difference holds", -3e38f, 3e38f, 1e37f, false},
        {"thin walls vanish in the rounding", -1.5e38f, 1.5e38f, 0.2f, false},
    };
    for (const Case& c : cases)
        for (TRoofType roof : {rtNone, rtFlat, rtTruncatedPyramid}) {
            SCOPED_TRACE(std::string(c.Name) + ", roof " + std::to_string(roof));
            TFloorSettings settings = DefaultFloorSettings();
            settings.WallThickness = settings.RoofInset = c.Thickness;
            settings.RoofType = roof;
            TFloorPlan plan(1, "Huge");
            // Counter-clockwise, as a user draws.
            plan.SetPoints(
                {{c.Min, c.Min}, {c.Max, c.Min}, {c.Max, c.Max}, {c.Min, c.Max}, {c.Min, c.Min}});
            ASSERT_TRUE(plan.SetSettings(settings));
            std::string message;
            ASSERT_TRUE(plan.Validate(message)) << message;
            for (auto build :
                 {BuildFloorPlanSlabMesh, BuildFloorPlanWallMesh, BuildFloorPlanRoofMesh}) {
                TMeshData mesh;
                // Without MustBuild either outcome passes: a build must be finite, with U in [0,
                // 1] and unit normals, and a refusal must give a reason.
                if (build(&mesh, &plan, message)) {
                    EXPECT_TRUE(AllFinite(mesh));
                    for (const TMeshVertex& v : mesh.Vertices) {
                        EXPECT_GE(v.UV.U, 0);
                        EXPECT_LE(v.UV.U, 1);
                        EXPECT_NEAR(Vec3Length(v.Normal), 1, 1e-5);
                    }
                } else {
                    EXPECT_FALSE(c.MustBuild) << message;
                    EXPECT_FALSE(message.empty());
                }
            }
        }
}

TEST(FloorPlanMesh, InsetFailureNamesThePointByThePlansOwnNumbering)
{
    // A counter-clockwise triangle with a point on its straight bottom edge, walls past its
    // inradius: the prepared ring runs the other way without that point, but the message
    // names the apex by its plan number, 3.
    TFloorSettings settings = DefaultFloorSettings();
    settings.WallThickness = 1.8f;
    settings.RoofType = rtTruncatedPyramid;
    settings.RoofInset = 1.8f;
    TFloorPlan plan(1, "P");
    // The apex (2, 3.4641) makes a nearly equilateral triangle of side 4 with an inradius of about
    // 1.155, so 1.8 overruns it; the apex is point 3 because the plan keeps point 1.
    plan.SetPoints({{0, 0}, {2, 0}, {4, 0}, {2, 3.4641f}, {0, 0}});
    plan.SetSettings(settings);
    TMeshData mesh;
    std::string message;
    EXPECT_FALSE(BuildFloorPlanWallMesh(&mesh, &plan, message));
    EXPECT_EQ(message, "Inset leaves the outside footprint at point 3");
    EXPECT_FALSE(BuildFloorPlanRoofMesh(&mesh, &plan, message));
    EXPECT_EQ(message, "Inset leaves the outside footprint at point 3");
}
