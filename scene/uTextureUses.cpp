/*
 * Walks every scene object under a node in post-order. It counts the faces shown with a texture
 * id, and renumbers texture ids once a registry entry is deleted. The renumbering reaches the live
 * scene and every subtree an undo or redo command keeps.
 */
#include "scene/uTextureUses.h"

#include "base/uCommandHistory.h"
#include "base/uMesh.h"
#include "scene/uScene.h"
#include "scene/uSceneObject.h"

#include <functional>

namespace {

void ForEachObject(TSceneNode& Top, const std::function<void(TSceneObject&)>& Visit)
{
    for (TSceneNode* node : SubtreePostOrder(&Top))
        if (auto* object = dynamic_cast<TSceneObject*>(node))
            Visit(*object);
}

}  // namespace

int64_t CountTextureUses(const TScene& Scene, int32_t Id)
{
    int64_t faces = 0;
    // Id 0 means no texture and negative ids name none, so both count nothing.
    if (Id <= 0)
        return 0;
    ForEachObject(*Scene.GetRoot(), [&](TSceneObject& Object) {
        const TMeshData* mesh = Object.GetBaseMesh();
        if (!mesh)
            return;
        // An object's own id wins over its faces. For example, a 12-face base mesh on an object
        // with TexId equal to Id adds 12 without reading any face ids.
        if (Object.TexId == Id) {
            faces += static_cast<int64_t>(mesh->Faces.size());
            return;
        }
        for (const TMeshFace& f : mesh->Faces)
            faces += f.TexId == Id ? 1 : 0;
    });
    return faces;
}

void RenumberTexturesAfterDelete(TScene& Scene, const TCommandHistory* History, int32_t Deleted)
{
    const auto renumber = [Deleted](TSceneObject& Object) { Object.RenumberTextureIds(Deleted); };
    ForEachObject(*Scene.GetRoot(), renumber);
    if (!History)
        return;
    // The same renumbering lambda runs on kept subtrees, so they name the same images as the live
    // objects.
    History->ForEachCommand([&](TEditorCommand& Command) {
        if (auto* keeps = dynamic_cast<TKeepsSubtrees*>(&Command))
            keeps->ForEachKeptSubtree([&](TSceneNode& Top) { ForEachObject(Top, renumber); });
    });
}
