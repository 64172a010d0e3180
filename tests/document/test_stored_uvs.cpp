// A saved mesh keeps the texture coordinates it was saved with: opening a file made when
// Create laid pictures out another way shows its faces as they were, not as a new
// primitive of the same kind would show them.
#include "tests/document/project_file_fixture.h"

#include "document/uProjectDocument.h"
#include "scene/uScene.h"
#include "scene/uSceneObject.h"

#include <gtest/gtest.h>

namespace {

class StoredUVs : public TProjectFileFixture {
protected:
    StoredUVs() : TProjectFileFixture("quill_stored_uvs_") {}
};

}  // namespace

TEST_F(StoredUVs, AnOpenedFileKeepsTheUVsItHolds)
{
    const std::string file = PathOf("old_layout.qstn");
    const std::vector<TPrimitiveType> types = {ptCube, ptSphere, ptCylinder,
                                               ptCone, ptTorus,  ptPlane};
    std::vector<TMeshData> saved;
    {
        TProjectDocument doc;
        for (TPrimitiveType type : types) {
            TSceneObject* o = doc.GetScene().AddPrimitive(type);
            // UVs no builder makes: every face's corners and every vertex turned half round,
            // the way the sides of an earlier cube were.
            TMeshData& mesh = *o->GetBaseMesh();
            for (TMeshFace& f : mesh.Faces)
                for (int k = 0; k < f.Count; ++k)
                    f.UVs[size_t(k)] = {1 - f.UVs[size_t(k)].U, 1 - f.UVs[size_t(k)].V};
            for (TMeshVertex& v : mesh.Vertices)
                v.UV = {1 - v.UV.U, 1 - v.UV.V};
            o->MarkMeshDirty();
            saved.push_back(mesh);
        }
        doc.SaveToFile(file, true);
    }
    TProjectDocument reopened;
    reopened.LoadFromFile(file);
    size_t i = 0;
    for (TSceneNode* n : reopened.GetScene().GetNodes()) {
        auto* o = dynamic_cast<TSceneObject*>(n);
        if (!o)
            continue;
        ASSERT_LT(i, saved.size());
        SCOPED_TRACE(PrimitiveTypeName(o->PrimType));
        EXPECT_EQ(o->PrimType, types[i]);
        const TMeshData& mesh = *o->GetBaseMesh();
        ASSERT_EQ(mesh.Faces.size(), saved[i].Faces.size());
        ASSERT_EQ(mesh.Vertices.size(), saved[i].Vertices.size());
        int moved = 0;
        for (size_t f = 0; f < mesh.Faces.size(); ++f)
            moved += mesh.Faces[f].UVs != saved[i].Faces[f].UVs;
        for (size_t v = 0; v < mesh.Vertices.size(); ++v)
            moved += !(mesh.Vertices[v].UV == saved[i].Vertices[v].UV);
        EXPECT_EQ(moved, 0);
        // And they are not what Create lays out today.
        TSceneObject fresh;
        fresh.PrimType = o->PrimType;
        fresh.RebuildPrimitiveMesh();
        EXPECT_NE(fresh.GetBaseMesh()->Faces[0].UVs, mesh.Faces[0].UVs);
        ++i;
    }
    EXPECT_EQ(i, types.size());
}
