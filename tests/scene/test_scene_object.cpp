/*
 * Checks how a scene object turns its base mesh and modifier stack into the mesh it draws:
 * evaluation happens lazily on GetEvaluatedMesh, a dirty flag says when it is due, and each new
 * result gets a fresh serial. Edits to the stack, the context and the object's own scale mark it
 * dirty, and a failed run keeps the last good mesh. Composite modifiers gather the descendants'
 * meshes into the owner's local space, so changes below an owner must reach it. Further tests
 * cover primitive and terrain rebuilds, duplication, and destruction of a linked object.
 */
#include "scene/uSceneObject.h"

#include "base/uErrors.h"
#include "base/uMesh.h"
#include "modifiers/uModifierStack.h"
#include "modifiers/uModifierUpdateUVs.h"
#include "terrain/uHeightmap.h"
#include "tests/modifiers/uTestModifiers.h"
#include "tests/scene/small_stack.h"

#include <gtest/gtest.h>

namespace {

// PrimType must be set before RebuildPrimitiveMesh, which builds the base mesh from it.
std::unique_ptr<TSceneObject> MakePrimitive(TPrimitiveType type, const TVec3& position = {0, 0, 0})
{
    auto object = std::make_unique<TSceneObject>();
    object->PrimType = type;
    object->SetPosition(position);
    object->RebuildPrimitiveMesh();
    return object;
}

// A modifier of a composite type: x' = x * scale + offset.
std::unique_ptr<TAffineTestModifier> CompositeModifier(float scale, float offset)
{
    // "bend" is one of the type ids HasCompositeModifier counts as composite, so this affine test
    // step makes its object gather its children.
    auto m = std::make_unique<TAffineTestModifier>(scale, offset);
    m->TypeId = "bend";
    return m;
}

float MinX(const TMeshData& mesh)
{
    // Starts high, so an empty mesh gives 1e30.
    float x = 1e30f;
    for (const TMeshVertex& v : mesh.Vertices)
        x = std::min(x, v.Position.X);
    return x;
}

}  // namespace

TEST(SceneObject, EvaluatesLazilyAndOnlyAfterAChange)
{
    auto cube = MakePrimitive(ptCube);
    EXPECT_TRUE(cube->IsMeshDirty());
    EXPECT_FALSE(cube->HasEvaluatedMesh());

    // Without modifiers the base mesh is drawn as it is: no copy of it is kept.
    const TMeshData* first = cube->GetEvaluatedMesh();
    ASSERT_TRUE(first);
    EXPECT_EQ(first, cube->GetBaseMesh());
    EXPECT_FALSE(cube->HasEvaluatedMesh());
    EXPECT_FALSE(cube->IsMeshDirty());
    const uint64_t serial = cube->GetMeshSerial();
    EXPECT_GT(serial, 0u);
    EXPECT_EQ(cube->GetEvaluatedMesh(), first);
    EXPECT_EQ(cube->GetMeshSerial(), serial);

    auto owned = std::make_unique<TAffineTestModifier>(1.0f, 2.0f);
    TAffineTestModifier* offset = owned.get();
    // The first step added gets index 0.
    EXPECT_EQ(cube->AddModifier(std::move(owned)), 0);
    EXPECT_TRUE(cube->IsMeshDirty());
    // x + 2 on the cube's lowest x -0.5 gives 1.5.
    EXPECT_FLOAT_EQ(MinX(*cube->GetEvaluatedMesh()), 1.5f);
    EXPECT_TRUE(cube->HasEvaluatedMesh());
    EXPECT_GT(cube->GetMeshSerial(), serial);

    offset->SetOffset(3);  // a parameter change reaches the object through the stack
    EXPECT_TRUE(cube->IsMeshDirty());
    // -0.5 + 3 = 2.5.
    EXPECT_FLOAT_EQ(MinX(*cube->GetEvaluatedMesh()), 2.5f);

    offset->SetEnabled(false);
    // Disabled, the step is skipped and the cube's own -0.5 remains.
    EXPECT_FLOAT_EQ(MinX(*cube->GetEvaluatedMesh()), -0.5f);
    EXPECT_EQ(cube->GetEvaluatedMesh()->Vertices, cube->GetBaseMesh()->Vertices);
}

