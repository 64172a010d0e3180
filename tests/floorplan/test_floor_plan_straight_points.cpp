// Points on the straight line between their neighbours, as a user draws them mid-wall:
// the outline keeps them, and every build makes exactly what the outline without them makes.
#include "floorplan/uFloorPlanBuild.h"
#include "floorplan/uFloorPlanMesh.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "document/uProjectDocument.h"
#include "scene/uScene.h"
#include "scene/uSceneObject.h"

namespace {

struct TShape {
    const char* Name;
    TFloorPlanPointArray Points;  // open
};

// A rectangle drawn counter-clockwise, an L and a U drawn clockwise.
const TShape kShapes[] = {
    {"rectangle", {{-2, -1.5f}, {2, -1.5f}, {2, 1.5f}, {-2, 1.5f}}},
    {"L", {{0, 0}, {0, 4}, {1, 4}, {1, 1}, {4, 1}, {4, 0}}},
    {"U", {{0, 0}, {0, 4}, {1, 4}, {1, 1}, {4, 1}, {4, 4}, {5, 4}, {5, 0}}},
};

TFloorPlanPoint Between(const TFloorPlanPoint& a, const TFloorPlanPoint& b, float t)
{
    return MakeFloorPlanPoint(a.X + t * (b.X - a.X), a.Z + t * (b.Z - a.Z));
}

// Open points with a point inserted at t along each edge named in Edges.
TFloorPlanPointArray WithPointsOn(const TFloorPlanPointArray& open, const std::vector<int>& Edges,
                                  float t = 0.5f)
{
    TFloorPlanPointArray out;
    const int n = static_cast<int>(open.size());
    for (int k = 0; k < n; ++k) {
        out.push_back(open[k]);
        for (int e : Edges)
            if (e == k)
                out.push_back(Between(open[k], open[(k + 1) % n], t));
    }
    return out;
}

TFloorPlan PlanOf(TFloorPlanPointArray open, const TFloorSettings& settings)
{
    open.push_back(open.front());
    TFloorPlan plan(1, "P");
    plan.SetPoints(open);
    plan.SetSettings(settings);
    return plan;
}

TFloorSettings WithRoof(TRoofType roof)
{
    TFloorSettings s = DefaultFloorSettings();
    s.RoofType = roof;
    s.RoofInset = 0.3f;
    return s;
}

void ExpectSameMesh(const TMeshData& got, const TMeshData& want)
{
    ASSERT_EQ(got.Vertices.size(), want.Vertices.size());
    for (size_t i = 0; i < want.Vertices.size(); ++i) {
        EXPECT_EQ(got.Vertices[i].Position, want.Vertices[i].Position) << "vertex " << i;
        EXPECT_EQ(got.Vertices[i].Normal, want.Vertices[i].Normal) << "vertex " << i;
        EXPECT_EQ(got.Vertices[i].UV.U, want.Vertices[i].UV.U) << "vertex " << i;
        EXPECT_EQ(got.Vertices[i].UV.V, want.Vertices[i].UV.V) << "vertex " << i;
    }
    ASSERT_EQ(got.Faces.size(), want.Faces.size());
    for (size_t f = 0; f < want.Faces.size(); ++f) {
        ASSERT_EQ(got.Faces[f].Count, want.Faces[f].Count) << "face " << f;
        for (int k = 0; k < want.Faces[f].Count; ++k)
            EXPECT_EQ(got.Faces[f].Indices[k], want.Faces[f].Indices[k]) << "face " << f;
    }
}

struct TMeshes {
    std::unique_ptr<TMeshData> Slab, Walls, Roof;
};

bool Build(const TFloorPlan& plan, TMeshes& m, std::string& message)
{
    return BuildFloorMeshes(&plan, m.Slab, m.Walls, m.Roof, message);
}

// Sum of the faces' areas; a quad counts as its two triangles.
double MeshArea(const TMeshData& mesh)
{
    double area = 0;
    for (const TMeshFace& f : mesh.Faces) {
        const TVec3 p0 = mesh.Vertices[f.Indices[0]].Position;
        for (int k = 1; k + 1 < f.Count; ++k) {
            const TVec3 c = Vec3Cross(Vec3Sub(mesh.Vertices[f.Indices[k]].Position, p0),
                                      Vec3Sub(mesh.Vertices[f.Indices[k + 1]].Position, p0));
            area += 0.5 * std::sqrt(double(c.X) * c.X + double(c.Y) * c.Y + double(c.Z) * c.Z);
        }
    }
    return area;
}

}  // namespace

