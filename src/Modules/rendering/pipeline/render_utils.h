// Small drawing helpers the render passes share.
#pragma once

#include <cstdint>

class CMaterialParamsManager;
class CParamBlock;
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
// left set, and the view and world transforms at the identity. The vertex buffer is made on the first call and belongs to that
// driver: call ReleaseScreenQuad before the driver goes.
void DrawScreenQuad(vertix::video::IVideoDriver* driver, float width, float height,
                    vertix::video::CMaterial* material);

// Carries out the clear recorded on the current target even when nothing else
// draws into it: one 2D draw of the driver's default material, opaque black,
// into the rectangle (-2, -2)-(-1, -1) outside the target.
void FlushRecordedClear(vertix::video::IVideoDriver* driver);

// Drops the screen quad's buffer and streams (next use makes them again).
void ReleaseScreenQuad();

// Applies every value of the block, in key order, to the material's
// parameter of the same name; keys the material's renderer does not know are
// skipped. Values are applied as the manager applies a group's values
// (attachments come from its render-target provider, setters are called).
void ApplyParamsToMaterial(vertix::video::CMaterial* material, const CParamBlock& block,
                           const CMaterialParamsManager& source);

// Sets the automatic-culling mode (0 to 7, 0 off) of the node and of every
// node below it, parents before their children.
void SetCullingRecursive(vertix::scene::ISceneNode* node, uint32_t mode);

// A packed pipeline colour (hue, saturation, value, alpha from the lowest
// byte up) as red, green, blue, alpha bytes from the lowest byte up; the
// alpha byte passes unchanged.
uint32_t HsvToRgb(uint32_t packed);

// Shares the node's attached object with every node below it, parents before
// their children: a node without an object gets a counted reference to the
// shared one; a node with its own object keeps it and, when it is a
// vertix::scene::ISceneNodeAttachment, merges the shared one in (unless it
// already is the shared one). Nothing happens below a node without an object.
void ShareAttachmentRecursive(vertix::scene::ISceneNode* node);
