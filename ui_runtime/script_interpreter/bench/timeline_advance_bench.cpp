// A movie of 2,000 playing clips advanced for 600 frames, each frame
// reading every clip by its instance name from the root: the runtime's
// sprites (display lists in depth order with their cached name index,
// timelines stepping and wrapping) beside what a user would write instead,
// a std::vector of children with a std::unordered_map name index and a
// frame counter per child. Both must end with the same frames before
// either is timed.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "kqtools/swf_writer.h"
#include "kqtools/test_host.h"
#include "ui/display/sprite.h"
#include "ui/player/player.h"
#include "ui/script/host.h"
#include "ui/script/timeline.h"

namespace {

using kqtools::Bytes;

constexpr int kClips = 2000;
constexpr int kFrames = 600;
constexpr int kClipFrames = 3;

void put16(Bytes& out, int v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

std::string clipName(int i) {
    return "clip" + std::to_string(i);
}

// Sprite 1 plays three empty frames; the root's one frame places it 2,000
// times under the names clip0 ... clip1999.
Bytes makeMovie() {
    Bytes sprite;
    put16(sprite, 1);
    put16(sprite, kClipFrames);
    for (int f = 0; f < kClipFrames; ++f) {
        kqtools::writeTag(sprite, 1, {});
    }
    kqtools::writeTag(sprite, 0, {});
    Bytes tags;
    kqtools::writeTag(tags, 39, sprite);
    for (int i = 0; i < kClips; ++i) {
        Bytes place{0x22};
        put16(place, i + 1);
        put16(place, 1);
        const std::string name = clipName(i);
        place.insert(place.end(), name.begin(), name.end());
        place.push_back(0);
        kqtools::writeTag(tags, 26, place);
    }
    kqtools::writeTag(tags, 1, {});
    kqtools::writeTag(tags, 0, {});
    kqtools::SwfMovieHeader header;
    header.frameRate = 30 << 8;
    header.frameCount = 1;
    return kqtools::writeMovie(header, tags);
}

const std::vector<std::string>& names() {
    static const std::vector<std::string> all = [] {
        std::vector<std::string> out;
        for (int i = 0; i < kClips; ++i) {
            out.push_back(clipName(i));
        }
        return out;
    }();
    return all;
}

struct LoadedMovie {
    LoadedMovie() : bytes(makeMovie()) {
        swf::setHostInterface(&host);
        player = new swf::Player();
        player->addRef();
        source.openMemory(bytes.data(), static_cast<int32_t>(bytes.size()));
        root = swf::loadMovie(player, source);
        for (const std::string& n : names()) {
            keys.emplace_back(n.c_str());
        }
    }
    ~LoadedMovie() {
        player->dropRef();
        swf::setHostInterface(nullptr);
    }
    // Advances the movie one frame and reads every clip's current frame by
    // name; the sum of those frames.
    int64_t frame() {
        swf::advanceRoot(root, root->frameInterval());
        swf::sprite* movie = root->getRootMovie();
        int64_t sum = 0;
        swf::ASValue value;
        for (const swf::SwfString& key : keys) {
            if (movie->getMemberByName(key, value) && value.getObject() != nullptr) {
                sum += static_cast<swf::Character*>(value.getObject())->getCurrentFrame();
            }
        }
        return sum;
    }

    kqtools::TestHost host;
    Bytes bytes;
    swf::MovieSource source;
    swf::Player* player = nullptr;
    swf::Root* root = nullptr;
    std::vector<swf::SwfString> keys;
};

// What a user would write: children in a vector, a name index beside it,
// and a frame counter that wraps.
struct PlainClip {
    std::string name;
    int frame = 0;
    bool advancedOnce = false;
};

struct PlainMovie {
    PlainMovie() {
        children.reserve(kClips);
        for (int i = 0; i < kClips; ++i) {
            children.push_back(PlainClip{clipName(i)});
        }
        for (PlainClip& c : children) {
            index.emplace(c.name, &c);
        }
    }
    int64_t frame() {
        for (PlainClip& c : children) {
            if (c.advancedOnce) {
                c.frame = c.frame + 1 >= kClipFrames ? 0 : c.frame + 1;
            }
            c.advancedOnce = true;
        }
        int64_t sum = 0;
        for (const std::string& n : names()) {
            auto it = index.find(n);
            if (it != index.end()) {
                sum += it->second->frame;
            }
        }
        return sum;
    }
    std::vector<PlainClip> children;
    std::unordered_map<std::string, PlainClip*> index;
};

// Both walks must agree frame by frame before either is timed.
bool sameResult() {
    LoadedMovie movie;
    PlainMovie plain;
    if (movie.root == nullptr) {
        return false;
    }
    for (int f = 0; f < kFrames; ++f) {
        if (movie.frame() != plain.frame()) {
            return false;
        }
    }
    return true;
}

// 600 frames of a fresh movie per iteration; making and freeing the
// movie are not timed.
template <class Movie>
void runFrames(benchmark::State& state) {
    std::unique_ptr<Movie> movie;
    for (auto _ : state) {
        state.PauseTiming();
        movie.reset();
        movie = std::make_unique<Movie>();
        state.ResumeTiming();
        int64_t total = 0;
        for (int f = 0; f < kFrames; ++f) {
            total += movie->frame();
        }
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * kFrames * kClips);
}

void BM_SpriteTimeline(benchmark::State& state) {
    if (!sameResult()) {
        state.SkipWithError("the runtime and the plain walk disagree");
        return;
    }
    runFrames<LoadedMovie>(state);
}
BENCHMARK(BM_SpriteTimeline)->Unit(benchmark::kMillisecond);

void BM_VectorWithNameIndex(benchmark::State& state) {
    runFrames<PlainMovie>(state);
}
BENCHMARK(BM_VectorWithNameIndex)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
