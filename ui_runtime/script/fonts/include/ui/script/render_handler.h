// The renderer as the script engine sees it: the one operation it needs is
// to draw what is queued before a shared texture (the glyph atlas) is
// emptied under it. The rendering layer installs its handler at runtime
// start; without one nothing is pending.
#pragma once

namespace swf {

class RenderHandler {
public:
    virtual ~RenderHandler() = default;
    // Draws the pending batches now.
    virtual void flush() = 0;
};

// Installs the process-wide handler (not owned; null removes it).
void setRenderHandler(RenderHandler* handler);
RenderHandler* getRenderHandler();

}  // namespace swf