TEST(SceneObject, MeshSerialsAreNeverShared)
{
    auto a = MakePrimitive(ptCube);
    auto b = MakePrimitive(ptCube);
    a->GetEvaluatedMesh();
    b->GetEvaluatedMesh();
    EXPECT_NE(a->GetMeshSerial(), b->GetMeshSerial());
    const uint64_t before = a->GetMeshSerial();
    a->MarkMeshDirty();
    a->GetEvaluatedMesh();
    EXPECT_NE(a->GetMeshSerial(), before);
    EXPECT_NE(a->GetMeshSerial(), b->GetMeshSerial());
}

TEST(SceneObject, ModifierOperationsMarkTheMeshDirty)
{
    auto cube = MakePrimitive(ptCube);
    auto first = std::make_unique<TAffineTestModifier>(2.0f, 0.0f);
    const uint32_t firstId = first->GetId();
    cube->AddModifier(std::move(first));
    cube->AddModifier(std::make_unique<TAffineTestModifier>(1.0f, 1.0f));
    // A null modifier is refused with -1 and the stack keeps its two steps.
    EXPECT_EQ(cube->AddModifier(nullptr), -1);
    EXPECT_FLOAT_EQ(MinX(*cube->GetEvaluatedMesh()), 0.0f);  // -0.5 * 2 + 1

    cube->MoveModifier(1, 0);
    EXPECT_TRUE(cube->IsMeshDirty());
    EXPECT_FLOAT_EQ(MinX(*cube->GetEvaluatedMesh()), 1.0f);  // (-0.5 + 1) * 2

    // The copy is a second doubling step, appended at index 2 with a new id.
    TModifier* copy = cube->DuplicateModifier(firstId);
    ASSERT_TRUE(copy);
    EXPECT_NE(copy->GetId(), firstId);
    EXPECT_EQ(cube->GetModifiers().IndexOfId(copy->GetId()), 2);
    // Order is now +1, x2, x2: (-0.5 + 1) * 2 * 2 = 2.
    EXPECT_FLOAT_EQ(MinX(*cube->GetEvaluatedMesh()), 2.0f);
    // An id no step has gives nullptr.
    EXPECT_EQ(cube->DuplicateModifier(0xFFFFFFF0u), nullptr);

    cube->RemoveModifier(copy);
    EXPECT_FLOAT_EQ(MinX(*cube->GetEvaluatedMesh()), 1.0f);
    cube->ClearModifiers();
    EXPECT_EQ(cube->GetModifiers().Count(), 0);
    // Cleared, the stack leaves the cube's own -0.5.
    EXPECT_FLOAT_EQ(MinX(*cube->GetEvaluatedMesh()), -0.5f);
}

TEST(SceneObject, FailedEvaluationKeepsTheLastGoodMeshAndIsNotRepeatedUntilAChange)
{
    auto cube = MakePrimitive(ptCube);
    cube->AddModifier(std::make_unique<TAffineTestModifier>(1.0f, 1.0f));
    const TMeshData* good = cube->GetEvaluatedMesh();
    const uint64_t serial = cube->GetMeshSerial();

    // A 30-vertex limit, with the 24-vertex cube, makes the copies step fail.
    TModifierEvalContext context;
    context.MaxVertices = 30;
    cube->SetEvaluationContext(context);
    auto owned = std::make_unique<TCopiesTestModifier>(2, /*lie=*/true);
    TCopiesTestModifier* copies = owned.get();
    cube->AddModifier(std::move(owned));

    // After the failure the last good mesh and serial stay, the object stays dirty, and asking
    // again does not rerun the stack: ApplyCount is still 1.
    EXPECT_EQ(cube->GetEvaluatedMesh(), good);
    EXPECT_EQ(cube->GetMeshSerial(), serial);
    EXPECT_TRUE(cube->IsMeshDirty());
    EXPECT_EQ(copies->ApplyCount, 1);
    EXPECT_EQ(cube->GetEvaluatedMesh(), good);
    EXPECT_EQ(copies->ApplyCount, 1);

    // MarkMeshDirty forces a retry, which runs the failing step a second time.
    cube->MarkMeshDirty();
    cube->GetEvaluatedMesh();
    EXPECT_EQ(copies->ApplyCount, 2);

    // Disabling the failing step is a change; the next run succeeds, clears the flag and gives a
    // newer serial.
    copies->SetEnabled(false);
    EXPECT_NE(cube->GetMeshSerial(), 0u);
    cube->GetEvaluatedMesh();
    EXPECT_FALSE(cube->IsMeshDirty());
    EXPECT_GT(cube->GetMeshSerial(), serial);
}

