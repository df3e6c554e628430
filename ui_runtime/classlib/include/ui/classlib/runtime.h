// Runtime start and shutdown: the game starts the runtime with its host and
// glyph settings before its first movie and shuts it down after its last.
#pragma once

#include <cstdint>

#include "ui/render/render_config.h"
#include "ui/script/host.h"

namespace swf {

// What the host gives at runtime start. The game's values: one glyph page
// of 2048 x 2048 pixels, glyph scale 1, no bitmap-font page.
struct RuntimeConfig {
    HostInterface* host = nullptr;
    int32_t glyphPageSize = 2048;
    int32_t glyphPageCount = 1;
    float glyphScale = 1.0f;
    const char* bitmapFontPage = nullptr;
    // With a video driver the start makes the engine render handler (its
    // host is `host`); without one nothing is drawn.
    RenderConfig render;
};

// Keeps the host, fills the built-in registries and the standard members,
// makes the tag loaders ready and installs the render handler. A second start without a shutdown
// only replaces the host and the settings.
void initSwfRuntime(const RuntimeConfig& config);
// Destroys the render handler, empties the built-in registries, the
// standard members and the tag loaders and lets the host go; a later start fills them again.
void shutdownSwfRuntime();
bool swfRuntimeStarted();
// The settings of the running runtime (the defaults before a start).
const RuntimeConfig& runtimeConfig();

}  // namespace swf
