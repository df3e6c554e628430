// Finding clips by path in a movie of 5,000 clips (50 panels of 99 clips,
// each panel with its own names, each clip with an icon) beside what a user
// would pick instead: an unordered_map from the path text to the clip,
// filled once. Dotted paths from the root take the member lookup; a bare
// clip name takes the breadth search; a clip's name and its icon's
// ("btn3_7.icon", the panel skipped) take the breadth search by path, each
// pass of those right after a change to the tree, as a screen binding its
// clips meets them. Both sides must find the same clip for every path
// before either is timed.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unordered_map>
#include <vector>

#include "ui/player/player.h"
#include "ui/script_objects/player_context.h"

namespace {

constexpr int kPanels = 50;
constexpr int kClipsPerPanel = 99;

struct Movie {
    Movie() {
        player = new swf::Player();
        player->addRef();
        swf::PlayerContext* context = player->createContext();
        root = new swf::sprite(context, nullptr, -1, nullptr);
        player->addRoot(root);
        loose = swf::RefPtr<swf::sprite>(new swf::sprite(context, nullptr, -1, nullptr));
        for (int p = 0; p < kPanels; ++p) {
            const std::string panelName = "panel" + std::to_string(p);
            swf::sprite* panel = add(root, panelName, static_cast<uint16_t>(p + 1));
            for (int c = 0; c < kClipsPerPanel; ++c) {
                const std::string clipName = "btn" + std::to_string(p) + "_" + std::to_string(c);
                swf::sprite* clip = add(panel, clipName, static_cast<uint16_t>(c + 1));
                dotted.push_back(panelName + "." + clipName);
                bare.push_back(clipName);
                skipping.push_back(clipName + ".icon");
                cache[dotted.back()] = clip;
                cache[bare.back()] = clip;
                cache[skipping.back()] = add(clip, "icon", 1);
            }
        }
    }
    swf::sprite* add(swf::sprite* parent, const std::string& name, uint16_t depth) {
        swf::sprite* s = new swf::sprite(parent->context(), parent, depth, nullptr);
        s->setName(name.c_str());
        parent->placeCharacter(s, depth);
        return s;
    }
    swf::Player* player = nullptr;
    swf::sprite* root = nullptr;
    std::vector<std::string> dotted;
    std::vector<std::string> bare;
    std::vector<std::string> skipping;
    // Renamed before each pass of the skipping paths: a change that leaves
    // every answer as it was.
    swf::RefPtr<swf::sprite> loose;
    std::unordered_map<std::string, swf::Character*> cache;
};

// Every 37th path, so that a pass visits panels all over the movie.
std::vector<std::string> sample(const std::vector<std::string>& paths) {
    std::vector<std::string> out;
    for (size_t i = 0; i < paths.size(); i += 37) {
        out.push_back(paths[i]);
    }
    return out;
}

Movie& movie() {
    static Movie* m = [] {
        auto* made = new Movie();
        for (const std::vector<std::string>* set : {&made->dotted, &made->bare, &made->skipping}) {
            for (const std::string& path : sample(*set)) {
                if (made->player->findCharacter(path.c_str(), nullptr) != made->cache[path]) {
                    std::fprintf(stderr, "%s is found elsewhere\n", path.c_str());
                    std::abort();
                }
            }
        }
        return made;
    }();
    return *m;
}

const std::vector<std::string>& paths(int64_t kind) {
    static const std::vector<std::string> dotted = sample(movie().dotted);
    static const std::vector<std::string> bare = sample(movie().bare);
    static const std::vector<std::string> skipping = sample(movie().skipping);
    return kind == 0 ? dotted : (kind == 1 ? bare : skipping);
}

// Argument 0: dotted paths from the root; 1: bare names (breadth search);
// 2: paths that skip a level (breadth search by path) after a change.
void BM_PlayerFindCharacter(benchmark::State& state) {
    Movie& m = movie();
    const std::vector<std::string>& list = paths(state.range(0));
    for (auto _ : state) {
        if (state.range(0) == 2) {
            m.loose->setName("loose");
        }
        for (const std::string& path : list) {
            benchmark::DoNotOptimize(m.player->findCharacter(path.c_str(), nullptr));
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(list.size()));
}
BENCHMARK(BM_PlayerFindCharacter)->Arg(0)->Arg(1)->Arg(2);

void BM_UnorderedMapPathCache(benchmark::State& state) {
    Movie& m = movie();
    const std::vector<std::string>& list = paths(state.range(0));
    for (auto _ : state) {
        for (const std::string& path : list) {
            benchmark::DoNotOptimize(m.cache.find(path)->second);
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(list.size()));
}
BENCHMARK(BM_UnorderedMapPathCache)->Arg(0)->Arg(1)->Arg(2);

}  // namespace

BENCHMARK_MAIN();
