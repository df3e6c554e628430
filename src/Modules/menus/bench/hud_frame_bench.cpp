// The in-game HUD's frame: the screen's rules, controls, minimap and every
// widget of the table shown, with two fingers scripted over the pad and the
// buttons, against a budget of 1 ms a frame; and the mission clock's digits
// looked up by path at every write (as the clock does) beside the same
// digits written through cached handles. Both clocks must leave the same
// digit frames before either is timed.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_once.h"
#include "hud_countdown.h"
#include "hud_manager.h"
#include "hud_test_movie.h"
#include "ingame_hud_screen.h"
#include "kqf/event.h"
#include "swf_host.h"
#include "swf_movie.h"
#include "swf_source.h"
#include "ui/script/host.h"

namespace {

// Holds the compiled movie's bytes at namespace scope, because the file opener is a plain callback
// without captures and can reach them only through a global. BenchMovie fills it before the opener
// is installed.
std::vector<uint8_t> gBenchMovie;

// Hands the screen whatever facts the benchmark last wrote. Gather copies them whole, so a change
// to gBenchWorld.facts shows from the next Gather on.
struct BenchWorld final : IIngameHudWorld {
    void Gather(SHudRuleFacts& out) override { out = facts; }
    SHudRuleFacts facts;
};

BenchWorld gBenchWorld;

// The initialising lambda runs on the first call only, and later benchmarks get the same movie,
// with the digit frames the earlier ones left. The movie is never deleted, so it outlives every
// screen and widget here. Failures abort, as there is no benchmark state at hand to report them
// through.
CSwfMovie& BenchMovie() {
    static CSwfMovie* movie = [] {
        kqtools::Bytes bytes;
        std::string error;
        if (!kqtools::compileSwfSource(hudmovie::HudMovieSource(), ".", bytes, error)) {
            std::fprintf(stderr, "hud bench: %s\n", error.c_str());
            std::abort();
        }
        gBenchMovie.assign(bytes.begin(), bytes.end());
        // The opener and the environment have to be in place before Load. The opener answers to
        // "hud.xxx" alone, although Load is given "hud.swf"; any other path gets nullptr.
        CSwfHost::SetFileOpener(
            [](const char* path, const char*, void*) -> swf::HostFile* {
                return std::string(path) == "hud.xxx" ? swf::openMemoryFile(gBenchMovie) : nullptr;
            },
            nullptr);
        CSwfMovie::Environment environment;
        environment.screenSize = [](int32_t& w, int32_t& h) {
            w = 1136;
            h = 640;
        };
        // The same 33 ms that the benchmark passes to Update.
        environment.frameTimeMs = [] { return 33; };
        CSwfMovie::SetEnvironment(environment);
        auto* loaded = new CSwfMovie();
        if (!loaded->Load("hud.swf")) {
            std::abort();
        }
        CIngameHudScreen::SetWorld(&gBenchWorld);
        return loaded;
    }();
    return *movie;
}

kqf::TouchEvent BenchTouch(uint16_t type, int16_t x, int16_t y, int64_t id) {
    kqf::TouchEvent touch{};
    touch.type = type;
    touch.touchId = id;
    touch.position = kqf::PackPosition(x, y);
    return touch;
}

// One frame of the script: a finger circling on the pad for 60 frames, a
// second tapping a point on the right every 20.
void ScriptedTouches(CIngameHudScreen& screen, int64_t frame) {
    // The first finger's cycle is began at phase 0, moves at 1 to 58, ended at 59. The count has
    // to start at 0, or moves would arrive for a finger that never went down.
    const int32_t phase = static_cast<int32_t>(frame % 60);
    if (phase == 0) {
        kqf::TouchEvent down = BenchTouch(kqf::IET_TOUCHPAD_BEGAN, 150, 500, 1);
        screen.OnEvent(down);
    } else if (phase == 59) {
        kqf::TouchEvent up = BenchTouch(kqf::IET_TOUCHPAD_ENDED, 150, 500, 1);
        screen.OnEvent(up);
    } else {
        // Offsets step by 6 pixels and stay within x 150 to 186 and y 476 to 500. Phase 8 gives 8
        // % 7 = 1 and 8 % 5 = 3, so the point is (156, 482).
        const int16_t x = static_cast<int16_t>(150 + (phase % 7) * 6);
        const int16_t y = static_cast<int16_t>(500 - (phase % 5) * 6);
        kqf::TouchEvent move = BenchTouch(kqf::IET_TOUCHPAD_MOVED, x, y, 1);
        screen.OnEvent(move);
    }
    // The second finger has its own id, 2, so its taps overlap the first finger's drag. It is down
    // from frame 0 to frame 3 of each 20.
    if (frame % 20 == 0) {
        kqf::TouchEvent tap = BenchTouch(kqf::IET_TOUCHPAD_BEGAN, 900, 400, 2);
        screen.OnEvent(tap);
    } else if (frame % 20 == 3) {
        kqf::TouchEvent lift = BenchTouch(kqf::IET_TOUCHPAD_ENDED, 900, 400, 2);
        screen.OnEvent(lift);
    }
}

// Everything up to the loop is untimed set-up: the shared movie, the screen loaded on it and facts
// that stay fixed for the whole run. A timed iteration is the scripted touches plus one screen
// update.
void BM_HudFrameEveryWidgetShown(benchmark::State& state) {
    CSwfMovie& movie = BenchMovie();
    CHudManager widgets;
    CIngameHudScreen screen(nullptr);
    screen.LoadOn(&movie);
    screen.SetControlsReady();
    SHudRuleFacts& f = gBenchWorld.facts;
    f.hero = true;
    f.health = 100.0f;
    f.status = kHudStatusInCombat;
    f.abilities = kHudAbilityCameraDrag | kHudAbilityMove | kHudAbilityJump | kHudAbilityAttack;
    f.engagedEnemies = true;
    f.firstMissionCondition = true;
    for (int32_t i = 0; i < CHudManager::kWidgetCount; ++i) {
        // An index may have no widget, so null is skipped.
        if (CHudWidget* widget = widgets.GetWidget(i)) {
            widget->Show();
        }
    }
    // 10000 frames of 33 ms add up to 330000, well short of the 600000 given here.
    widgets.GetWidget22()->Start(600000, 0);
    int64_t frame = 0;
    for (auto _ : state) {
        ScriptedTouches(screen, frame++);
        screen.Update(33);
    }
    // Only printed beside the measured time; nothing here compares the two.
    state.counters["budget_us"] = 1000;
    screen.Unload();
}
BENCHMARK(BM_HudFrameEveryWidgetShown)
    ->Iterations(kqbench::Iterations(10000))
    ->Unit(benchmark::kMicrosecond);

// The clock's digits through handles found once.
struct CachedDigits {
    // The handles belong to the movie passed in, so the object must not be used after that movie
    // is gone.
    explicit CachedDigits(CSwfMovie& movie) {
        for (int32_t i = 0; i < 6; ++i) {
            clips[i] = movie.FindCharacter(("timebar.score_" + std::to_string(i)).c_str());
        }
    }
    void Write(int32_t t) {
        // Minutes are held at 99 from 6000000 ms on, because a third digit has no clip; seconds
        // and hundredths keep running. 754321 ms is 12 minutes, 34 seconds and 321 ms, which gives
        // the digits 1, 2, 3, 4, 3, 2. Each digit is used directly as its clip's frame number.
        const int32_t minutes = t >= 100 * 60000 ? 99 : t / 60000;
        const int32_t seconds = (t / 1000) % 60;
        const int32_t millis = t % 1000;
        const int32_t digits[6] = {minutes / 10, minutes % 10, seconds / 10,
                                   seconds % 10, millis / 100, (millis / 10) % 10};
        for (int32_t i = 0; i < 6; ++i) {
            clips[i].gotoAndStop(digits[i]);
        }
    }
    std::array<swf::CharacterHandle, 6> clips;
};

// Looks the clips up afresh, so the check does not lean on the handles it is checking.
std::array<int32_t, 6> DigitFrames(CSwfMovie& movie) {
    std::array<int32_t, 6> frames{};
    for (int32_t i = 0; i < 6; ++i) {
        frames[i] =
            movie.FindCharacter(("timebar.score_" + std::to_string(i)).c_str()).getCurrentFrame();
    }
    return frames;
}

// Both ways leave the same digits after the same frames, or nothing is timed.
bool SameDigits() {
    CSwfMovie& movie = BenchMovie();
    CHudManager widgets;
    widgets.CreateWidgets(&movie);
    CHudCountdown* clock = widgets.GetWidget22();
    CachedDigits cached(movie);
    clock->Start(754321, 0);
    for (int32_t frame = 0; frame < 500; ++frame) {
        clock->Update(33);
        // Both clocks drive the same six clips, so the widget's frames must be read before the
        // cached write replaces them.
        const std::array<int32_t, 6> byPath = DigitFrames(movie);
        cached.Write(clock->GetRemaining());
        if (DigitFrames(movie) != byPath) {
            return false;
        }
    }
    return true;
}

void BM_ClockDigitsByPath(benchmark::State& state) {
    if (!SameDigits()) {
        state.SkipWithError("the two clocks disagree");
        return;
    }
    CHudManager widgets;
    widgets.CreateWidgets(&BenchMovie());
    CHudCountdown* clock = widgets.GetWidget22();
    // 5999999 ms is 99:59.99, the highest reading below the cap on minutes. The timed loop covers
    // the widget's whole Update, not the digit writes alone.
    clock->Start(5999999, 0);
    for (auto _ : state) {
        clock->Update(7);
        if (clock->IsExpired()) {
            clock->Start(5999999, 0);
        }
    }
}
BENCHMARK(BM_ClockDigitsByPath);

void BM_ClockDigitsCachedHandles(benchmark::State& state) {
    if (!SameDigits()) {
        state.SkipWithError("the two clocks disagree");
        return;
    }
    CachedDigits cached(BenchMovie());
    int32_t remaining = 5999999;
    for (auto _ : state) {
        // Restarts before reaching zero, so Write always gets a positive time: after 857142 steps
        // of 7 the value is 5, and the next pass goes back to 5999999.
        remaining = remaining > 7 ? remaining - 7 : 5999999;
        cached.Write(remaining);
    }
}
BENCHMARK(BM_ClockDigitsCachedHandles);

}  // namespace

BENCHMARK_MAIN();