TEST(SceneObject, WithoutAnyMeshNothingIsEvaluated)
{
    TSceneObject empty;
    // Without a base mesh there is nothing to evaluate and the object stays dirty; an empty
    // TMeshData counts as a mesh.
    EXPECT_EQ(empty.GetEvaluatedMesh(), nullptr);
    EXPECT_TRUE(empty.IsMeshDirty());
    empty.SetBaseMesh(std::make_unique<TMeshData>());
    EXPECT_NE(empty.GetEvaluatedMesh(), nullptr);
    EXPECT_FALSE(empty.IsMeshDirty());
}

TEST(SceneObject, SameEvaluationContextMarksDirtyOnlyOnce)
{
    auto cube = MakePrimitive(ptCube);
    cube->GetEvaluatedMesh();
    TModifierEvalContext context;
    context.Frame = 12;
    context.FPS = 24;
    context.Time = 0.5;
    cube->SetEvaluationContext(context);
    EXPECT_TRUE(cube->IsMeshDirty());
    cube->GetEvaluatedMesh();

    // Differences this small in FPS and Time count as the same context and do not mark the mesh
    // dirty.
    context.FPS += 5e-7f;
    context.Time += 5e-10;
    cube->SetEvaluationContext(context);
    EXPECT_FALSE(cube->IsMeshDirty());

    // A different frame is a new context; it marks the mesh dirty and is stored.
    context.Frame = 13;
    cube->SetEvaluationContext(context);
    EXPECT_TRUE(cube->IsMeshDirty());
    EXPECT_EQ(cube->GetEvalContext().Frame, 13);
}

TEST(SceneObject, EvaluationHandsTheObjectScaleToTheModifiers)
{
    auto cube = MakePrimitive(ptCube);
    cube->SetScaleY(3);
    auto owned = std::make_unique<TAffineTestModifier>();
    TAffineTestModifier* m = owned.get();
    cube->AddModifier(std::move(owned));
    cube->GetEvaluatedMesh();
    // The object's scale reaches the modifier through the evaluation context.
    EXPECT_EQ(m->ObjectScale, Vec3(1, 3, 1));
}

// Un-scale UVs reads the object's own scale: changing it must re-run the stack, or the
// editor keeps showing UVs that the file, opened again, would not.
TEST(SceneObject, ChangingTheOwnScaleRerunsAStackThatReadsIt)
{
    auto cube = MakePrimitive(ptCube);
    cube->AddModifier(std::make_unique<TUnscaleUVsModifier>());
    // Each call evaluates the mesh again, so it sees the latest scale.
    const auto maxU = [&] {
        float u = 0;
        for (const TMeshFace& f : cube->GetEvaluatedMesh()->Faces)
            for (const TVec2& uv : f.UVs)
                u = std::max(u, uv.U);
        return u;
    };
    const float before = maxU();
    cube->SetScaleX(2);
    cube->SetScaleZ(2);
    // Scaling X and Z by 2 doubles the largest U.
    EXPECT_FLOAT_EQ(maxU(), 2 * before);
    // A move alone leaves the evaluated mesh as it is.
    const uint64_t serial = cube->GetMeshSerial();
    cube->SetPosition({1, 2, 3});
    cube->GetEvaluatedMesh();
    EXPECT_EQ(cube->GetMeshSerial(), serial);
}

// Only enabled steps with an id from this list count; the match is case-sensitive, so "Bend" does
// not.
TEST(SceneObject, HasCompositeModifierOnlyForEnabledCompositeTypes)
{
    EXPECT_FALSE(HasCompositeModifier(nullptr));
    for (const char* id : {"array_2d", "array_circular", "stretch", "skew", "squeeze", "push",
                           "bend", "wave", "ripple"}) {
        TModifierStack stack;
        auto m = std::make_unique<TAffineTestModifier>();
        m->TypeId = id;
        TModifier* held = m.get();
        // A plain step comes first, so a composite step counts wherever it stands in the stack.
        stack.Add(std::make_unique<TAffineTestModifier>());
        stack.Add(std::move(m));
        EXPECT_TRUE(HasCompositeModifier(&stack)) << id;
        held->SetEnabled(false);
        EXPECT_FALSE(HasCompositeModifier(&stack)) << id;
    }
    TModifierStack stack;
    auto m = std::make_unique<TAffineTestModifier>();
    m->TypeId = "Bend";
    stack.Add(std::move(m));
    EXPECT_FALSE(HasCompositeModifier(&stack));
}

