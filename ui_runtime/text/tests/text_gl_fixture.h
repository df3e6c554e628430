// The text libraries' GL fixture: the render library's ES fixture with fonts
// from the test host, one glyph page of 256 x 256 and a player context.
#pragma once

#include "engine_render_gl_fixture.h"

#include "kqtools/test_host.h"
#include "ui/script_objects/player_context.h"
#include "ui/text/glyph_provider.h"

namespace swf::test {

class TextGL : public EngineRenderGL {
protected:
    explicit TextGL(const char* sandbox) : EngineRenderGL(sandbox) {}
    void SetUp() override {
        EngineRenderGL::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        // Fonts come from the test host; drawing stays with the fixture's.
        setHostInterface(fontHost());
        const GlyphProvider::PageSize page{256, 256};
        initGlyphProvider(&page, 1, 1.0f);
        context_ = new PlayerContext(nullptr);
        setRenderHandler(handler_.get());
    }
    void TearDown() override {
        setRenderHandler(nullptr);
        if (context_.get() != nullptr) {
            context_->releaseScriptObjects();
            context_.reset();
        }
        shutdownGlyphProvider();
        EngineRenderGL::TearDown();
    }
    // The host the fonts come from; a test may serve more through its own.
    virtual kqtools::TestHost* fontHost() { return &fonts_; }

    kqtools::TestHost fonts_;
    RefPtr<PlayerContext> context_;
};

}  // namespace swf::test