// A point mid-edge, on each edge in turn and on every edge at once, for every roof: the
// plan keeps its points and builds the slab, walls and roof of the outline without them.
TEST(FloorPlanStraightPoints, BuildAsTheOutlineWithoutThemOnEveryEdge)
{
    for (const TShape& shape : kShapes)
        for (TRoofType roof : {rtNone, rtFlat, rtTruncatedPyramid}) {
            const TFloorSettings settings = WithRoof(roof);
            const TFloorPlan clean = PlanOf(shape.Points, settings);
            TMeshes want;
            std::string message;
            ASSERT_TRUE(Build(clean, want, message)) << shape.Name << ": " << message;
            const int n = static_cast<int>(shape.Points.size());
            std::vector<std::vector<int>> edgeSets;
            std::vector<int> all;
            for (int k = 0; k < n; ++k) {
                edgeSets.push_back({k});
                all.push_back(k);
            }
            edgeSets.push_back(all);
            for (const std::vector<int>& edges : edgeSets) {
                SCOPED_TRACE(std::string(shape.Name) + " roof " + std::to_string(roof) +
                             " points on " + std::to_string(edges.size()) + " edges from edge " +
                             std::to_string(edges.front()));
                const TFloorPlan plan = PlanOf(WithPointsOn(shape.Points, edges), settings);
                ASSERT_TRUE(plan.Validate(message)) << message;
                TMeshes got;
                ASSERT_TRUE(Build(plan, got, message)) << message;
                EXPECT_EQ(plan.PointCount(), n + static_cast<int>(edges.size()));
                ExpectSameMesh(*got.Slab, *want.Slab);
                ExpectSameMesh(*got.Walls, *want.Walls);
                ExpectSameMesh(*got.Roof, *want.Roof);
            }
        }
}

// The inset of a ring that still holds a straight point offsets its line as one wall: the
// straight point's inset lies on the inset of that line.
TEST(FloorPlanStraightPoints, InsetOffsetsTheLineAsOneWall)
{
    const struct {
        const char* Name;
        TFloorPlanPointArray Ring;  // prepared (clockwise)
        float Distance;
        TFloorPlanPointArray Inset;
    } cases[] = {
        {"rectangle, top edge",
         {{-2, -1.5f}, {-2, 1.5f}, {0, 1.5f}, {2, 1.5f}, {2, -1.5f}},
         0.2f,
         {{-1.8f, -1.3f}, {-1.8f, 1.3f}, {0, 1.3f}, {1.8f, 1.3f}, {1.8f, -1.3f}}},
        {"L, long arm",
         {{0, 0}, {0, 2}, {0, 4}, {1, 4}, {1, 1}, {4, 1}, {4, 0}},
         0.25f,
         {{0.25f, 0.25f},
          {0.25f, 2},
          {0.25f, 3.75f},
          {0.75f, 3.75f},
          {0.75f, 0.75f},
          {3.75f, 0.75f},
          {3.75f, 0.25f}}},
        {"U, bottom and inner wall",
         {{0, 0}, {0, 4}, {1, 4}, {1, 1}, {2.5f, 1}, {4, 1}, {4, 4}, {5, 4}, {5, 0}, {2.5f, 0}},
         0.25f,
         {{0.25f, 0.25f},
          {0.25f, 3.75f},
          {0.75f, 3.75f},
          {0.75f, 0.75f},
          {2.5f, 0.75f},
          {4.25f, 0.75f},
          {4.25f, 3.75f},
          {4.75f, 3.75f},
          {4.75f, 0.25f},
          {2.5f, 0.25f}}},
    };
    for (const auto& c : cases) {
        TFloorPlanPointArray inset;
        std::string message;
        ASSERT_TRUE(InsetFloorPlanRing(c.Ring, inset, message, c.Distance))
            << c.Name << ": " << message;
        ASSERT_EQ(inset.size(), c.Inset.size()) << c.Name;
        for (size_t i = 0; i < inset.size(); ++i) {
            EXPECT_NEAR(inset[i].X, c.Inset[i].X, 1e-6) << c.Name << " point " << i;
            EXPECT_NEAR(inset[i].Z, c.Inset[i].Z, 1e-6) << c.Name << " point " << i;
        }
    }
    // A ring that doubles back along its line still has no inset there.
    TFloorPlanPointArray inset;
    std::string message;
    EXPECT_FALSE(
        InsetFloorPlanRing({{0, 0}, {0, 4}, {0, 2}, {4, 4}, {4, 0}}, inset, message, 0.2f));
    EXPECT_EQ(message, "Inset is unstable at polygon point 1");
}

