// Any bytes as a FILTERLIST (count byte first). Every kept filter's blur
// radii then blur a small alpha image, so radii as large as a FIXED can
// hold reach the kernel as well.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "ui/display/filters.h"
#include "ui/movie/movie_stream.h"
#include "ui/script/swf_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1u << 20)) {
        return 0;
    }
    const int32_t length = static_cast<int32_t>(size);
    std::unique_ptr<swf::SwfFile> file(swf::makeMemoryFile(data, length));
    swf::SwfStream stream(file.get(), length, false);
    swf::SwfArray<swf::FilterRecord> filters;
    swf::readFilterList(stream, filters);

    constexpr int32_t kWidth = 24, kHeight = 12, kStride = 32;
    std::vector<uint8_t> a(kStride * kHeight), b(kStride * kHeight);
    for (size_t i = 0; i < a.size(); ++i) {
        a[i] = data[i % size];
    }
    for (const swf::FilterRecord& filter : filters) {
        swf::BlurJob job;
        job.filter = &filter;
        job.source = swf::ImageRegion{a.data(), 2, 1, kWidth, kHeight - 1, kStride, 1, a.size()};
        job.destination = swf::ImageRegion{b.data(), 0, 0, kWidth, kHeight, kStride, 1, b.size()};
        swf::blurImage(job);
    }
    return 0;
}
