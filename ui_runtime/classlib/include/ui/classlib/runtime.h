// Runtime start and shutdown: the game starts the runtime with its host and
// glyph settings before its first movie and shuts it down after its last.
#pragma once

#include <cstdint>

#include "ui/render/render_config.h"
#include "ui/script/host.h"

namespace swf {

// What the host gives at runtime start. The game's values: one glyph cache
// of 2048 x 2048 pixels, no further cache, glyph scale 1.
struct RuntimeConfig {
    HostInterface* host = nullptr;
    // The first glyph cache (one byte a pixel); a negative side makes none.
    int32_t glyphCacheWidth = 2048;
    int32_t glyphCacheHeight = 2048;
    // Further glyph caches: `moreGlyphCacheCount` (width, height) pairs.
    const int32_t* moreGlyphCacheSizes = nullptr;
    int32_t moreGlyphCacheCount = 0;
    float glyphScale = 1.0f;
    // With a video driver the start makes the engine render handler (its
    // host is `host`); without one nothing is drawn.
    RenderConfig render;
};

// At most this many glyph caches are made; further pairs are ignored.
inline constexpr int32_t kMaxGlyphCaches = 8;

// Keeps the host, makes the render handler, fills the built-in registries,
// the standard members and the tag loaders, then makes the glyph caches. A
// second start without a shutdown only replaces the host and the settings.
void initSwfRuntime(const RuntimeConfig& config);
// Destroys the glyph caches and the render handler, then empties the tag
// loaders, the built-in registries and the standard members, and lets the
// host go (the game deletes its host afterwards, so no pointer to it is
// kept); a later start fills them again.
void shutdownSwfRuntime();
bool swfRuntimeStarted();
// The settings of the running runtime (the defaults before a start).
const RuntimeConfig& runtimeConfig();

// The game's text refresh: every text field of every live movie gets the
// empty text, then every glyph cache is emptied; the game's screens set
// their texts again afterwards.
void flushTextCaches();

}  // namespace swf
