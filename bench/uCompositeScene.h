#pragma once
// A composite owner (a stretch over its descendants) above Count objects holding Part: a
// chain, each below the one before, or children side by side. Each part is evaluated, so
// the owner's gathering is all that is left to measure.
#include "base/uMesh.h"
#include "modifiers/uModifierRegistry.h"
#include "scene/uScene.h"
#include "scene/uSceneObject.h"

#include <memory>

inline TSceneObject* AddCompositeOwner(TScene& Scene, const TMeshData& Part, int Count, bool Chain)
{
    TSceneObject* owner = Scene.AddMeshObject("owner", nullptr, nullptr);
    owner->AddModifier(CreateModifierByTypeId("stretch"));
    TSceneNode* parent = owner;
    for (int i = 0; i < Count; ++i) {
        TSceneObject* child =
            Scene.AddMeshObject("part", std::make_unique<TMeshData>(Part), parent);
        child->GetEvaluatedMesh();
        if (Chain)
            parent = child;
    }
    return owner;
}