// A building of three floors, each outline with points on its straight walls: every floor
// is built, its walls those of the outline without the points.
TEST(FloorPlanStraightPoints, EveryFloorOfABuildingBuilds)
{
    for (const TShape& shape : kShapes) {
        SCOPED_TRACE(shape.Name);
        TProjectDocument doc;
        TFloorPlanDocument& plans = doc.GetFloorPlans();
        TBuildingDefinition* building = plans.AddBuilding("House");
        std::vector<TFloorPlanPointArray> clean;
        for (int level = 0; level < 3; ++level) {
            const int n = static_cast<int>(shape.Points.size());
            TFloorPlanPointArray open =
                WithPointsOn(shape.Points, {level % n, (level + 2) % n}, 0.25f + 0.25f * level);
            open.push_back(open.front());
            TFloorPlan* plan = plans.AddPlan("Level " + std::to_string(level));
            plan->SetPoints(open);
            TFloorDefinition* floor = building->AddFloor(plan->Id(), "Floor");
            floor->SetOverrideSettings(true);
            floor->SetSettings(WithRoof(level == 2 ? rtTruncatedPyramid : rtNone));
        }
        TSceneGroup* group = nullptr;
        std::string message;
        ASSERT_TRUE(
            BuildBuildingGroup(doc.FloorPlanTarget(), building->Id(), nullptr, group, message))
            << message;
        ASSERT_EQ(group->ChildCount(), 3);
        for (int level = 0; level < 3; ++level) {
            const TFloorPlan want =
                PlanOf(shape.Points, WithRoof(level == 2 ? rtTruncatedPyramid : rtNone));
            TMeshes wanted;
            ASSERT_TRUE(Build(want, wanted, message)) << message;
            const TSceneNode* floorGroup = group->GetChild(level);
            EXPECT_EQ(floorGroup->ChildCount(), level == 2 ? 3 : 2);
            for (const TSceneNode* c : floorGroup->GetChildren()) {
                const TMeshData* got = dynamic_cast<const TSceneObject*>(c)->GetBaseMesh();
                ASSERT_NE(got, nullptr);
                SCOPED_TRACE("level " + std::to_string(level) + " " + c->Name);
                ExpectSameMesh(*got, c->Name == "Slab"    ? *wanted.Slab
                                     : c->Name == "Walls" ? *wanted.Walls
                                                          : *wanted.Roof);
            }
            EXPECT_EQ(plans.FindPlan(building->GetFloor(level)->PlanId())->PointCount(),
                      static_cast<int>(shape.Points.size()) + 2);
        }
    }
}

// Random simple outlines (star-shaped around the origin) with random points put on their
// edges: whenever the outline builds, so does the one with the points, and its slab, walls
// and roof cover the same area.
TEST(FloorPlanStraightPoints, RandomOutlinesWithPointsOnTheirEdgesCoverTheSameArea)
{
    std::mt19937 random(59);
    std::uniform_real_distribution<float> unit(0, 1);
    int built = 0;
    for (int trial = 0; trial < 300 && built < 120; ++trial) {
        const int n = 3 + static_cast<int>(random() % 8);
        std::vector<float> angles;
        for (int i = 0; i < n; ++i)
            angles.push_back(6.2831853f * (i + 0.15f + 0.7f * unit(random)) / n);
        TFloorPlanPointArray open;
        for (float a : angles) {
            const float r = 3 + 3 * unit(random);
            open.push_back(MakeFloorPlanPoint(r * std::cos(a), r * std::sin(a)));
        }
        const TFloorSettings settings =
            WithRoof(static_cast<TRoofType>(random() % 3));  // none, flat, truncated
        const TFloorPlan clean = PlanOf(open, settings);
        TMeshes want;
        std::string message;
        if (!Build(clean, want, message))
            continue;  // an outline the walls or the roof cannot take: nothing to compare
        std::vector<int> edges;
        const int extra = 1 + static_cast<int>(random() % 3);
        for (int k = 0; k < extra; ++k)
            edges.push_back(static_cast<int>(random() % n));
        std::sort(edges.begin(), edges.end());
        edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
        const TFloorPlan plan =
            PlanOf(WithPointsOn(open, edges, 0.2f + 0.6f * unit(random)), settings);
        SCOPED_TRACE("trial " + std::to_string(trial));
        TMeshes got;
        ASSERT_TRUE(Build(plan, got, message)) << message;
        ++built;
        EXPECT_NEAR(MeshArea(*got.Slab), MeshArea(*want.Slab), 1e-4 * MeshArea(*want.Slab));
        EXPECT_NEAR(MeshArea(*got.Walls), MeshArea(*want.Walls), 1e-4 * MeshArea(*want.Walls));
        EXPECT_NEAR(MeshArea(*got.Roof), MeshArea(*want.Roof), 1e-4 * MeshArea(*want.Roof) + 1e-9);
    }
    // The outlines are wide enough for the default walls: most of them build.
    EXPECT_EQ(built, 120);
}
