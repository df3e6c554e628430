#include "ui/classlib/runtime.h"

#include "ui/movie/tag_loader.h"
#include "ui/render/engine_render_handler.h"
#include "ui/script/builtins.h"
#include "ui/script/script_function.h"
#include "ui/script_objects/builtin_registry.h"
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
    if (gStarted) {
        return;
    }
    gStarted = true;
    buildStandardMembers();
    registerAs2Builtins();
    registerFunctionCallNatives();
    registerTagLoaders();
    {
        const int32_t count =
            config.glyphPageCount < 0 ? 0 : (config.glyphPageCount > 8 ? 8 : config.glyphPageCount);
        GlyphProvider::PageSize pages[8];
        for (int32_t i = 0; i < count; ++i) {
            pages[i].width = config.glyphPageSize;
            pages[i].height = config.glyphPageSize;
        }
        initGlyphProvider(pages, count, config.glyphScale);
    }
    if (config.render.driver != nullptr) {
        RenderConfig render = config.render;
        render.host = config.host;
        setRenderConfig(render);
        if (renderHandler() == nullptr) {
            installRenderHandler(new EngineRenderHandler(render));
        }
    }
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
    clearBuiltinRegistries();
    destroyStandardMembers();
    clearTagLoaders();
    setHostInterface(nullptr);
    gConfig = RuntimeConfig();
}

bool swfRuntimeStarted() {
    return gStarted;
}

const RuntimeConfig& runtimeConfig() {
    return gConfig;
}

}  // namespace swf
