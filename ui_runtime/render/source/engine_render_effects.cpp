// The UI effects file, the material slots and blend modes of the engine
// render handler.
#include "ui/render/engine_render_handler.h"

namespace swf {

void EngineRenderHandler::initEffects() {}

void EngineRenderHandler::releaseEffects() {}

void EngineRenderHandler::setBlendMode(int32_t /*mode*/) {}

void EngineRenderHandler::setBatchFlag(int32_t /*flag*/) {}

}  // namespace swf
