// The swipe finishing prompt's stage changes as the widget makes them,
// looking its bursts and decorations up by path at every use, beside the
// same clip operations through handles found once at Init: 1,000 prompt
// runs (each the plain stage, then 50, 74 and 100) on the demo's HUD movie.
// Both must leave the same clip states before either is timed.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "hud_finish_prompts.h"
#include "hud_manager.h"
#include "screen_source.h"
#include "swf_host.h"
#include "swf_movie.h"

namespace {

// The opener below is a lambda without captures, so it reaches the compiled movie only through
// this namespace-scope buffer. The buffer must be filled before Load asks for the file.
std::vector<uint8_t> gPromptMovie;

// Compiles the screen source and loads it on the first call, before any timed loop; later calls
// return the same movie, so both benchmarks work on one set of clips. The movie is not deleted and
// lives until the process ends. A failed compile or load aborts, as there would be no clips to
// time.
CSwfMovie& PromptMovie() {
    static CSwfMovie* movie = [] {
        std::ifstream in(std::string(KQ_SCREEN_SOURCE_DIR) + "/Iphone5_Ingame.screen");
        std::ostringstream text;
        text << in.rdbuf();
        kqtools::ScreenMovie source;
        kqtools::Bytes bytes;
        std::string error;
        if (!kqtools::compileScreenSource(text.str(), KQ_SCREEN_SOURCE_DIR, source, bytes, error,
                                          {KQ_SCREEN_PICTURE_DIR})) {
            std::fprintf(stderr, "prompt bench: %s\n", error.c_str());
            std::abort();
        }
        gPromptMovie.assign(bytes.begin(), bytes.end());
        CSwfHost::SetFileOpener(
            [](const char* path, const char*, void*) -> swf::HostFile* {
                return std::string(path) == "Iphone5_Ingame.xxx" ? swf::openMemoryFile(gPromptMovie)
                                                                 : nullptr;
            },
            nullptr);
        CSwfMovie::Environment environment;
        environment.screenSize = [](int32_t& w, int32_t& h) {
            w = 1136;
            h = 640;
        };
        environment.frameTimeMs = [] { return 33; };
        CSwfMovie::SetEnvironment(environment);
        auto* loaded = new CSwfMovie();
        if (!loaded->Load("Iphone5_Ingame.swf")) {
            std::abort();
        }
        loaded->Update();
        return loaded;
    }();
    return *movie;
}

// Ordered from the highest stage down: index 0 is shown for stage 100, index 1 for 74 and index 2
// for 50.
constexpr const char* kBursts[3] = {"Up.UpHp.UpBom", "Up.UpHp.UpBom_1", "Up.UpHp.UpBom_2"};
constexpr const char* kDecorations[4] = {"Up.UpHp.bg", "Up.UpHp.UpHp_bg", "Up.UpHp.color",
                                         "Up.UpHp.Tarrow"};
constexpr int32_t kStages[4] = {0, 50, 74, 100};
constexpr int32_t kRuns = 1000;

// The same stage change with every handle found once.
struct KeptHandles {
    explicit KeptHandles(CSwfMovie& movie) {
        for (int32_t i = 0; i < 3; ++i) {
            bursts[i] = movie.FindCharacter(kBursts[i]);
        }
        for (int32_t i = 0; i < 4; ++i) {
            decorations[i] = movie.FindCharacter(kDecorations[i]);
        }
    }
    // Hides all three bursts before showing the stage's own, so a burst from an earlier stage does
    // not stay up beside it. Stage 74, for example, hides the bursts and the four decorations,
    // then shows bursts[1] and plays it from frame 0. Stage 0 brings the decorations back and
    // plays nothing.
    void ShowStage(int32_t stage) {
        for (swf::CharacterHandle& burst : bursts) {
            if (burst.isValid()) {
                burst.setVisible(false);
            }
        }
        const bool plain = stage == 0;
        for (swf::CharacterHandle& clip : decorations) {
            if (clip.isValid()) {
                clip.setVisible(plain);
            }
        }
        if (plain) {
            return;
        }
        // A stage outside 50, 74 and 100 replays the burst chosen last, or nothing while current
        // is still null. Stage 0 has returned by now and leaves current as it was.
        swf::CharacterHandle* burst = stage == 50    ? &bursts[2]
                                      : stage == 74  ? &bursts[1]
                                      : stage == 100 ? &bursts[0]
                                                     : current;
        current = burst;
        if (burst != nullptr && burst->isValid()) {
            burst->setVisible(true);
            burst->gotoAndPlay(0);
        }
    }
    std::array<swf::CharacterHandle, 3> bursts;
    std::array<swf::CharacterHandle, 4> decorations;
    // Points into this object's own bursts array, so a copy of the object would still drive the
    // original's handles. Pass it by reference.
    swf::CharacterHandle* current = nullptr;
};

// Each clip's visibility and frame, in a fixed order.
std::vector<int32_t> ClipStates(CSwfMovie& movie) {
    std::vector<int32_t> states;
    for (const char* path : kBursts) {
        swf::CharacterHandle clip = movie.FindCharacter(path);
        states.push_back(clip.isVisible() ? 1 : 0);
        states.push_back(clip.getCurrentFrame());
    }
    for (const char* path : kDecorations) {
        states.push_back(movie.FindCharacter(path).isVisible() ? 1 : 0);
    }
    return states;
}

// Leaves the bursts visible and stopped on frame 3, a state every stage must change. A road that
// failed to hide a burst, or to restart the chosen one, would then show up in ClipStates.
void ResetClips(CSwfMovie& movie) {
    for (const char* path : kBursts) {
        swf::CharacterHandle clip = movie.FindCharacter(path);
        clip.gotoAndStop(3);
        clip.setVisible(true);
    }
}

CHudFinishSwipeWidget* SwipePrompt(CHudManager& manager) {
    auto* prompt = dynamic_cast<CHudFinishSwipeWidget*>(manager.GetWidget(11));
    if (prompt == nullptr) {
        std::abort();
    }
    return prompt;
}

// Both roads leave the same clips after one run, else nothing is timed.
void CheckSameStates(CSwfMovie& movie, CHudFinishSwipeWidget& prompt, KeptHandles& kept) {
    for (int32_t stage : kStages) {
        ResetClips(movie);
        prompt.ShowStage(stage);
        const std::vector<int32_t> byPath = ClipStates(movie);
        // Without this second reset the kept handles would start from the path road's result and
        // could match it without doing anything.
        ResetClips(movie);
        kept.ShowStage(stage);
        if (ClipStates(movie) != byPath) {
            std::fprintf(stderr, "prompt bench: the two roads differ at stage %d\n", stage);
            std::abort();
        }
    }
}

void BM_FinishPromptLooksUpByPath(benchmark::State& state) {
    CSwfMovie& movie = PromptMovie();
    CHudManager manager;
    manager.CreateWidgets(&movie);
    CHudFinishSwipeWidget* prompt = SwipePrompt(manager);
    KeptHandles kept(movie);
    CheckSameStates(movie, *prompt, kept);
    // One iteration makes 4,000 stage changes: 1,000 runs of four stages. The movie is not updated
    // here, so advancing its frames is not part of the time.
    for (auto _ : state) {
        for (int32_t run = 0; run < kRuns; ++run) {
            for (int32_t stage : kStages) {
                prompt->ShowStage(stage);
            }
        }
        benchmark::ClobberMemory();
    }
    // An item is a whole prompt run, not a single stage change; both benchmarks count alike, so
    // their rates compare directly.
    state.SetItemsProcessed(state.iterations() * kRuns);
}
BENCHMARK(BM_FinishPromptLooksUpByPath)->Unit(benchmark::kMicrosecond);

void BM_FinishPromptKeepsHandles(benchmark::State& state) {
    CSwfMovie& movie = PromptMovie();
    CHudManager manager;
    manager.CreateWidgets(&movie);
    KeptHandles kept(movie);
    // The widget serves only this comparison; the timed loop below uses the kept handles alone.
    CheckSameStates(movie, *SwipePrompt(manager), kept);
    for (auto _ : state) {
        for (int32_t run = 0; run < kRuns; ++run) {
            for (int32_t stage : kStages) {
                kept.ShowStage(stage);
            }
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kRuns);
}
BENCHMARK(BM_FinishPromptKeepsHandles)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
