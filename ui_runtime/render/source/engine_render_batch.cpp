// Batching, paint, drawing and masks of the engine render handler.
#include "ui/render/engine_render_handler.h"

namespace swf {

void EngineRenderHandler::initBatching() {}

void EngineRenderHandler::releaseBatching() {}

void EngineRenderHandler::beginDisplay(uint32_t /*background*/, int32_t /*x*/, int32_t /*y*/,
                                       int32_t /*width*/, int32_t /*height*/, float x0, float x1,
                                       float y0, float y1) {
    movieX0_ = x0;
    movieY0_ = y0;
    movieWidth_ = x1 - x0 < 0 ? x0 - x1 : x1 - x0;
    movieHeight_ = y1 - y0 < 0 ? y0 - y1 : y1 - y0;
}

void EngineRenderHandler::endDisplay() {}

void EngineRenderHandler::setBatchMode(int32_t /*mode*/, int32_t /*reserve*/) {}

void EngineRenderHandler::setMatrix(const Matrix& /*matrix*/) {}

void EngineRenderHandler::setColorTransform(const ColorTransform& /*transform*/) {}

void EngineRenderHandler::setFillColor(int32_t /*style*/, uint32_t /*color*/) {}

void EngineRenderHandler::setFillBitmap(int32_t /*style*/, BitmapInfo* /*bitmap*/,
                                        const Matrix& /*matrix*/, int32_t /*clamp*/) {}

void EngineRenderHandler::setLineColor(uint32_t /*color*/) {}

void EngineRenderHandler::setLineWidth(float /*width*/) {}

void EngineRenderHandler::drawPrimitive(const DrawPrimitive& /*primitive*/) {}

void EngineRenderHandler::drawGlyphMeshSet(GlyphMeshSet& /*set*/, Character* /*text*/) {}

void EngineRenderHandler::drawBitmap(const Matrix& /*matrix*/, BitmapInfo* /*bitmap*/,
                                     const Rect& /*rect*/, const Rect& /*uv*/, uint32_t /*color*/) {
}

void EngineRenderHandler::startMaskWrite() {}

void EngineRenderHandler::startMaskTest() {}

void EngineRenderHandler::stopMask() {}

void EngineRenderHandler::flush() {}

void EngineRenderHandler::releaseResources() {}

void EngineRenderHandler::beginNativeDraw() {
    flushAll();
}

void EngineRenderHandler::endNativeDraw() {}

}  // namespace swf
