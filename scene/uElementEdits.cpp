/*
 * Turns a selection of vertices, edges or faces into a list of distinct vertex indices, and writes
 * colours or texture ids into mesh data, skipping out-of-range indices. VerticesToColour marks
 * each vertex as taken once it is added, so the list it returns keeps first-reach order and is
 * what ColourVertices takes.
 */
#include "scene/uElementEdits.h"

#include "base/uMesh.h"

#include <algorithm>
#include <cassert>
#include <limits>

namespace {

bool VertexInside(const TMeshData& Mesh, int32_t Index)
{
    return Index >= 0 && static_cast<size_t>(Index) < Mesh.Vertices.size();
}

// Neighbours of every vertex in one array (compressed rows), from the edge list.
struct TAdjacency {
    std::vector<int32_t> Start;  // one more than the vertex count
    std::vector<int32_t> Neighbours;

    // Two passes over the edges, as a counting sort. The first pass counts each vertex's degree
    // into Start[v + 1], and a prefix sum turns those counts into row starts. The second pass
    // writes each edge into both rows. For example, 3 vertices with edges (0,1),(1,2) give starts
    // [0,1,3,4] and Neighbours [1,0,2,1], so vertex 1's row holds 0 and 2.
    explicit TAdjacency(const TMeshData& Mesh)
    {
        const size_t n = Mesh.Vertices.size();
        Start.assign(n + 1, 0);
        for (const TMeshEdge& e : Mesh.Edges)
            if (VertexInside(Mesh, e.V0) && VertexInside(Mesh, e.V1)) {
                ++Start[static_cast<size_t>(e.V0) + 1];
                ++Start[static_cast<size_t>(e.V1) + 1];
            }
        for (size_t i = 0; i < n; ++i)
            Start[i + 1] += Start[i];
        Neighbours.resize(static_cast<size_t>(Start[n]));
        // The next free slot of each row, advanced as it is written; a repeated edge writes its
        // neighbour twice, which take later ignores.
        std::vector<int32_t> fill(Start.begin(), Start.end() - 1);
        for (const TMeshEdge& e : Mesh.Edges)
            if (VertexInside(Mesh, e.V0) && VertexInside(Mesh, e.V1)) {
                Neighbours[static_cast<size_t>(fill[static_cast<size_t>(e.V0)]++)] = e.V1;
                Neighbours[static_cast<size_t>(fill[static_cast<size_t>(e.V1)]++)] = e.V0;
            }
    }
};

}  // namespace

std::vector<int32_t> VerticesToColour(const TMeshData& Mesh, int32_t ElementKind,
                                      const std::vector<int32_t>& Selected)
{
    std::vector<int32_t> result;
    std::vector<bool> taken(Mesh.Vertices.size(), false);
    const auto take = [&](int32_t v) {
        if (VertexInside(Mesh, v) && !taken[static_cast<size_t>(v)]) {
            taken[static_cast<size_t>(v)] = true;
            result.push_back(v);
        }
    };
    switch (ElementKind) {
    case MeshElementVertices: {
        for (int32_t v : Selected)
            take(v);
        // No selected vertex lies inside the mesh, so the adjacency is never built.
        if (result.empty())
            break;
        const TAdjacency adjacency(Mesh);
        // Runs only after every selected vertex is taken, so all neighbours come after the
        // selection in the result.
        for (int32_t v : Selected) {
            if (!VertexInside(Mesh, v))
                continue;
            const size_t at = static_cast<size_t>(v);
            for (int32_t i = adjacency.Start[at]; i < adjacency.Start[at + 1]; ++i)
                take(adjacency.Neighbours[static_cast<size_t>(i)]);
        }
        break;
    }
    case MeshElementEdges:
        for (int32_t e : Selected) {
            if (e < 0 || static_cast<size_t>(e) >= Mesh.Edges.size())
                continue;
            take(Mesh.Edges[static_cast<size_t>(e)].V0);
            take(Mesh.Edges[static_cast<size_t>(e)].V1);
        }
        break;
    case MeshElementFaces:
        for (int32_t f : Selected) {
            if (f < 0 || static_cast<size_t>(f) >= Mesh.Faces.size())
                continue;
            const TMeshFace& face = Mesh.Faces[static_cast<size_t>(f)];
            // A count above four reads only four corners; a negative count reads none.
            for (int32_t c = 0; c < std::clamp(face.Count, 0, 4); ++c)
                take(face.Indices[static_cast<size_t>(c)]);
        }
        break;
    default:
        break;
    }
    return result;
}

bool ColourVertices(TMeshData& Mesh, const std::vector<int32_t>& Vertices, const TVec3& Color)
{
    bool changed = false;
    for (int32_t v : Vertices)
        if (VertexInside(Mesh, v)) {
            TVec3& c = Mesh.Vertices[static_cast<size_t>(v)].Color;
            // Every listed vertex is written; changed only records whether any of them differed.
            changed = changed || c != Color;
            c = Color;
        }
    return changed;
}

bool SetFacesTexId(TMeshData& Mesh, const std::vector<int32_t>& Faces, int32_t TexId)
{
    bool changed = false;
    for (int32_t f : Faces)
        if (f >= 0 && static_cast<size_t>(f) < Mesh.Faces.size()) {
            int32_t& id = Mesh.Faces[static_cast<size_t>(f)].TexId;
            changed = changed || id != TexId;
            id = TexId;
        }
    return changed;
}

bool LeadingTexId(std::string_view Text, int32_t& Id)
{
    // A leading sign or space is not a digit, so "-3" and " 3" both return false.
    if (Text.empty() || Text[0] < '0' || Text[0] > '9')
        return false;
    constexpr int64_t limit = std::numeric_limits<int32_t>::max();
    int64_t value = 0;
    for (char c : Text) {
        if (c < '0' || c > '9')
            break;
        // Saturating at each digit keeps value at or below the limit, so value * 10 cannot
        // overflow int64; "99999999999" gives 2147483647.
        value = std::min(limit, value * 10 + (c - '0'));
    }
    assert(value >= 0 && value <= limit);
    Id = static_cast<int32_t>(value);
    return true;
}

float ColourChannel(bool Converted, float Value)
{
    if (!Converted)
        return 1.0f;
    return std::clamp(Value, 0.0f, 1.0f);
}