// An object with a composite modifier over two children: a plane at x = 2 and a group at
// x = 10 holding a cube at x = 1.
class Composite : public ::testing::Test {
protected:
    void SetUp() override
    {
        owner = MakePrimitive(ptCube, Vec3(100, 0, 0));
        plane = MakePrimitive(ptPlane, Vec3(2, 0, 0));
        group = std::make_unique<TSceneGroup>();
        group->SetPosition(Vec3(10, 0, 0));
        grandchild = MakePrimitive(ptCube, Vec3(1, 0, 0));
        owner->InsertChild(plane.get(), 0);
        owner->InsertChild(group.get(), 1);
        group->InsertChild(grandchild.get(), 0);
        auto m = CompositeModifier(1, 0);
        bend = m.get();
        owner->AddModifier(std::move(m));
        // Evaluated once, so each test starts with a clean owner.
        owner->GetEvaluatedMesh();
        ASSERT_FALSE(owner->IsMeshDirty());
    }
    size_t OwnerVertexCount() { return owner->GetEvaluatedMesh()->Vertices.size(); }

    // Declared before the nodes, so they are destroyed after them.
    std::unique_ptr<TSceneObject> owner;
    std::unique_ptr<TSceneGroup> group;
    std::unique_ptr<TSceneObject> plane, grandchild;
    // Owned by the owner's stack; the pointer stays valid while owner lives.
    TAffineTestModifier* bend = nullptr;
};

TEST_F(Composite, ModifiesTheChildrensMeshesInTheOwnersLocalSpace)
{
    const TMeshData& mesh = *owner->GetEvaluatedMesh();
    EXPECT_EQ(mesh.Vertices.size(), 4u + 24u);            // the owner's own cube is not part of it
    EXPECT_FLOAT_EQ(MinX(mesh), 1.75f);                   // plane corner -0.25 + 2
    EXPECT_FLOAT_EQ(mesh.Vertices[4].Position.X, 10.5f);  // first cube vertex -0.5 + 1 + 10
    EXPECT_FALSE(mesh.Edges.empty());

    bend->SetOffset(1);
    // Offset 1 moves the plane corner from 1.75 to 2.75.
    EXPECT_FLOAT_EQ(MinX(*owner->GetEvaluatedMesh()), 2.75f);

    bend->SetEnabled(false);
    // Disabled, the composite is gone and the owner draws its own cube again.
    EXPECT_EQ(owner->GetEvaluatedMesh()->Vertices, owner->GetBaseMesh()->Vertices);
}

TEST_F(Composite, MovingTheOwnerLeavesItsCompositeAlone)
{
    // The composite lives in the owner's local space, so moving the owner leaves it as it is.
    owner->SetPosition(Vec3(-7, 0, 0));
    EXPECT_FALSE(owner->IsMeshDirty());
}

TEST_F(Composite, MovingAGrandchildMarksItsObjectAncestorsButNotItself)
{
    // A plain object between owner and grandchild shows that every object ancestor is marked.
    grandchild->GetEvaluatedMesh();
    // Inserting the grandchild under the plane moves it there.
    plane->InsertChild(grandchild.get(), 0);
    owner->GetEvaluatedMesh();
    plane->GetEvaluatedMesh();
    // A move changes the grandchild's place in its ancestors' composites, not its own mesh.
    grandchild->SetPosition(Vec3(3, 0, 0));
    EXPECT_TRUE(plane->IsMeshDirty());
    EXPECT_TRUE(owner->IsMeshDirty());
    EXPECT_FALSE(grandchild->IsMeshDirty());
}

TEST_F(Composite, MovingAGroupBelowTheOwnerRefreshesIt)
{
    group->SetPosition(Vec3(20, 0, 0));
    EXPECT_TRUE(owner->IsMeshDirty());
    // The group at 20 gives the cube's first vertex -0.5 + 1 + 20 = 20.5.
    EXPECT_FLOAT_EQ(owner->GetEvaluatedMesh()->Vertices[4].Position.X, 20.5f);
}

TEST_F(Composite, LinkingAndUnlinkingDescendantsRefreshesIt)
{
    group->RemoveChild(grandchild.get());
    EXPECT_TRUE(owner->IsMeshDirty());
    // Unlinked, the cube is gone and only the plane's 4 vertices remain.
    EXPECT_EQ(OwnerVertexCount(), 4u);

    owner->InsertChild(grandchild.get(), 0);
    EXPECT_TRUE(owner->IsMeshDirty());
    EXPECT_EQ(OwnerVertexCount(), 28u);

    // Reordering children reorders the composite.
    owner->InsertChild(grandchild.get(), 5);
    EXPECT_TRUE(owner->IsMeshDirty());
    EXPECT_FLOAT_EQ(owner->GetEvaluatedMesh()->Vertices[0].Position.X, 1.75f);
}

