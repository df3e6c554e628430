/*
 * Brings the movie runtime up, tears it down, and empties its text caches on request. Start-up
 * copies the configuration, then sets up rendering, script natives, tag loaders and glyph pages in
 * that order, and shutdown undoes this, starting with the glyph pages. Two file-wide variables,
 * the configuration and the started flag, link the calls: the flag lets start-up and shutdown each
 * do their full work once per run.
 */
#include "ui/classlib/runtime.h"

#include "ui/classlib/class_library.h"

#include "ui/movie/tag_loader.h"
#include "ui/player/player.h"
#include "ui/render/engine_render_handler.h"
#include "ui/script/builtins.h"
#include "ui/script/character_handle.h"
#include "ui/script/script_function.h"
#include "ui/script_objects/builtin_registry.h"
#include "ui/script_objects/player_context.h"
#include "ui/script_objects/standard_members.h"
#include "ui/text/glyph_provider.h"

namespace swf {

namespace {
RuntimeConfig gConfig;
bool gStarted = false;
}  // namespace

void initSwfRuntime(const RuntimeConfig& config) {
    gConfig = config;
    setHostInterface(config.host);
    // A call while the runtime is up ends here: the new configuration and host are already in
    // place, but the render handler, tables and glyph pages stay as the first call made them.
    if (gStarted) {
        return;
    }
    gStarted = true;
    // The glyph caches come last: their pages are bitmaps of the render
    // handler.
    if (config.render.driver != nullptr) {
        RenderConfig render = config.render;
        render.host = config.host;
        setRenderConfig(render);
        // A handler installed beforehand is kept; it only gets the new render configuration.
        if (renderHandler() == nullptr) {
            installRenderHandler(new EngineRenderHandler(render));
        }
    }
    registerAs2Builtins();
    // ActionScript 3 movies run their scripts with the class library.
    installAs3Movies();
    registerFunctionCallNatives();
    buildStandardMembers();
    registerTagLoaders();
    GlyphProvider::PageSize pages[kMaxGlyphCaches];
    int32_t count = 0;
    if (config.glyphCacheWidth >= 0 && config.glyphCacheHeight >= 0) {
        pages[count].width = config.glyphCacheWidth;
        pages[count].height = config.glyphCacheHeight;
        ++count;
    }
    for (int32_t i = 0; i < config.moreGlyphCacheCount && config.moreGlyphCacheSizes != nullptr &&
                        count < kMaxGlyphCaches;
         ++i) {
        // Sizes lie in pairs of width and height: entry 1 is read from indexes 2 and 3.
        pages[count].width = config.moreGlyphCacheSizes[2 * i];
        pages[count].height = config.moreGlyphCacheSizes[2 * i + 1];
        ++count;
    }
    initGlyphProvider(pages, count, config.glyphScale);
}

void shutdownSwfRuntime() {
    if (!gStarted) {
        return;
    }
    gStarted = false;
    // Pages hold bitmaps of the render handler: they go first.
    shutdownGlyphProvider();
    installRenderHandler(nullptr);
    setRenderConfig(RenderConfig());
    clearTagLoaders();
    clearBuiltinRegistries();
    destroyStandardMembers();
    setHostInterface(nullptr);
    gConfig = RuntimeConfig();
}

void flushTextCaches() {
    // A snapshot: clearing a text may run a script that makes or ends a
    // player.
    SwfArray<RefPtr<Player>> players;
    for (PlayerContext* context : PlayerContext::allContexts()) {
        Player* player = context->player();
        // A context without a player counts as listed already, so it is skipped; contexts that
        // share a player add it once.
        bool listed = player == nullptr;
        for (RefPtr<Player>& p : players) {
            listed = listed || p.get() == player;
        }
        if (!listed) {
            players.push_back(RefPtr<Player>(player));
        }
    }
    for (RefPtr<Player>& player : players) {
        CharacterHandle root(player->getRootClip());
        SwfArray<CharacterHandle> all;
        player->findCharacters(all, root, nullptr, 16);
        for (CharacterHandle& handle : all) {
            handle.setText("");
        }
    }
    if (GlyphProvider* provider = glyphProvider()) {
        provider->flushTextCaches();
    }
}

bool swfRuntimeStarted() {
    return gStarted;
}

const RuntimeConfig& runtimeConfig() {
    return gConfig;
}

}  // namespace swf
