// A shell for tests that start the framework's real App: it makes a real main
// context and the spare contexts in its share group, as the shell's rendering
// framework does, and hands them to the App.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "kqf/app.h"
#include "kqf/app_impl.h"
#include "platform/gl_context.h"

namespace platform::testing {

class SpareContextShell : public kqf::ShellDelegate {
public:
    SpareContextShell(GLApi api, int32_t width, int32_t height)
        : api_(api), width_(width), height_(height) {}

    void InitView(kqf::CreationSettings* settings, kqf::PlatformInfo* info) override {
        settings->width = width_;
        settings->height = height_;
        main = GLContext::Create(api_);
        if (!main) {
            return;
        }
        info->api = api_ == GLApi::kOpenGLES3 ? 4 : 2;
        for (int32_t i = 0; i < settings->sharedContexts; ++i) {
            auto spare = GLContext::Create(api_, main.get());
            if (spare && info->AddSpareContext(spare.get())) {
                spares.push_back(std::move(spare));
            }
        }
        GLContext::SetCurrent(main.get());
    }
    bool Prepare(int32_t) override { return true; }
    void Present(int32_t) override {}
    GLContext* GetMainContext() override { return main.get(); }
    uint32_t GetFrameBufferAtScreenIndex(int32_t) override { return 0; }
    void GetWindowSizeAtScreenIndex(int32_t, int32_t* width, int32_t* height) override {
        *width = 0;
        *height = 0;
    }
    bool WithViewController() override { return false; }
    void UpdateKeyboard(bool, const std::wstring&, int32_t, int32_t) override {}
    std::string GetKeyboardText() override { return {}; }
    void SetKeyboardText(const char*) override {}

    std::unique_ptr<GLContext> main;
    std::vector<std::unique_ptr<GLContext>> spares;

private:
    GLApi api_;
    int32_t width_;
    int32_t height_;
};

// An App that asks the shell for one spare context.
class OneSpareContextApp : public kqf::App {
public:
    bool Init(kqf::CreationSettings* settings) override {
        settings->sharedContexts = 1;
        return kqf::App::Init(settings);
    }
};

}  // namespace platform::testing