TEST_F(Composite, DescendantMeshAndModifierChangesRefreshIt)
{
    grandchild->GetBaseMesh()->Vertices[0].Position.X = -50;
    grandchild->MarkMeshDirty();
    EXPECT_TRUE(owner->IsMeshDirty());
    // -50 in the cube's space, plus its 1 and the group's 10, gives -39.
    EXPECT_FLOAT_EQ(MinX(*owner->GetEvaluatedMesh()), -39.0f);

    grandchild->AddModifier(std::make_unique<TAffineTestModifier>(1.0f, -100.0f));
    EXPECT_TRUE(owner->IsMeshDirty());
    // The new step's -100 brings the same vertex to -139.
    EXPECT_FLOAT_EQ(MinX(*owner->GetEvaluatedMesh()), -139.0f);
}

TEST_F(Composite, OwnerWithoutCompositeModifierIgnoresDescendantChanges)
{
    // With the composite disabled, the descendant changes below must not mark the owner.
    bend->SetEnabled(false);
    owner->GetEvaluatedMesh();
    grandchild->MarkMeshDirty();
    group->RemoveChild(grandchild.get());
    EXPECT_FALSE(owner->IsMeshDirty());
}

TEST_F(Composite, ANestedCompositeOwnerContributesItsResultAndItsDescendantsAgain)
{
    auto m = CompositeModifier(1, 0);
    plane->InsertChild(grandchild.get(), 0);  // plane now owns a composite of the cube
    plane->AddModifier(std::move(m));
    // plane's evaluated mesh is the cube at plane space; then the cube again below it.
    EXPECT_EQ(OwnerVertexCount(), 24u + 24u);
}

TEST_F(Composite, InABatchEveryChangeStillReachesTheAncestorsThatNeedIt)
{
    // Within the batch's scope each change must still reach every ancestor that needs it.
    TSceneNoticeBatch batch;
    grandchild->MarkMeshDirty();
    EXPECT_TRUE(owner->IsMeshDirty());
    // Evaluated in between, the owner hears the next change although the group between
    // them heard one before in this batch.
    owner->GetEvaluatedMesh();
    ASSERT_FALSE(owner->IsMeshDirty());
    grandchild->MarkMeshDirty();
    EXPECT_TRUE(owner->IsMeshDirty());

    // A moved object tells its ancestors of now, whatever those it had before heard.
    grandchild->SetPosition(Vec3(3, 0, 0));
    ASSERT_FALSE(plane->IsMeshDirty());
    plane->InsertChild(group.get(), 0);
    EXPECT_FALSE(plane->IsMeshDirty());  // no composite of its own
    grandchild->SetPosition(Vec3(4, 0, 0));
    EXPECT_TRUE(plane->IsMeshDirty());
}

TEST(SceneObject, ADeepChainOfCompositeOwnersEvaluatesWithoutNestingPerLevel)
{
    // Each owner's composite holds the one below it (empty meshes, so that the composites
    // stay small); the top one also holds a plane. Every owner gathers all below it, so
    // the work grows with the square of the depth: a small stack keeps the depth small.
    constexpr int kDepth = 1000;
    std::vector<std::unique_ptr<TSceneObject>> chain;
    {
        // The chain is linked inside a batch, each new owner under the one before, so
        // chain.front() is the top.
        TSceneNoticeBatch batch;
        for (int i = 0; i < kDepth; ++i) {
            auto owner = std::make_unique<TSceneObject>();
            owner->SetBaseMesh(std::make_unique<TMeshData>());
            owner->AddModifier(CompositeModifier(1, 0));
            if (!chain.empty())
                chain.back()->InsertChild(owner.get(), 0);
            chain.push_back(std::move(owner));
        }
    }
    auto plane = MakePrimitive(ptPlane, Vec3(2, 0, 0));
    // The plane under the top owner gives the only vertices, since the owners' own meshes are
    // empty.
    chain.front()->InsertChild(plane.get(), 1);
    // RunOnSmallStack runs the evaluation on a small stack, so a recursion per level would
    // overflow at this depth.
    RunOnSmallStack([&] {
        const TMeshData* top = chain.front()->GetEvaluatedMesh();
        ASSERT_NE(top, nullptr);
        EXPECT_EQ(top->Vertices.size(), 4u);
        EXPECT_FLOAT_EQ(MinX(*top), 1.75f);
    });
    // Every owner in the chain must be clean after the top one's evaluation.
    for (const auto& owner : chain)
        ASSERT_FALSE(owner->IsMeshDirty());
}

