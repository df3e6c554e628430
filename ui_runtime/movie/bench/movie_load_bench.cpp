// Loading a 4 MB compressed movie into a movie definition: the runtime's
// path (the inflating reader under the bit stream, field by field) beside
// what a user would write instead, zlib's uncompress of the whole body at
// once followed by the same parse from memory. Both must load the same
// frames, labels and bytes before either is timed.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include <zlib.h>

#include "kqtools/swf_writer.h"
#include "ui/movie/movie_definition.h"
#include "ui/movie/tag_loader.h"
#include "ui/script/swf_file.h"

namespace {

using kqtools::Bytes;

// About 4 MB of body: frames of labels and of tags no loader reads, their
// bodies half text (compressible) and half noise.
struct Movie {
    Movie() {
        Bytes tags;
        uint32_t x = 2463534242u;
        int frame = 0;
        while (tags.size() < (4u << 20)) {
            const std::string label = "frame_" + std::to_string(frame);
            Bytes text(label.begin(), label.end());
            text.push_back(0);
            kqtools::writeTag(tags, 43, text);
            Bytes body(700);
            for (size_t i = 0; i < body.size(); ++i) {
                x ^= x << 13;
                x ^= x >> 17;
                x ^= x << 5;
                body[i] = i % 2 ? static_cast<uint8_t>(x) : static_cast<uint8_t>('a' + i % 26);
            }
            kqtools::writeTag(tags, 90, body);
            kqtools::writeTag(tags, 1, {});
            ++frame;
        }
        kqtools::writeTag(tags, 0, {});
        frames = frame;
        kqtools::SwfMovieHeader header;
        header.frameCount = static_cast<uint16_t>(frames > 65535 ? 65535 : frames);
        plain = kqtools::writeMovie(header, tags);
        header.compressed = true;
        compressed = kqtools::writeMovie(header, tags);
    }
    Bytes plain;
    Bytes compressed;
    int frames = 0;
};

const Movie& movie() {
    static const Movie m;
    return m;
}

struct Loaded {
    bool header = false;
    int32_t frames = 0;
    int32_t labels = 0;
    int32_t bytes = 0;
    bool operator==(const Loaded& o) const {
        return header == o.header && frames == o.frames && labels == o.labels && bytes == o.bytes;
    }
};

Loaded parse(const uint8_t* data, size_t size) {
    swf::RefPtr<swf::MovieDefImpl> d(new swf::MovieDefImpl(nullptr, nullptr, false, false, "b"));
    d->read(swf::makeMemoryFile(data, static_cast<int32_t>(size)));
    swf::SwfArray<swf::MovieDefImpl::FrameLabel> labels;
    d->getFrameLabels(labels);
    Loaded out;
    out.header = d->headerRead();
    out.frames = d->getFramesLoaded();
    out.labels = labels.size();
    // A compressed movie counts positions after its 8-byte header.
    out.bytes = d->getBytesLoaded() + (d->compressedFile() ? 8 : 0);
    return out;
}

Loaded loadCompressed() {
    const Bytes& c = movie().compressed;
    return parse(c.data(), c.size());
}

Loaded uncompressThenParse(Bytes& scratch) {
    const Bytes& c = movie().compressed;
    const uint32_t length = c[4] | c[5] << 8 | c[6] << 16 | static_cast<uint32_t>(c[7]) << 24;
    scratch.resize(length);
    uLongf size = length - 8;
    if (uncompress(scratch.data() + 8, &size, c.data() + 8, c.size() - 8) != Z_OK) {
        return Loaded();
    }
    scratch[0] = 'F';
    scratch[1] = 'W';
    scratch[2] = 'S';
    for (int i = 3; i < 8; ++i) {
        scratch[i] = c[i];
    }
    return parse(scratch.data(), scratch.size());
}

bool sameResult() {
    swf::registerTagLoaders();
    Bytes scratch;
    const Loaded a = loadCompressed();
    const Loaded b = uncompressThenParse(scratch);
    return a.header && a.frames == movie().frames && a.labels > 0 && a == b;
}

void BM_MovieDefImplReadsCws4MB(benchmark::State& state) {
    if (!sameResult()) {
        state.SkipWithError("the two loads differ");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(loadCompressed());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(movie().plain.size()));
}
BENCHMARK(BM_MovieDefImplReadsCws4MB)->Unit(benchmark::kMillisecond);

void BM_ZlibUncompressThenParse4MB(benchmark::State& state) {
    if (!sameResult()) {
        state.SkipWithError("the two loads differ");
        return;
    }
    Bytes scratch;
    for (auto _ : state) {
        benchmark::DoNotOptimize(uncompressThenParse(scratch));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(movie().plain.size()));
}
BENCHMARK(BM_ZlibUncompressThenParse4MB)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
