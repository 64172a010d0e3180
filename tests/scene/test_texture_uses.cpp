/*
 * Tests texture-id renumbering. TextureIdAfterDelete maps one stored id to its new value.
 * RenumberTexturesAfterDelete applies that map to every id a scene keeps: object ids, face ids,
 * modifier settings, evaluated meshes, and objects held only by the undo history. Strip and
 * FaceIds build and read the quad strips the scene test inspects.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "base/uCommandHistory.h"
#include "base/uMesh.h"
#include "modifiers/uModifierModeling.h"
#include "modifiers/uModifierModelingSurface.h"
#include "scene/uHierarchyCommands.h"
#include "scene/uScene.h"
#include "scene/uSceneObject.h"
#include "scene/uTextureUses.h"

namespace {

// A strip of quads whose faces name the given texture ids, in order.
std::unique_ptr<TMeshData> Strip(const std::vector<int32_t>& TexIds)
{
    auto mesh = std::make_unique<TMeshData>();
    // There is one more column than faces. Column i holds vertex 2i at y 0 and 2i+1 at y 1, so
    // three ids give eight vertices.
    for (size_t i = 0; i <= TexIds.size(); ++i) {
        TMeshVertex v;
        v.Position = {static_cast<float>(i), 0, 0};
        mesh->AddVertex(v);
        v.Position = {static_cast<float>(i), 1, 0};
        mesh->AddVertex(v);
    }
    for (size_t i = 0; i < TexIds.size(); ++i) {
        const auto a = static_cast<int32_t>(2 * i);
        // Quad i runs 2i, 2i+2, 2i+3, 2i+1 around its cell; for i = 1 that is 2, 4, 5, 3.
        mesh->AddQuad(a, a + 2, a + 3, a + 1, TexIds[i]);
    }
    return mesh;
}

std::vector<int32_t> FaceIds(const TMeshData* Mesh)
{
    std::vector<int32_t> ids;
    for (const TMeshFace& f : Mesh->Faces)
        ids.push_back(f.TexId);
    return ids;
}

}  // namespace

TEST(TextureUses, AnIdAfterADeleteNamesTheSameImage)
{
    struct TCase {
        int32_t Id, Deleted, After;
    } cases[] = {
        {0, 1, 0}, {1, 1, 0}, {2, 1, 1}, {3, 1, 2},  // the first of three goes
        {1, 2, 1}, {2, 2, 0}, {3, 2, 2}, {9, 2, 8},  // one in the middle
        {3, 3, 0}, {2, 3, 2}, {5, 0, 5},             // the last; nothing deleted
    };
    // The table shows the rule: the deleted id becomes 0, larger ids drop by one, and smaller ids
    // and 0 stay as they are. A Deleted of 0 changes nothing, so 5 stays 5.
    for (const TCase& c : cases)
        EXPECT_EQ(TextureIdAfterDelete(c.Id, c.Deleted), c.After) << c.Id << " after " << c.Deleted;
}

// Red (1), yellow (2) and wall (3) are in the registry; red goes.
TEST(TextureUses, DeleteRenumbersEveryStoredIdOfTheSceneAndOfWhatUndoKeeps)
{
    TScene scene;
    TCommandHistory history(100);
    TSceneObject* faces = scene.AddMeshObject("Faces", Strip({2, 2, 3, 0, 1}), nullptr);
    TSceneObject* whole = scene.AddMeshObject("Whole", Strip({0, 0}), nullptr);
    // Whole's faces hold 0 while the object holds 3. The count of 4 for id 3 below includes both
    // of Whole's faces, so a face with 0 counts toward its object's id.
    whole->TexId = 3;
    TSceneGroup* group = scene.CreateGroup("Group", nullptr, 0);
    TSceneObject* nested = scene.AddMeshObject("Nested", Strip({3, 1}), group);
    // A stack whose output is already evaluated: its faces follow without a new run.
    nested->AddModifier(std::make_unique<TSubdivideModifier>());
    auto cap = std::make_unique<TCapHolesModifier>();
    cap->SetTextureId(3);
    TCapHolesModifier* capHoles = cap.get();
    faces->AddModifier(std::move(cap));
    ASSERT_NE(nested->GetEvaluatedMesh(), nullptr);
    ASSERT_NE(faces->GetEvaluatedMesh(), nullptr);
    const uint64_t nestedSerial = nested->GetMeshSerial();
    // A deleted object that undo brings back.
    TSceneObject* gone = scene.AddMeshObject("Gone", Strip({3, 2}), nullptr);
    // The delete runs before the counts, so Gone's ids {3, 2} are not in them. The count of 2 for
    // id 2 is just Faces' two faces.
    history.Execute(std::make_unique<TDeleteSubtreeCommand>(scene, gone));

    EXPECT_EQ(CountTextureUses(scene, 1), 2);  // one face of Faces, one of Nested
    EXPECT_EQ(CountTextureUses(scene, 2), 2);
    EXPECT_EQ(CountTextureUses(scene, 3), 4);  // Whole's two faces, one each of the others

    RenumberTexturesAfterDelete(scene, &history, 1);

    EXPECT_EQ(FaceIds(faces->GetBaseMesh()), (std::vector<int32_t>{1, 1, 2, 0, 0}));
    EXPECT_EQ(whole->TexId, 2);
    EXPECT_EQ(FaceIds(whole->GetBaseMesh()), (std::vector<int32_t>{0, 0}));
    EXPECT_EQ(FaceIds(nested->GetBaseMesh()), (std::vector<int32_t>{2, 0}));
    EXPECT_EQ(capHoles->GetTextureId(), 2);
    // A new serial shows that Nested's stack output was marked changed rather than left holding
    // the old ids.
    EXPECT_NE(nested->GetMeshSerial(), nestedSerial);
    for (const TMeshFace& f : nested->GetEvaluatedMesh()->Faces)
        EXPECT_TRUE(f.TexId == 2 || f.TexId == 0);
    const std::vector<int32_t> evaluated = FaceIds(faces->GetEvaluatedMesh());
    // Only the first five evaluated faces are checked, since they come from the base strip; faces
    // the cap step adds follow them.
    EXPECT_EQ(std::vector<int32_t>(evaluated.begin(), evaluated.begin() + 5),
              (std::vector<int32_t>{1, 1, 2, 0, 0}));

    ASSERT_TRUE(history.Undo());
    const auto* back = dynamic_cast<const TSceneObject*>(scene.GetRoot()->GetChildren().back());
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(back->Name, "Gone");
    // Undo brings Gone back with ids already renumbered, {3, 2} having become {2, 1}, so the copy
    // kept by the history was renumbered as well.
    EXPECT_EQ(FaceIds(back->GetBaseMesh()), (std::vector<int32_t>{2, 1}));
    // 5 = one face of Faces, Whole's two faces, one face of Nested and one face of Gone.
    EXPECT_EQ(CountTextureUses(scene, 2), 5);
}