TEST_F(Composite, TooLargeACompositeIsAFailedEvaluationNotAnError)
{
    auto huge = std::make_unique<TSceneObject>();
    auto mesh = std::make_unique<TMeshData>();
    // 999990 vertices push the composite past its size limits.
    mesh->Vertices.resize(999990);
    huge->SetBaseMesh(std::move(mesh));
    group->InsertChild(huge.get(), 1);
    ASSERT_TRUE(owner->IsMeshDirty());

    std::unique_ptr<TMeshData> gathered;
    int64_t v = 0, f = 0;
    try {
        // Called directly, the gather throws EGeneralError with this message and leaves gathered
        // empty.
        owner->BuildChildrenMesh(gathered, v, f);
        FAIL() << "no error";
    } catch (const EGeneralError& e) {
        EXPECT_STREQ(e.what(), "GatherDescendantMesh: composite exceeds size limits");
    }
    EXPECT_FALSE(gathered);

    const uint64_t serial = owner->GetMeshSerial();
    const TMeshData* shown = nullptr;
    // Through GetEvaluatedMesh the same limit is a failed run: no exception, the last good
    // 28-vertex composite, the old serial, still dirty.
    EXPECT_NO_THROW(shown = owner->GetEvaluatedMesh());
    EXPECT_EQ(shown->Vertices.size(), 28u);  // the last good composite
    EXPECT_EQ(owner->GetMeshSerial(), serial);
    EXPECT_TRUE(owner->IsMeshDirty());
    EXPECT_NO_THROW(owner->GetEvaluatedMesh());

    // Unlinking the huge object lets the next run succeed with a newer serial.
    group->RemoveChild(huge.get());
    EXPECT_EQ(OwnerVertexCount(), 28u);
    EXPECT_FALSE(owner->IsMeshDirty());
    EXPECT_GT(owner->GetMeshSerial(), serial);
}

TEST(SceneObject, PrimitiveRebuilds)
{
    struct Case {
        TPrimitiveType type;
        size_t vertices;
        float radius;
    };
    // Vertex count and bounding radius per type; ptGenerated builds an empty mesh with radius 1,
    // and every vertex takes the object's colour.
    for (const Case& c :
         {Case{ptCube, 24, 0.87f}, Case{ptSphere, 386, 0.52f}, Case{ptCylinder, 50, 0.72f},
          Case{ptCone, 26, 0.72f}, Case{ptTorus, 384, 0.52f}, Case{ptPlane, 4, 0.3f},
          Case{ptSkybox, 2401, 210.0f}, Case{ptGenerated, 0, 1.0f}}) {
        TSceneObject object;
        object.PrimType = c.type;
        object.Color = Vec3(0.7f, 0.7f, 0.75f);
        object.RebuildPrimitiveMesh();
        ASSERT_TRUE(object.GetBaseMesh());
        EXPECT_EQ(object.GetBaseMesh()->Vertices.size(), c.vertices) << PrimitiveTypeName(c.type);
        EXPECT_FLOAT_EQ(object.GetBoundingRadius(), c.radius);
        EXPECT_TRUE(object.IsMeshDirty());
        for (const TMeshVertex& v : object.GetBaseMesh()->Vertices)
            ASSERT_EQ(v.Color, Vec3(0.7f, 0.7f, 0.75f));
    }
    EXPECT_EQ(PrimitiveTypeName(ptGenerated), "Generated");
    // A type value outside the named ones gives an empty name.
    EXPECT_EQ(PrimitiveTypeName(static_cast<TPrimitiveType>(9)), "");
}

