// Render targets, the post-process pool, video frames and bitmap masks of the
// engine render handler.
#include "ui/render/engine_render_handler.h"

namespace swf {

void EngineRenderHandler::initRenderTargets(const RenderConfig& /*config*/) {}

void EngineRenderHandler::releaseRenderTargets() {}

void EngineRenderHandler::bindRenderTarget(BitmapInfo* /*bitmap*/) {}

void EngineRenderHandler::drawVideo(const Matrix& /*matrix*/, BitmapInfo* /*y*/, BitmapInfo* /*cb*/,
                                    BitmapInfo* /*cr*/, const Rect& /*rect*/, const Rect& /*uv*/,
                                    uint32_t /*color*/) {}

void EngineRenderHandler::drawMaskedMesh(const DrawPrimitive& /*primitive*/, BitmapInfo* /*mask*/,
                                         const Rect& /*maskRect*/, const Rect& /*contentRect*/,
                                         const Matrix& /*maskMatrix*/,
                                         const Matrix& /*contentMatrix*/) {}

}  // namespace swf
