#pragma once
// Builds a frame's draw list from the scene: everything shown and enabled that draws, placed
// on the scene's screen and put in the order written in Engine/README.md ("The draw list").
//
// What draws: a SpriteRenderer with a sprite, a MeshRenderer with a material (a quad of its
// size about the object's position), a SpriteMask with a sprite (into the stencil only), a
// playing VideoPlayer with a target camera, and under an enabled canvas an Image or a Text /
// TextMesh. A TextMesh outside every canvas stands in the world in its own box (Graphics.h);
// a text's fontSize becomes pixels with its box's scale.
// World items are placed through the main camera (CameraView.h); without a camera the world
// draws nothing. UI items take their rectangles from RectTransform.h.
#include <string_view>

#include "Engine/Render/DrawList.h"

namespace eng {

class Scene;

// Rebuilds `out` for `scene` as it stands. Reuses out's storage: a steady frame allocates
// nothing, apart from a text that grew.
void BuildDrawList(const Scene& scene, DrawList& out);

// The position of a sorting layer in the scene's list; a name the scene does not define
// sorts as "Default".
int SortingLayerIndex(const Scene& scene, std::string_view name);

}  // namespace eng
