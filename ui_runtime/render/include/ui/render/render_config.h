// What the game gives the render handler when the runtime starts: the video
// driver to draw with, optional post-process targets that seed the target
// pool, and the host interface.
#pragma once

#include <cstdint>

namespace vertix::video {
class IVideoDriver;
class IRenderTarget;
class ITexture;
}  // namespace vertix::video

namespace swf {

class HostInterface;

struct RenderConfig {
    // The handler takes its own reference.
    vertix::video::IVideoDriver* driver = nullptr;
    // Seeds tilesX x tilesY pool bitmaps over one target; the game passes none.
    vertix::video::IRenderTarget* postProcessTarget = nullptr;
    vertix::video::ITexture* postProcessTexture = nullptr;
    int32_t tilesX = 1;
    int32_t tilesY = 1;
    vertix::video::IRenderTarget* secondTarget = nullptr;
    vertix::video::ITexture* secondTexture = nullptr;
    HostInterface* host = nullptr;
};

}  // namespace swf
