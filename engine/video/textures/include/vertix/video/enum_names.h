// Name tables of the engine enumerations that attribute files, driver
// messages and renderer look-ups spell out. Each accessor answers a constant
// array indexed by the enumeration value and ended by a null entry, so it can
// be walked without knowing its length. Constant data: any thread may read.
#pragma once

namespace vertix::video {

const char* const* getBufferUsageNames();
const char* const* getShadeModelNames();
const char* const* getFogModeNames();
const char* const* getHintNames();
const char* const* getTextureEnvModeNames();
const char* const* getCombineModeNames();
const char* const* getCombineSourceNames();
const char* const* getCombineOperandNames();
const char* const* getTexGenNames();
const char* const* getColorGenNames();
const char* const* getLightTypeNames();
const char* const* getBuiltInRendererNames();
// The OpenGL extensions the video driver knows, by extension value (626).
const char* const* getExtensionNames();

}  // namespace vertix::video