TEST(SceneObject, TerrainRebuildFillsInDefaultsAndAHeightmap)
{
    TSceneObject terrain;
    terrain.PrimType = ptTerrain;
    terrain.TerrainHeight = 2;
    // Rebuilding a terrain fills in size 4, keeps the given height 2 and makes a 128 by 128
    // heightmap, one vertex per cell.
    terrain.RebuildPrimitiveMesh();
    EXPECT_EQ(terrain.TerrainSize, 4.0f);
    EXPECT_EQ(terrain.TerrainHeight, 2.0f);
    ASSERT_TRUE(terrain.GetHeightmap());
    EXPECT_EQ(terrain.GetHeightmap()->GetResolution(), 128);
    EXPECT_EQ(terrain.GetBaseMesh()->Vertices.size(), 128u * 128u);
    EXPECT_FLOAT_EQ(terrain.GetBoundingRadius(), 2.0f);
    EXPECT_FLOAT_EQ(terrain.GetBaseMesh()->Vertices[0].Position.Y, 1.0f);  // flat at 0.5 * 2

    terrain.GetEvaluatedMesh();
    auto map = std::make_unique<THeightmap>(4);
    // A 4-by-4 heightmap rebuilds the mesh to 16 vertices and marks it dirty.
    terrain.SetHeightmap(std::move(map));
    terrain.RebuildTerrainMesh();
    EXPECT_TRUE(terrain.IsMeshDirty());
    EXPECT_EQ(terrain.GetBaseMesh()->Vertices.size(), 16u);

    TSceneObject cube;
    cube.PrimType = ptCube;
    // RebuildTerrainMesh on a non-terrain leaves it without a base mesh.
    cube.RebuildTerrainMesh();  // not a terrain: nothing
    EXPECT_FALSE(cube.GetBaseMesh());
}

