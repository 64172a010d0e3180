#pragma once
// What the scene's texture ids mean once a texture leaves the registry: how many faces
// show it, and the renumbering that keeps every other id naming its image.
#include <cstdint>

class TCommandHistory;
class TScene;

// Faces of the scene's objects shown with the texture of id Id: every base-mesh face of
// an object that names it itself, else the base-mesh faces that name it.
int64_t CountTextureUses(const TScene& Scene, int32_t Id);

// After the texture of id Deleted has left the registry: every object of the scene, and
// of the subtrees History keeps for undo and redo (may be none), renumbers its texture
// ids (TSceneObject::RenumberTextureIds).
void RenumberTexturesAfterDelete(TScene& Scene, const TCommandHistory* History, int32_t Deleted);
