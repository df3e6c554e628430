// The renderer as the runtime above it sees it: drawing what is queued
// before a shared texture (the glyph atlas) is emptied under it, the mask
// bracket and blend state the display lists drive, and the native drawing
// bracket of render callbacks. The rendering layer installs its handler at
// runtime start; without one nothing is pending and nothing is drawn.
#pragma once

#include <cstdint>

namespace swf {

class RenderHandler {
public:
    virtual ~RenderHandler() = default;
    // Draws the pending batches now.
    virtual void flush() = 0;

    // What is drawn between begin and end becomes the stencil mask; the
    // mask stays in force until disabled.
    virtual void beginSubmitMask() {}
    virtual void endSubmitMask() {}
    virtual void disableMask() {}
    // Whether drawing goes into an offscreen image rather than the screen.
    virtual bool hasRenderTarget() const { return false; }
    // The blend mode of the draw state (the SWF numbers, 0 normal).
    virtual void setBlendMode(int32_t /*mode*/) {}
    // Brackets game code that draws with the renderer's own calls.
    virtual void beginNativeDraw() {}
    virtual void endNativeDraw() {}
};

// Installs the process-wide handler (not owned; null removes it).
void setRenderHandler(RenderHandler* handler);
RenderHandler* getRenderHandler();

}  // namespace swf