// Painted vertex colours survive every rebuild at the same grid size; only a grid of
// another size gives every vertex the object's colour, and only then is the loss reported.
TEST(SceneObject, TerrainRebuildKeepsVertexColoursWhileTheGridKeepsItsSize)
{
    const TVec3 red = Vec3(1, 0, 0);
    struct TCase {
        const char* Name;
        int Resolution;  // of the map the mesh is rebuilt from
        bool Painted;
        // Keeps: every vertex keeps its colour; Loses: TerrainRebuildLosesColours must report the
        // loss beforehand.
        bool Keeps, Loses;
    } cases[] = {
        {"same size, painted", 16, true, true, false},
        {"other size, painted", 8, true, false, true},
        {"other size, unpainted", 8, false, false, false},
        {"same size, unpainted", 16, false, true, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TSceneObject terrain;
        terrain.PrimType = ptTerrain;
        terrain.Color = Vec3(0.4f, 0.4f, 0.3f);
        terrain.TerrainSize = 4;
        terrain.TerrainHeight = 0.6f;
        terrain.SetHeightmap(std::make_unique<THeightmap>(16));
        terrain.RebuildTerrainMesh();
        ASSERT_EQ(terrain.GetBaseMesh()->Vertices.size(), 256u);
        // Every third vertex is painted red.
        if (c.Painted)
            for (size_t i = 0; i < 256; i += 3)
                terrain.GetBaseMesh()->Vertices[i].Color = red;
        const std::vector<TMeshVertex> before = terrain.GetBaseMesh()->Vertices;

        // Asked before the rebuild, with the resolution of the map about to be used.
        EXPECT_EQ(terrain.TerrainRebuildLosesColours(c.Resolution), c.Loses);
        auto map = std::make_unique<THeightmap>(c.Resolution);
        map->Fill(0.25f);
        terrain.SetHeightmap(std::move(map));
        terrain.RebuildTerrainMesh();
        const std::vector<TMeshVertex>& after = terrain.GetBaseMesh()->Vertices;
        ASSERT_EQ(after.size(), size_t(c.Resolution) * size_t(c.Resolution));
        for (size_t i = 0; i < after.size(); ++i) {
            const TVec3 expected = c.Keeps ? before[i].Color : terrain.Color;
            ASSERT_EQ(after[i].Color, expected) << "vertex " << i;
        }
        // A map filled with 0.25 and height 0.6 puts the first vertex at 0.15.
        EXPECT_FLOAT_EQ(after[0].Position.Y, 0.25f * terrain.TerrainHeight);
    }
}

TEST(SceneObject, DuplicateCopiesEverythingButIdentity)
{
    auto source = MakePrimitive(ptTerrain, Vec3(1, 0, 0));
    source->Name = "Terrain 3";
    source->SetRotationY(30);
    source->SetScaleZ(2);
    source->Selected = true;
    source->SetLocked(true);
    source->TexId = 4;
    source->Blend = vcbTextureOnly;
    source->Color = Vec3(0.1f, 0.2f, 0.3f);
    source->AddModifier(std::make_unique<TAffineTestModifier>(2.0f, 1.0f));
    source->GetModifiers().GetItem(0)->SetEnabled(false);
    TModifierEvalContext context;
    context.Frame = 9;
    source->SetEvaluationContext(context);
    source->GetEvaluatedMesh();

    // The copy gets a new id, " copy" after the name and x moved by 0.5 (1 to 1.5); selection and
    // lock are cleared, it is visible, unparented, and has its own heightmap.
    auto copy = source->Duplicate();
    EXPECT_NE(copy->GetId(), source->GetId());
    EXPECT_EQ(copy->Name, "Terrain 3 copy");
    EXPECT_EQ(copy->GetPosition(), Vec3(1.5f, 0, 0));
    EXPECT_EQ(copy->GetRotation(), source->GetRotation());
    EXPECT_EQ(copy->GetScale(), source->GetScale());
    EXPECT_FALSE(copy->Selected);
    EXPECT_FALSE(copy->GetLocked());
    EXPECT_TRUE(copy->GetVisible());
    EXPECT_EQ(copy->GetParent(), nullptr);
    EXPECT_EQ(copy->TexId, 4);
    EXPECT_EQ(copy->Blend, vcbTextureOnly);
    EXPECT_EQ(copy->TerrainSize, source->TerrainSize);
    ASSERT_TRUE(copy->GetHeightmap());
    EXPECT_NE(copy->GetHeightmap(), source->GetHeightmap());

    // Steps are copied with new ids, keeping their enabled state and parameters.
    ASSERT_EQ(copy->GetModifiers().Count(), 1);
    const TModifier* m = copy->GetModifiers().GetItem(0);
    EXPECT_NE(m->GetId(), source->GetModifiers().GetItem(0)->GetId());
    EXPECT_FALSE(m->GetEnabled());
    EXPECT_EQ(dynamic_cast<const TAffineTestModifier&>(*m).Offset, 1.0f);

    // The base mesh is a separate copy with equal vertices; the copy has no evaluated mesh, is
    // dirty and has no context set.
    ASSERT_TRUE(copy->GetBaseMesh());
    EXPECT_NE(copy->GetBaseMesh(), source->GetBaseMesh());
    EXPECT_EQ(copy->GetBaseMesh()->Vertices, source->GetBaseMesh()->Vertices);
    EXPECT_FALSE(copy->HasEvaluatedMesh());
    EXPECT_TRUE(copy->IsMeshDirty());
    EXPECT_FALSE(copy->IsContextSet());

    // The copy's stack is wired to the copy.
    copy->GetEvaluatedMesh();
    // Enabling the copy's step marks only the copy dirty.
    copy->GetModifiers().GetItem(0)->SetEnabled(true);
    EXPECT_TRUE(copy->IsMeshDirty());
    EXPECT_FALSE(source->IsMeshDirty());
}

TEST(SceneObject, PrimitiveNumbersCountUpAndDisplayColoursAreUnitValues)
{
    // Each call returns one more than the last.
    const int32_t first = NextPrimitiveNumber();
    EXPECT_EQ(NextPrimitiveNumber(), first + 1);
    for (int i = 0; i < 100; ++i) {
        const TVec3 c = RandomDisplayColor();
        for (float channel : {c.X, c.Y, c.Z}) {
            EXPECT_GE(channel, 0.0f);
            // Every channel lies in [0, 1).
            EXPECT_LT(channel, 1.0f);
        }
    }
}

TEST(SceneObject, DestroyingAnObjectFreesItsModifiersWithoutCallingBackIntoIt)
{
    // Freeing the stack clears it, and a clear is a change; a dying object must not pass
    // it on to its ancestors.
    bool freed = false;
    auto parent = MakePrimitive(ptCube);
    parent->AddModifier(CompositeModifier(1, 0));
    auto child = MakePrimitive(ptCube);
    auto m = std::make_unique<TAffineTestModifier>();
    m->OnDestroy = [&](TAffineTestModifier&) { freed = true; };
    child->AddModifier(std::move(m));
    parent->InsertChild(child.get(), 0);
    parent->GetEvaluatedMesh();
    ASSERT_FALSE(parent->IsMeshDirty());
    child.reset();  // still linked: the parent is only freed after this, never evaluated
    EXPECT_TRUE(freed);
    // The child's destruction freed its step and left the parent clean.
    EXPECT_FALSE(parent->IsMeshDirty());
}
