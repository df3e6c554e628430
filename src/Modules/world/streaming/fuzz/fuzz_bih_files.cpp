// Feeds the cell-grid streamer a grid file and a data file as an attacker
// would write them, then streams around a few points with a small scratch
// buffer, so that merged reads, records read alone, malformed records and
// refused creations (with their retries) are all reached.
#include <algorithm>
#include <cmath>

#include "stream_fuzz_input.h"
#include "stream_sink_fake.h"
#include "streaming/bih_streamer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto files = stream_fuzz::Unpack(data, size, 2);
    auto structFile = countingFile(files[0]);
    auto dataFile = countingFile(files[1]);
    std::unique_ptr<CBihStreamer> streamer = CBihStreamer::Create(structFile.get(), dataFile.get());
    if (!streamer) {
        return 0;
    }
    FakeObjectSink sink;
    streamer->SetObjectSink(&sink);
    // Radii of a few of the smallest cells: the pass costs what the radius
    // covers, and the point here is the reader, not the grid's size.
    const float* box = streamer->GetGridBox();
    float cell = 0;
    for (int a = 0; a < 3; ++a) {
        const float size = (box[a + 3] - box[a]) / float(streamer->GetCellCount(a));
        if (std::isfinite(size) && size > 0 && (cell == 0 || size < cell)) {
            cell = size;
        }
    }
    const float radius = cell > 0 ? cell * 3 : 1;
    const float centre[3] = {(box[0] + box[3]) / 2, (box[1] + box[4]) / 2, (box[2] + box[5]) / 2};
    const float points[][3] = {{centre[0], centre[1], centre[2]},
                               {box[0], box[1], box[2]},
                               {box[3] + radius, box[4], box[5]},
                               {NAN, centre[1], -1e30f},
                               {centre[0], centre[1], centre[2]}};
    std::vector<uint8_t> scratch(160);
    int round = 0;
    for (const auto& p : points) {
        streamer->SetFocus(p[0], p[1], p[2], radius, radius * 1.5f);
        streamer->Update(scratch.data(), uint32_t(scratch.size()));
        // Refuse a different object on each round to reach the retry path.
        sink.refuse = {round++};
    }
    streamer->Reset();
    streamer->Update(scratch.data(), uint32_t(scratch.size()));
    return 0;
}
