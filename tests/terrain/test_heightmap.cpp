/*
 * Tests THeightmap, a square grid of float heights: the resolution limits, clamped reads and
 * checked writes, whole-map operations and their cached extremes, bilinear sampling and
 * resampling, and the undo/redo history. The helpers copy heights out, fill a ramp and capture the
 * text of an EHeightmapError. The history tests call BeginEdit before each change, and one Undo
 * then brings back the state from before that change.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "terrain/uHeightmap.h"

namespace {

// Data is row-major with CellCount cells, so copying it lets whole maps be compared with one
// EXPECT_EQ.
std::vector<float> HeightsOf(const THeightmap& Map)
{
    return std::vector<float>(Map.Data(), Map.Data() + Map.CellCount());
}

// Heights x + 10 * y, so every sample is distinct and easy to name.
void FillRamp(THeightmap& Map)
{
    const int n = Map.GetResolution();
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
            Map.Put(x, y, float(x + 10 * y));
}

// Other exception types propagate. If nothing is thrown, the fixed sentinel makes the string
// comparison fail with a readable value.
std::string MessageOf(auto&& Action)
{
    try {
        Action();
    } catch (const EHeightmapError& e) {
        return e.what();
    }
    return "(no EHeightmapError)";
}

}  // namespace

TEST(Heightmap, ResolutionMustBeAPowerOfTwoInRange)
{
    // Each value is below 2, not a power of two, or above 1024. The map is built inside the lambda
    // so the constructor's throw is caught there.
    for (int n : {1, 3, 0, -4, 2048, 1000}) {
        EXPECT_EQ(MessageOf([&] { THeightmap Map(n); }), "Invalid heightmap resolution " +
                                                             std::to_string(n) +
                                                             " (must be power of two in 2..1024)");
    }
    // 2 and 1024 are the accepted bounds. A new map reads zero even at its far corner and has no
    // history.
    THeightmap Small(2), Large(1024);
    EXPECT_EQ(Small.CellCount(), 4);
    EXPECT_EQ(Large.GetResolution(), 1024);
    EXPECT_EQ(Large.Get(1023, 1023), 0.0f);
    EXPECT_FALSE(Large.CanUndo());
    EXPECT_FALSE(Large.CanRedo());
    EXPECT_TRUE((std::is_base_of_v<EGeneralError, EHeightmapError>));
}

TEST(Heightmap, GetClampsAndPutChecks)
{
    THeightmap Map(4);
    FillRamp(Map);
    // Get clamps each coordinate into 0..3, so (-5,3) reads (0,3) = 0 + 30 = 30 and (9,-2) reads
    // (3,0) = 3.
    EXPECT_EQ(Map.Get(-5, 3), 30.0f);
    EXPECT_EQ(Map.Get(9, -2), 3.0f);
    EXPECT_EQ(Map.Get(2, 1), 12.0f);
    // Row-major layout: cell (2,1) sits at index 2 + 1*4 = 6.
    EXPECT_EQ(Map.Data()[2 + 1 * 4], 12.0f);
    EXPECT_EQ(MessageOf([&] { Map.Put(-1, 0, 1.0f); }), "Put(-1,0) out of range (res=4)");
    EXPECT_EQ(MessageOf([&] { Map.Put(0, 4, 1.0f); }), "Put(0,4) out of range (res=4)");
    // Put leaves the cached extremes alone.
    EXPECT_EQ(Map.GetMinHeight(), 0.0f);
    EXPECT_EQ(Map.GetMaxHeight(), 0.0f);
}

TEST(Heightmap, CreateFromCopiesHeightsButNotHistory)
{
    THeightmap Map(4);
    FillRamp(Map);
    // UpdateMinMax sets the cached max to 3 + 30 = 33, which the clone must carry. BeginEdit gives
    // the source history that the clone must not inherit.
    Map.UpdateMinMax();
    Map.BeginEdit();
    auto Copy = Map.Clone();
    EXPECT_EQ(HeightsOf(*Copy), HeightsOf(Map));
    EXPECT_EQ(Copy->GetMaxHeight(), 33.0f);
    EXPECT_FALSE(Copy->CanUndo());
    // The source keeps 0 at (0,0), so the clone owns its own heights.
    Copy->Put(0, 0, 7.0f);
    EXPECT_EQ(Map.Get(0, 0), 0.0f);
    // The EHeightmapError handler comes first, so a throw of the derived type fails the test
    // instead of reaching the general handler.
    try {
        THeightmap::CreateFrom(nullptr);
        FAIL() << "expected an error";
    } catch (const EHeightmapError&) {
        FAIL() << "a missing source is a general error";
    } catch (const EGeneralError& e) {
        EXPECT_STREQ(e.what(), "THeightmap.CreateFrom: source is nil");
    }
}

TEST(Heightmap, WholeMapOperations)
{
    THeightmap Map(2);
    for (int i = 0; i < 4; ++i)
        Map.Data()[i] = float(i) * 2.0f;  // 0 2 4 6
    // Normalize maps 0..6 onto -1..1 as -1 + 2*v/6, so 2 becomes -1/3 and 4 becomes 1/3.
    Map.Normalize(-1.0f, 1.0f);
    const float Expected[4] = {-1.0f, -1.0f / 3.0f, 1.0f / 3.0f, 1.0f};
    for (int i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ(Map.Data()[i], Expected[i]);
    EXPECT_EQ(Map.GetMinHeight(), -1.0f);
    // Offset shifts every cell and both cached extremes, so -1..1 becomes -0.5..1.5.
    Map.Offset(0.5f);
    EXPECT_EQ(Map.GetMinHeight(), -0.5f);
    EXPECT_EQ(Map.GetMaxHeight(), 1.5f);
    // Cell 0 at -0.5 rises to 0, cell 3 at 1.5 drops to 1, and cell 1 at about 0.17 is left as it
    // is.
    Map.Clamp(0.0f, 1.0f);
    EXPECT_EQ(Map.Data()[0], 0.0f);
    EXPECT_FLOAT_EQ(Map.Data()[1], 0.5f - 1.0f / 3.0f);
    EXPECT_EQ(Map.Data()[3], 1.0f);
    EXPECT_EQ(Map.GetMinHeight(), 0.0f);
    EXPECT_EQ(Map.GetMaxHeight(), 1.0f);
    Map.Flatten();
    EXPECT_EQ(HeightsOf(Map), std::vector<float>(4, 0.5f));
    EXPECT_EQ(Map.GetMaxHeight(), 0.5f);
    // A flat map has no range to stretch: it lands in the middle.
    Map.Normalize(0.0f, 1.0f);
    EXPECT_EQ(HeightsOf(Map), std::vector<float>(4, 0.5f));
    // The cached extremes take the requested bounds even though every cell sits at 0.5.
    EXPECT_EQ(Map.GetMinHeight(), 0.0f);
    EXPECT_EQ(Map.GetMaxHeight(), 1.0f);
}

TEST(Heightmap, ClampKeepsNaN)
{
    THeightmap Map(2);
    Map.Data()[0] = -3.0f;
    Map.Data()[1] = std::numeric_limits<float>::quiet_NaN();
    Map.Data()[3] = 9.0f;
    // NaN fails both bound comparisons, so it passes through, and the max still reports 1.
    Map.Clamp(0.0f, 1.0f);
    EXPECT_EQ(Map.Data()[0], 0.0f);
    EXPECT_TRUE(std::isnan(Map.Data()[1]));
    EXPECT_EQ(Map.Data()[3], 1.0f);
    EXPECT_EQ(Map.GetMaxHeight(), 1.0f);
}

TEST(Heightmap, BilinearSampling)
{
    const std::vector<float> Grid{0.0f, 1.0f, 2.0f, 3.0f};  // 2 x 2
    // Coordinates span 0..1 across the grid, so (0.5,0.5) averages the corners 0, 1, 2 and 3 to
    // 1.5, and (1,0) is the corner at index 1.
    EXPECT_EQ(SampleHeightsBilinear(Grid, 2, 0.5f, 0.5f), 1.5f);
    EXPECT_EQ(SampleHeightsBilinear(Grid, 2, 1.0f, 0.0f), 1.0f);
    EXPECT_EQ(SampleHeightsBilinear(Grid, 2, 7.0f, -3.0f), 1.0f);  // clamped into 0..1
    // The NaN coordinate ends on 0, giving cell (0,1), which is index 2.
    EXPECT_EQ(SampleHeightsBilinear(Grid, 2, std::nanf(""), 1.0f), 2.0f);
}

TEST(Heightmap, ResampleInterpolatesAndRefusesBadSizes)
{
    THeightmap Map(2);
    for (int i = 0; i < 4; ++i)
        Map.Data()[i] = float(i);
    // The new grid's corners land on the old corners. (1,0) sits at u = 1/3, giving 1/3. (2,2)
    // sits at 2/3 on both axes: 1*(2/9) + 2*(2/9) + 3*(4/9) = 2.
    Map.Resample(4);
    ASSERT_EQ(Map.GetResolution(), 4);
    EXPECT_EQ(Map.Get(0, 0), 0.0f);
    EXPECT_EQ(Map.Get(3, 0), 1.0f);
    EXPECT_EQ(Map.Get(0, 3), 2.0f);
    EXPECT_EQ(Map.Get(3, 3), 3.0f);
    EXPECT_FLOAT_EQ(Map.Get(1, 0), 1.0f / 3.0f);
    EXPECT_FLOAT_EQ(Map.Get(2, 2), 2.0f);
    EXPECT_EQ(Map.GetMaxHeight(), 3.0f);
    // A rejected size throws before anything changes.
    EXPECT_EQ(MessageOf([&] { Map.Resample(12); }),
              "Invalid heightmap resolution 12 (must be power of two in 2..1024)");
    EXPECT_EQ(Map.GetResolution(), 4);
}

TEST(HeightmapHistory, RingKeepsTheLast24Steps)
{
    THeightmap Map(2);
    // 25 edits overflow the 24-step ring, so the zero state from before edit 1 is dropped and undo
    // stops at edit 1's fill.
    for (int Edit = 1; Edit <= 25; ++Edit) {
        Map.BeginEdit();
        Map.Fill(float(Edit));
    }
    int Undone = 0;
    while (Map.Undo())
        ++Undone;
    EXPECT_EQ(Undone, 24);
    EXPECT_EQ(Map.Get(0, 0), 1.0f);  // the state after the first edit
    EXPECT_FALSE(Map.CanUndo());
    int Redone = 0;
    while (Map.Redo())
        ++Redone;
    EXPECT_EQ(Redone, 24);
    EXPECT_EQ(Map.Get(1, 1), 25.0f);
    // Redo also refreshes the cached extremes.
    EXPECT_EQ(Map.GetMinHeight(), 25.0f);
}

TEST(HeightmapHistory, UndoRedoAndBranching)
{
    THeightmap Map(4);
    // With empty history, both calls return false instead of throwing.
    EXPECT_FALSE(Map.Undo());
    EXPECT_FALSE(Map.Redo());
    Map.BeginEdit();
    Map.Fill(0.25f);
    Map.BeginEdit();
    Map.Put(1, 2, 0.75f);
    ASSERT_TRUE(Map.Undo());
    EXPECT_EQ(Map.Get(1, 2), 0.25f);
    EXPECT_EQ(Map.GetMaxHeight(), 0.25f);
    ASSERT_TRUE(Map.Redo());
    EXPECT_EQ(Map.Get(1, 2), 0.75f);
    EXPECT_EQ(Map.GetMaxHeight(), 0.75f);
    EXPECT_FALSE(Map.CanRedo());
    ASSERT_TRUE(Map.Undo());
    ASSERT_TRUE(Map.Undo());
    // The second undo reaches the zero state from before the Fill.
    EXPECT_EQ(Map.Get(1, 2), 0.0f);
    EXPECT_TRUE(Map.CanRedo());
    // A new edit after undoing drops the undone steps.
    Map.BeginEdit();
    Map.Fill(0.5f);
    EXPECT_FALSE(Map.CanRedo());
    ASSERT_TRUE(Map.Undo());
    EXPECT_EQ(Map.Get(0, 0), 0.0f);
    EXPECT_FALSE(Map.CanUndo());
}

TEST(HeightmapHistory, UndoRestoresTheResolution)
{
    THeightmap Map(128);
    FillRamp(Map);
    const std::vector<float> Before = HeightsOf(Map);
    // 0 means there is no step to undo.
    EXPECT_EQ(Map.UndoResolution(), 0);
    Map.BeginEdit();
    Map.Resample(16);
    EXPECT_EQ(Map.CellCount(), 256);
    // What each step would bring back is known before it is taken.
    EXPECT_EQ(Map.UndoResolution(), 128);
    EXPECT_EQ(Map.RedoResolution(), 0);
    ASSERT_TRUE(Map.Undo());
    EXPECT_EQ(Map.GetResolution(), 128);
    EXPECT_EQ(HeightsOf(Map), Before);
    EXPECT_EQ(Map.RedoResolution(), 16);
    EXPECT_EQ(Map.UndoResolution(), 0);
    ASSERT_TRUE(Map.Redo());
    EXPECT_EQ(Map.GetResolution(), 16);
    EXPECT_EQ(Map.UndoResolution(), 128);
    // Put throws outside the grid, so this write succeeding confirms the redo restored the 16 x 16
    // size.
    Map.Put(15, 15, -1.0f);  // the restored grid really is 16 x 16
}
