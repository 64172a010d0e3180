/*
 * Tests the element-edit helpers. They turn a selection of vertices, edges or faces into vertex
 * indices, set vertex colours and face texture ids, read a texture id from list text and clamp
 * colour channels. Vertex-mode output is compared, order included, with a reference built from the
 * mesh's neighbour query. Indices outside the mesh are skipped throughout, and the setters return
 * whether anything changed.
 */
#include "base/uMesh.h"
#include "scene/uElementEdits.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <set>

namespace {

// Selected vertices, then their neighbours by the mesh's own (slow) query, each once.
std::vector<int32_t> ReferenceVertexSet(const TMeshData& Mesh, const std::vector<int32_t>& Sel)
{
    // The set keeps each vertex once while out keeps first-seen order, which the helper's result
    // must match exactly.
    std::vector<int32_t> out;
    std::set<int32_t> seen;
    auto take = [&](int32_t v) {
        // The range check runs before the insert, so indices outside the mesh never enter seen.
        if (v >= 0 && v < int32_t(Mesh.Vertices.size()) && seen.insert(v).second)
            out.push_back(v);
    };
    for (int32_t v : Sel)
        take(v);
    for (int32_t v : Sel)
        for (int32_t n : Mesh.GetVertexNeighbours(v))
            take(n);
    return out;
}

}  // namespace

TEST(ElementEdits, VertexSelectionReachesItsNeighboursOnce)
{
    TMeshData cube;
    cube.BuildCube();
    TMeshData sphere;
    sphere.BuildSphere(12, 8);
    // With every sphere vertex selected, the result must be all vertices, with no neighbour added
    // twice.
    std::vector<int32_t> every(sphere.Vertices.size());
    for (size_t i = 0; i < every.size(); ++i)
        every[i] = int32_t(i);
    const struct {
        const TMeshData* Mesh;
        std::vector<int32_t> Selected;
    } cases[] = {
        {&cube, {0}},           {&cube, {0, 1}},  // adjacent: each written once
        {&cube, {-1, 5, 9999}},                   // outside the mesh: skipped
        {&sphere, every},       {&sphere, {}},
    };
    for (const auto& c : cases) {
        const std::vector<int32_t> got = VerticesToColour(*c.Mesh, MeshElementVertices, c.Selected);
        EXPECT_EQ(got, ReferenceVertexSet(*c.Mesh, c.Selected));
        // A duplicate would make the set smaller than the vector.
        EXPECT_EQ(std::set<int32_t>(got.begin(), got.end()).size(), got.size());
    }
}

TEST(ElementEdits, EdgesAndFacesGiveTheirEndsAndCorners)
{
    TMeshData cube;
    cube.BuildCube();
    const TMeshEdge e = cube.Edges[3];
    // Edge 3 twice and -2 give its two ends once, V0 first.
    EXPECT_EQ(VerticesToColour(cube, MeshElementEdges, {3, 3, -2}),
              (std::vector<int32_t>{e.V0, e.V1}));
    const TMeshFace& f = cube.Faces[1];
    // Only the first Count entries of Indices are corners.
    std::vector<int32_t> corners(f.Indices.begin(), f.Indices.begin() + f.Count);
    EXPECT_EQ(VerticesToColour(cube, MeshElementFaces, {1, 400}), corners);

    // Indices -1 and 100000 are skipped; vertex 0 changes, so the call returns true.
    EXPECT_TRUE(ColourVertices(cube, {0, -1, 100000}, {0.25f, 0.5f, 1}));
    EXPECT_EQ(cube.Vertices[0].Color.Y, 0.5f);
    EXPECT_TRUE(SetFacesTexId(cube, {0, 2, 77}, 4));
    // Only faces 0 and 2 take id 4; 77 is skipped.
    EXPECT_EQ(cube.Faces[0].TexId, 4);
    EXPECT_EQ(cube.Faces[1].TexId, 0);
    EXPECT_EQ(cube.Faces[2].TexId, 4);
    // The same colour or id again changes nothing, and says so: it is no edit.
    EXPECT_FALSE(ColourVertices(cube, {0, 100000}, {0.25f, 0.5f, 1}));
    EXPECT_FALSE(SetFacesTexId(cube, {2, 0, 77}, 4));
    // Face 1 still has id 0, so this call changes it.
    EXPECT_TRUE(SetFacesTexId(cube, {0, 1}, 4));
}

TEST(ElementEdits, TextureIdFromTheListText)
{
    const struct {
        const char* Text;
        bool Found;
        int32_t Id;
    } cases[] = {
        {"0 = none", true, 0}, {"3: brick.png", true, 3}, {"12", true, 12},
        {"", false, -7},  // an emptied list after a multi-face refresh keeps the ids
        {"none", false, -7},   {" 3", false, -7},         {"99999999999999999999", true, INT32_MAX},
    };
    for (const auto& c : cases) {
        // -7 marks an untouched id: a miss leaves it as it was.
        int32_t id = -7;
        // The text must start with a digit, so a leading space fails, and too many digits give
        // INT32_MAX.
        EXPECT_EQ(LeadingTexId(c.Text, id), c.Found) << c.Text;
        EXPECT_EQ(id, c.Id) << c.Text;
    }
}

TEST(ElementEdits, ColourChannelsClampAndDefaultToOne)
{
    // When enabled, the value clamps to 0..1; when disabled, the channel is 1.
    EXPECT_EQ(ColourChannel(true, 1.5f), 1.0f);
    EXPECT_EQ(ColourChannel(true, -2.0f), 0.0f);
    EXPECT_EQ(ColourChannel(false, 0.2f), 1.0f);
    EXPECT_EQ(ColourChannel(true, 0.25f), 0.25f);
}
