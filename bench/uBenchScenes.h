#pragma once
// Meshes and scenes the work-meter benchmarks share.
#include "base/uMesh.h"
#include "modifiers/uModifierModeling.h"
#include "modifiers/uModifierRegistry.h"
#include "scene/uScene.h"
#include "scene/uSceneObject.h"

#include <memory>

// A 24 x 16 sphere of radius 0.5, subdivided Levels times, its edges listed.
inline TMeshData SubdividedSphere(int Levels)
{
    TMeshData mesh;
    mesh.BuildSphere(24, 16, 0.5f);
    mesh.RebuildEdges();
    TSubdivideModifier subdivide;
    subdivide.SetLevels(Levels);
    TMeshData out;
    subdivide.Apply(mesh, out);
    return out;
}

// A composite owner (a stretch over its descendants) above Count objects holding Part: a
// chain, each below the one before, or children side by side. Each part is evaluated, so
// the owner's gathering is all that is left to measure.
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
