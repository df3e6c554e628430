// The demo's in-game HUD movie as the build compiles it from its screen
// source, loaded by a real movie holder on a 960 x 640 screen, so that the
// 1136-unit stage has a horizontal scale below 1 and the widgets' pixel
// conversions show. One at a time.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../../ui/tests/compiled_screen.h"
#include "swf_host.h"
#include "swf_movie.h"

namespace hudscreen {

// Compiles the in-game HUD's screen source once per test program and lets
// the movie holder open it as "Iphone5_Ingame.xxx".
inline void OpenCompiledIngameHud() {
    const uitest::CompiledScreen& screen =
        uitest::CompileScreenOnce(KQ_SCREEN_SOURCE_DIR, "Iphone5_Ingame", {KQ_SCREEN_PICTURE_DIR});
    EXPECT_TRUE(screen.ok) << screen.error;
    CSwfHost::SetFileOpener(
        [](const char* path, const char*, void* bytes) -> swf::HostFile* {
            return std::string(path) == "Iphone5_Ingame.xxx"
                       ? swf::openMemoryFile(*static_cast<const std::vector<uint8_t>*>(bytes))
                       : nullptr;
        },
        const_cast<std::vector<uint8_t>*>(&screen.bytes));
}

class IngameScreenMovie {
public:
    IngameScreenMovie() {
        OpenCompiledIngameHud();
        CSwfMovie::Environment environment;
        environment.screenSize = [](int32_t& w, int32_t& h) {
            w = 960;
            h = 640;
        };
        environment.frameTimeMs = [] { return 33; };
        CSwfMovie::SetEnvironment(environment);
        EXPECT_TRUE(movie.Load("Iphone5_Ingame.swf"));
        movie.Update();
        movie.Update();
    }
    ~IngameScreenMovie() {
        movie.Unload();
        CSwfMovie::SetEnvironment(CSwfMovie::Environment());
        CSwfHost::SetFileOpener(nullptr, nullptr);
    }
    swf::CharacterHandle At(const std::string& path) {
        swf::CharacterHandle clip = movie.FindCharacter(path.c_str());
        EXPECT_TRUE(clip.isValid()) << path;
        return clip;
    }
    bool Visible(const std::string& path) { return At(path).isVisible(); }
    std::string Text(const std::string& path) { return At(path).getText().c_str(); }
    int32_t Frame(const std::string& path) { return At(path).getCurrentFrame(); }

    CSwfMovie movie;
};

}  // namespace hudscreen
