// Small drawing helpers the render passes share.
#pragma once

#include <cstdint>

namespace vertix::scene {
class ISceneNode;
}
namespace vertix::video {
class CMaterial;
class IVideoDriver;
}  // namespace vertix::video

// Draws a width x height pixel quad with the material through an orthographic
// projection of the current viewport, pixel (0, 0) at the top-left, texture
// coordinate (0, 0) there and (1, 1) at (width, height). The projection is
// left set. The vertex buffer is made on the first call and belongs to that
// driver: call ReleaseScreenQuad before the driver goes.
void DrawScreenQuad(vertix::video::IVideoDriver* driver, float width, float height,
                    vertix::video::CMaterial* material);

// Drops the screen quad's buffer and streams (next use makes them again).
void ReleaseScreenQuad();

// Sets the automatic-culling mode (0 to 7, 0 off) of the node and of every
// node below it, parents before their children.
void SetCullingRecursive(vertix::scene::ISceneNode* node, uint32_t mode);

// A packed pipeline colour (hue, saturation, value, alpha from the lowest
// byte up) as red, green, blue, alpha bytes from the lowest byte up; the
// alpha byte passes unchanged.
uint32_t HsvToRgb(uint32_t packed);
