// Stacks built against one kernel, repeated as a crafted file would repeat them: the work
// the meter is charged keeps up with the work done. A unit stands for at most 2 ns of one
// core on fresh memory (bench/bench_work_calibration.cpp measures every kernel and input
// family); each case's least units follow from what its stack was measured to cost there,
// cold, at small sizes like these.
#include "base/uMesh.h"
#include "base/uWorkMeter.h"
#include "modifiers/uModifierArray2D.h"
#include "modifiers/uModifierEvaluator.h"
#include "modifiers/uModifierMeshQuality.h"
#include "modifiers/uModifierModelingSurface.h"
#include "modifiers/uModifierStack.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>

namespace {

TMeshVertex VertexAt(float X, float Y)
{
    TMeshVertex v{};
    v.Position = {X, Y, 0};
    v.Normal = {0, 0, 1};
    v.Color = {1, 1, 1};
    return v;
}

// The units the stack is charged over Source; the result's mesh in Out.
int64_t UnitsOf(const TMeshData& Source, const TModifierStack& Stack, TMeshData& Out)
{
    TWorkMeter meter;
    TModifierEvalContext context;
    context.Meter = &meter;
    TModifierEvaluationResult result;
    EXPECT_TRUE(TModifierEvaluator().Evaluate(&Source, Stack, context, result)) << result.Message;
    if (result.Mesh)
        Out = *result.Mesh;
    return meter.Used();
}

// Separate faces of Corners corners each, laid out on a grid.
TMeshData SeparateFaces(int Count, int Corners)
{
    TMeshData mesh;
    for (int t = 0; t < Count; ++t) {
        const float x = static_cast<float>(t % 60), y = static_cast<float>(t / 60);
        const int32_t first = static_cast<int32_t>(mesh.Vertices.size());
        mesh.Vertices.push_back(VertexAt(x, y));
        mesh.Vertices.push_back(VertexAt(x + 0.5f, y));
        if (Corners == 4)
            mesh.Vertices.push_back(VertexAt(x + 0.5f, y + 0.5f));
        mesh.Vertices.push_back(VertexAt(x, y + 0.5f));
        if (Corners == 4)
            mesh.AddQuad(first, first + 1, first + 2, first + 3);
        else
            mesh.AddTriangle(first, first + 1, first + 2);
    }
    return mesh;
}

constexpr int kRounds = 3;

}  // namespace

// One vertex arrayed into a square a hundredth of the weld's threshold across and welded
// back to one vertex, again and again: every point of every weld lands in one crowded cell.
// Arraying a point and welding it in a crowded cell costs about 230 ns cold.
TEST(WorkCharges, ArraysWeldedInOneCrowdedCellAreChargedForEveryPoint)
{
    constexpr int kSide = 100;
    constexpr int64_t kPoints = int64_t{kSide} * kSide;
    TMeshData one;
    one.Vertices.push_back(VertexAt(0, 0));
    TModifierStack stack;
    for (int k = 0; k < kRounds; ++k) {
        auto array = std::make_unique<TArray2DModifier>();
        array->SetCountX(kSide);
        array->SetCountY(kSide);
        array->SetOffsetX(0.0001f);
        array->SetOffsetY(0.0001f);
        stack.Add(std::move(array));
        auto weld = std::make_unique<TVertexWeldModifier>();
        weld->SetThreshold(1);
        stack.Add(std::move(weld));
    }
    TMeshData out;
    const int64_t units = UnitsOf(one, stack, out);
    EXPECT_EQ(out.Vertices.size(), 1u);
    EXPECT_GE(units, kRounds * kPoints * 230 / 2);
}

// Separate triangles capped, then optimized, which drops every cap as a copy of its
// triangle, so that the next cap holes finds the same holes again. Measured cold, a
// triangle capped and optimized costs about 950 ns a round.
TEST(WorkCharges, TrianglesCappedAndOptimizedAgainAreChargedForEveryRound)
{
    constexpr int kTriangles = 3000;
    TModifierStack stack;
    for (int k = 0; k < kRounds; ++k) {
        stack.Add(std::make_unique<TCapHolesModifier>());
        stack.Add(std::make_unique<TOptimizeModifier>());
    }
    TMeshData out;
    const int64_t units = UnitsOf(SeparateFaces(kTriangles, 3), stack, out);
    EXPECT_EQ(out.Faces.size(), static_cast<size_t>(kTriangles));
    EXPECT_GE(units, int64_t{kRounds} * kTriangles * 950 / 2);
}

// Separate quads capped: each hole of four sides is found and set up for the ear clipper,
// which costs about 650 ns cold beyond the faces the step reads and builds (what cap holes
// costs on a mesh without holes). Cap holes charges that itself, beyond the evaluator's
// charges for its input and output.
TEST(WorkCharges, EachHoleSetUpForClippingIsCharged)
{
    constexpr int kQuads = 3000;
    const TMeshData quads = SeparateFaces(kQuads, 4);
    TModifierStack stack;
    stack.Add(std::make_unique<TCapHolesModifier>());
    TMeshData out;
    const int64_t units = UnitsOf(quads, stack, out);
    ASSERT_EQ(out.Faces.size(), static_cast<size_t>(3 * kQuads));
    const int64_t evaluator = MeshWorkUnits(quads) + MeshInputUnits(quads) + MeshWorkUnits(out);
    EXPECT_GE(units - evaluator, int64_t{kQuads} * 650 / 2);
}

// A loop's tally reaches the meter a chunk at a time and at its flush; a sum past any
// bound raises at once instead of wrapping while it waits for its chunk.
TEST(WorkCharges, ATallyChargesInChunksAndRaisesPastTheBound)
{
    TWorkMeter meter;
    TWorkTally tally(&meter);
    tally.Add(TWorkTally::kChunk - 1);
    tally.Add(-5);
    EXPECT_EQ(meter.Used(), 0);
    tally.Add(1);
    EXPECT_EQ(meter.Used(), TWorkTally::kChunk);
    tally.Add(7);
    tally.Flush();
    EXPECT_EQ(meter.Used(), TWorkTally::kChunk + 7);

    TWorkMeter bounded(1000);
    TWorkTally huge(&bounded);
    huge.Add(10);
    EXPECT_THROW(huge.Add(std::numeric_limits<int64_t>::max()), EWorkLimitReached);
    EXPECT_EQ(bounded.Used(), std::numeric_limits<int64_t>::max());

    TWorkTally none(nullptr);  // editing: nothing to charge
    none.Add(std::numeric_limits<int64_t>::max());
    none.Flush();
}
