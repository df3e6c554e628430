/*
 * Answers how sunlit a point is, from box volumes that hold one bit per cell and layer. Both
 * loaders empty the grid and pass a stream to readGrid, which either fills it and sets loaded or
 * leaves it empty. GetFactor finds the volume around or nearest to the point, remembers it in the
 * caller's cache, and turns Sample's result into the final factor by blending layers and then
 * distance. SetLayer starts a layer blend that ends only through calls to Tick. The bit blocks are
 * raw memory owned by the volume list and go back through the release function.
 */
#include "sun_occlusion.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "mem_stream.h"
#include "sun_occlusion_format.h"
#include "vertix/logger.h"

namespace {

// Not owned. The constructor overwrites it, so the newest grid is the one Instance answers.
CSunOcclusion* gSunOcclusion = nullptr;

// Samples are taken this far above the asked point, so that an object
// standing on a roof reads the roof's cells and not the floor below.
constexpr float kSampleLift = 50.0f;
// Width of the band before the far distance over which factors move to the
// default.
constexpr float kFarBand = 10000.0f;
// Tied to the 0.001 in Tick: 1000 ms × 0.001 gives the fade's starting weight of 1.
constexpr int32_t kFadeMs = 1000;

// With min <= max, at most one of the two differences per axis is positive, and inside the slab
// the 0 wins. For a box spanning 0 to 100 on x, a point at x = 130 that is also 40 off on y and
// level on z is sqrt(900 + 1600) = 50 away.
float DistanceToBox(const CSunOcclusion::Volume& v, const vertix::core::vector3df& p) {
    const float dx = std::max({v.min.x - p.x, 0.0f, p.x - v.max.x});
    const float dy = std::max({v.min.y - p.y, 0.0f, p.y - v.max.y});
    const float dz = std::max({v.min.z - p.z, 0.0f, p.z - v.max.z});
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// Both ends are inclusive, so a volume that is flat along an axis can still contain a point.
bool Contains(const CSunOcclusion::Volume& v, const vertix::core::vector3df& p) {
    return p.x >= v.min.x && p.x <= v.max.x && p.y >= v.min.y && p.y <= v.max.y && p.z >= v.min.z &&
           p.z <= v.max.z;
}

// Grid coordinate along one axis, limited to [0, last cell].
float GridCoordinate(float value, float min, float cellSize, int32_t cells) {
    // The upper limit matters because cell counts are rounded. An extent of 240 with cells of 100
    // has 3 cells, and its far edge would give 2.4, which is limited to 2.
    const float g = std::max((value - min) / cellSize, 0.0f);
    return std::min(g, static_cast<float>(cells - 1));
}

}  // namespace

CSunOcclusion::CSunOcclusion(vertix::io::CFileSystem* files)
    : fileSystem(files), allocate(&std::malloc), release(&std::free) {
    gSunOcclusion = this;
}

CSunOcclusion::~CSunOcclusion() {
    Clear();
    // A grid constructed later may have taken the global pointer; destroying the older one must
    // not unregister it.
    if (gSunOcclusion == this) {
        gSunOcclusion = nullptr;
    }
}

CSunOcclusion* CSunOcclusion::Instance() {
    return gSunOcclusion;
}

void CSunOcclusion::SetAllocator(AllocateFunction allocateFunction,
                                 ReleaseFunction releaseFunction) {
    // The two functions change only as a pair, because a block has to be released by the
    // counterpart of what allocated it. One null argument therefore resets both.
    if (allocateFunction != nullptr && releaseFunction != nullptr) {
        allocate = allocateFunction;
        release = releaseFunction;
    } else {
        allocate = &std::malloc;
        release = &std::free;
    }
}

void CSunOcclusion::releaseVolumes() {
    for (Volume& volume : volumes) {
        // A volume with 0 bits per cell never got a block, so the release function is not called
        // with null.
        if (volume.bits != nullptr) {
            release(volume.bits);
        }
    }
    volumes.clear();
}

void CSunOcclusion::Clear() {
    // The blocks must be released while the list still holds their pointers. The current layer, a
    // running fade and the far distance survive, so a reload continues with the same selection.
    releaseVolumes();
    entries.clear();
    entryCount = 0;
    loaded = false;
}

bool CSunOcclusion::Load(const char* fileName) {
    Clear();
    vertix::io::CFileSystem* files =
        fileSystem != nullptr ? fileSystem : MemStream::GetFileSystem();
    std::shared_ptr<MemStream> stream = MemStream::OpenFile(files, fileName, false);
    if (!stream) {
        vertix::logf(2, "SunOcclusion: cannot open %s", fileName != nullptr ? fileName : "(null)");
        return false;
    }
    return readGrid(*stream);
}

bool CSunOcclusion::LoadFromMemory(const uint8_t* data, uint64_t size) {
    Clear();
    if (data == nullptr && size != 0) {
        return false;
    }
    // The cast only satisfies the constructor's parameter type; readGrid does nothing but read
    // from the stream.
    MemStream stream(const_cast<uint8_t*>(data), size, false);
    return readGrid(stream);
}

bool CSunOcclusion::readGrid(MemStream& stream) {
    using namespace sun_occlusion_format;
    // The optional dictionary header precedes the magic, so it has to be consumed first. Each way
    // out of this method clears the dictionary again.
    stream.ReadDictionary();
    uint8_t magic[4] = {};
    if (!stream.ReadBytes(magic, 4) || std::memcmp(magic, sun_occlusion_format::kMagic, 4) != 0) {
        stream.ClearDictionary();
        return false;
    }
    const int32_t layers = stream.ReadInt32();
    if (layers <= 0) {
        stream.ClearDictionary();
        return false;
    }
    layerCount = layers;
    defaultFactor = stream.ReadFloat();

    // A damaged grid is dropped whole: half a city in shade is worse than
    // none.
    bool ok = true;
    const int32_t n = stream.ReadInt32();
    // The count is checked in 64 bits against the bytes left before resize, so a damaged count
    // cannot trigger a huge allocation.
    if (n < 0 || static_cast<uint64_t>(n) * kEntryBytes > stream.Remaining()) {
        ok = false;
    } else {
        entries.resize(static_cast<size_t>(n) * 3);
        for (int32_t i = 0; i < n; ++i) {
            stream.ReadInts3(&entries[static_cast<size_t>(i) * 3]);
        }
        entryCount = n;
    }
    const int32_t m = ok ? stream.ReadInt32() : 0;
    if (ok && (m < 0 || static_cast<uint64_t>(m) * kVolumeHeaderBytes > stream.Remaining())) {
        ok = false;
    }
    if (ok) {
        volumes.reserve(static_cast<size_t>(m));
    }
    for (int32_t i = 0; ok && i < m; ++i) {
        Volume v;
        v.id = stream.ReadInt32();
        v.min.x = stream.ReadFloat();
        v.min.y = stream.ReadFloat();
        v.min.z = stream.ReadFloat();
        v.max.x = stream.ReadFloat();
        v.max.y = stream.ReadFloat();
        v.max.z = stream.ReadFloat();
        v.horizontalCellSize = stream.ReadFloat();
        v.verticalCellSize = stream.ReadFloat();
        v.bitsPerCell = stream.ReadInt32();
        // The value is dropped, but it must be read to keep the stream in step with the 44-byte
        // volume header.
        stream.ReadInt32();
        // Written as a negated "<=" so that a NaN bound, for which every comparison is false, is
        // refused too.
        if (!(v.min.x <= v.max.x && v.min.y <= v.max.y && v.min.z <= v.max.z) ||
            v.bitsPerCell < 0) {
            vertix::logf(3, "SunOcclusion: volume %d has a negative extent or bit count", v.id);
            ok = false;
            break;
        }
        // If either cell size is 0 the counts keep their initial 1 × 1 × 1, and Sample reads that
        // single cell.
        if (v.horizontalCellSize != 0.0f && v.verticalCellSize != 0.0f) {
            const int64_t x = CellsAlong(v.max.x - v.min.x, v.horizontalCellSize);
            const int64_t y = CellsAlong(v.max.y - v.min.y, v.horizontalCellSize);
            const int64_t z = CellsAlong(v.max.z - v.min.z, v.verticalCellSize);
            if (x <= 0 || y <= 0 || z <= 0) {
                vertix::logf(3, "SunOcclusion: volume %d has a cell count out of range", v.id);
                ok = false;
                break;
            }
            v.cellsX = static_cast<int32_t>(x);
            v.cellsY = static_cast<int32_t>(y);
            v.cellsZ = static_cast<int32_t>(z);
        }
        // Each axis is below 2^31, so x × y fits 62 bits; the third factor
        // and the bit count are bounded by division before they are
        // multiplied, and the bits by what the file still holds.
        const uint64_t xy = static_cast<uint64_t>(v.cellsX) * static_cast<uint64_t>(v.cellsY);
        // cellsZ is at least 1 here, so the division is valid. The cap of 2^62 also keeps the
        // product within the signed cellCount.
        if (xy > (uint64_t{1} << 62) / static_cast<uint64_t>(v.cellsZ)) {
            vertix::logf(3, "SunOcclusion: volume %d's cell count overflows", v.id);
            ok = false;
            break;
        }
        v.cellCount = static_cast<int64_t>(xy * static_cast<uint64_t>(v.cellsZ));
        const uint64_t cells = static_cast<uint64_t>(v.cellCount);
        const uint64_t remainingBits = stream.Remaining() * 8;
        // Dividing avoids a product that could wrap. With 100 bytes left there are 800 bits, so at
        // 8 bits per cell up to 100 cells pass.
        if (v.bitsPerCell != 0 && cells > remainingBits / static_cast<uint64_t>(v.bitsPerCell)) {
            vertix::logf(3, "SunOcclusion: volume %d's bit count overflows the file", v.id);
            ok = false;
            break;
        }
        // Rounds up to whole bytes: 3 layers of 27 cells are 81 bits, and (81 + 7) / 8 gives 11
        // bytes.
        v.byteCount = (static_cast<uint64_t>(v.bitsPerCell) * cells + 7) / 8;
        if (v.byteCount > stream.Remaining()) {
            vertix::logf(3, "SunOcclusion: volume %d's bits run past the end", v.id);
            ok = false;
            break;
        }
        if (v.byteCount > 0) {
            // Allocated after the last size check. Once this succeeds nothing leaves the loop
            // before push_back, so Clear can always find the block.
            v.bits = static_cast<uint8_t*>(allocate(static_cast<size_t>(v.byteCount)));
            if (v.bits == nullptr) {
                vertix::logf(3, "SunOcclusion: out of memory for volume %d", v.id);
                ok = false;
                break;
            }
            stream.ReadBytes(v.bits, v.byteCount);
        }
        volumes.push_back(v);
    }
    stream.ClearDictionary();
    // The single reads above are not tested one by one; ReadFailed catches any that ran short.
    if (!ok || stream.ReadFailed()) {
        vertix::logf(3, "SunOcclusion: damaged grid refused");
        Clear();
        layerCount = 0;
        defaultFactor = 1.0f;
        return false;
    }
    loaded = true;
    return true;
}

void CSunOcclusion::SetLayer(int32_t newLayer) {
    if (newLayer == layer) {
        return;
    }
    // Only one earlier layer is kept, so a change during a fade restarts the full time from the
    // layer just left.
    previousLayer = layer;
    layer = newLayer;
    fadeMs = kFadeMs;
    fadeFactor = 1.0f;
}

void CSunOcclusion::Tick(int32_t ms) {
    // After 250 ms, 750 remain and the old layer weighs 0.75. The last tick may take both values
    // below zero, which is harmless because GetFactor blends only while fadeMs is positive.
    if (fadeMs > 0) {
        fadeMs -= ms;
        fadeFactor = static_cast<float>(fadeMs) * 0.001f;
    }
}

float CSunOcclusion::Sample(const Volume& v, const vertix::core::vector3df& p,
                            int32_t sampleLayer) const {
    if (v.bits == nullptr || sampleLayer < 0 || sampleLayer >= v.bitsPerCell) {
        return 1.0f;
    }
    const uint64_t layerBase =
        static_cast<uint64_t>(sampleLayer) * static_cast<uint64_t>(v.cellCount);
    // Layers lie one after another, each cellCount bits long. With 12 cells, cell 5 of layer 1 is
    // bit 17, which is bit 1 of byte 2.
    auto bit = [&](uint64_t cell) -> float {
        const uint64_t k = layerBase + cell;
        return static_cast<float>((v.bits[k >> 3] >> (k & 7)) & 1u);
    };
    if (v.horizontalCellSize == 0.0f || v.verticalCellSize == 0.0f) {
        return bit(0);
    }
    if (!Contains(v, p)) {
        return 1.0f;
    }
    const float gx = GridCoordinate(p.x, v.min.x, v.horizontalCellSize, v.cellsX);
    const float gy = GridCoordinate(p.y, v.min.y, v.horizontalCellSize, v.cellsY);
    const float gz = GridCoordinate(p.z, v.min.z, v.verticalCellSize, v.cellsZ);
    // The coordinates are never negative, so the conversion rounds down and the fractions below
    // stay in [0, 1).
    const int32_t x0 = static_cast<int32_t>(gx);
    const int32_t y0 = static_cast<int32_t>(gy);
    const int32_t z0 = static_cast<int32_t>(gz);
    // Neighbours beyond the last cell repeat it.
    const int32_t x1 = std::min(x0 + 1, v.cellsX - 1);
    const int32_t y1 = std::min(y0 + 1, v.cellsY - 1);
    const int32_t z1 = std::min(z0 + 1, v.cellsZ - 1);
    const float fx = gx - static_cast<float>(x0);
    const float fy = gy - static_cast<float>(y0);
    const float fz = gz - static_cast<float>(z0);
    const uint64_t nx = static_cast<uint64_t>(v.cellsX);
    const uint64_t ny = static_cast<uint64_t>(v.cellsY);
    auto cell = [&](int32_t x, int32_t y, int32_t z) {
        return bit(static_cast<uint64_t>(x) +
                   nx * (static_cast<uint64_t>(y) + ny * static_cast<uint64_t>(z)));
    };
    auto lerp = [](float a, float b, float t) { return a + (b - a) * t; };
    // Blends the eight surrounding cells along x, then y, then z, so single bits become a smooth
    // factor. A coordinate of 2.25 on x weighs cell 2 by 0.75 and cell 3 by 0.25.
    const float c00 = lerp(cell(x0, y0, z0), cell(x1, y0, z0), fx);
    const float c10 = lerp(cell(x0, y1, z0), cell(x1, y1, z0), fx);
    const float c01 = lerp(cell(x0, y0, z1), cell(x1, y0, z1), fx);
    const float c11 = lerp(cell(x0, y1, z1), cell(x1, y1, z1), fx);
    return lerp(lerp(c00, c10, fy), lerp(c01, c11, fy), fz);
}

float CSunOcclusion::GetFactor(const vertix::core::vector3df& position, Cache& cache,
                               float& distance, bool refresh, int32_t sampleLayer,
                               bool flag) const {
    (void)flag;
    if (!loaded) {
        return 1.0f;
    }
    const vertix::core::vector3df p(position.x, position.y, position.z + kSampleLift);
    if (sampleLayer == -1) {
        sampleLayer = layer;
    }
    const int32_t count = static_cast<int32_t>(volumes.size());
    // The cache belongs to the caller and may hold an index from a larger grid loaded earlier.
    if (cache.volume >= count) {
        cache.volume = -1;
    }
    // Without a search the distance argument is used as passed in, so callers must keep it
    // together with the cache.
    if (cache.volume < 0 || refresh) {
        if (cache.volume >= 0 && Contains(volumes[static_cast<size_t>(cache.volume)], p)) {
            distance = 0.0f;
        } else {
            // The first containing volume in file order wins at once. Otherwise the nearest one
            // does, and the strict comparison lets the earlier of two equally near volumes stand.
            int32_t best = -1;
            float bestDistance = 1e10f;
            for (int32_t i = 0; i < count; ++i) {
                const Volume& v = volumes[static_cast<size_t>(i)];
                if (Contains(v, p)) {
                    best = i;
                    bestDistance = 0.0f;
                    break;
                }
                const float d = DistanceToBox(v, p);
                if (d < bestDistance) {
                    best = i;
                    bestDistance = d;
                }
            }
            cache.volume = best;
            distance = bestDistance;
        }
    }
    if (cache.volume < 0 || distance >= farDistance) {
        return defaultFactor;
    }
    const Volume& volume = volumes[static_cast<size_t>(cache.volume)];
    float s = Sample(volume, p, sampleLayer);
    if (fadeMs > 0) {
        const float previous = Sample(volume, p, previousLayer);
        s = s + (previous - s) * fadeFactor;
    }
    // With the far distance at 50000 the band starts at 40000. At 45000 the weight is 5000 ×
    // 0.0001 = 0.5, halfway to the default. The 0.0001 is the inverse of kFarBand, so the two must
    // change together.
    if (distance > farDistance - kFarBand) {
        s = s + (distance + kFarBand - farDistance) * 0.0001f * (defaultFactor - s);
    }
    return s;
}
