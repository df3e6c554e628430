// The byte layout the collision-mesh fuzz target reads and the seed writer
// writes: a static-collision record as the level's collision data gives it,
// with the scale it is placed at. Little-endian:
//   int32 triangle count (as stored, never trusted)
//   float scale x, y, z
//   uint32 vertex floats, index count, material count, material byte count
//   the arrays in that order (float, int32, int32, uint8)
// An array's count is cut to the bytes that follow, so a record's claimed
// triangle count and its arrays disagree exactly as a damaged file would.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "physics_shape.h"

namespace collision_fuzz {

inline void Put(std::vector<uint8_t>& out, const void* data, size_t size) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    out.insert(out.end(), bytes, bytes + size);
}

inline std::vector<uint8_t> Encode(const CollisionMeshRecord& record,
                                   const vertix::core::vector3df& scale) {
    std::vector<uint8_t> out;
    Put(out, &record.triangleCount, 4);
    Put(out, &scale.x, 4);
    Put(out, &scale.y, 4);
    Put(out, &scale.z, 4);
    const uint32_t counts[4] = {uint32_t(record.vertices.size()), uint32_t(record.indices.size()),
                                uint32_t(record.materialIds.size()),
                                uint32_t(record.triangleMaterials.size())};
    Put(out, counts, sizeof counts);
    Put(out, record.vertices.data(), record.vertices.size() * 4);
    Put(out, record.indices.data(), record.indices.size() * 4);
    Put(out, record.materialIds.data(), record.materialIds.size() * 4);
    Put(out, record.triangleMaterials.data(), record.triangleMaterials.size());
    return out;
}

class Reader {
public:
    Reader(const uint8_t* data, size_t size) : data(data), size(size) {}
    template <class T>
    T Get() {
        T value{};
        if (size - at >= sizeof(T)) {
            std::memcpy(&value, data + at, sizeof(T));
            at += sizeof(T);
        }
        return value;
    }
    // Up to `count` elements, as many as remain.
    template <class T>
    std::vector<T> Array(uint32_t count) {
        const uint64_t fit = (size - at) / sizeof(T);
        const uint64_t n = count < fit ? count : fit;
        std::vector<T> values(static_cast<size_t>(n));
        if (n != 0) {
            std::memcpy(values.data(), data + at, size_t(n) * sizeof(T));
        }
        at += size_t(n) * sizeof(T);
        return values;
    }

private:
    const uint8_t* data;
    size_t size;
    size_t at = 0;
};

inline void Decode(const uint8_t* data, size_t size, CollisionMeshRecord& record,
                   vertix::core::vector3df& scale) {
    Reader in(data, size);
    record.name = "fuzz";
    record.triangleCount = in.Get<int32_t>();
    scale.x = in.Get<float>();
    scale.y = in.Get<float>();
    scale.z = in.Get<float>();
    uint32_t counts[4];
    for (uint32_t& count : counts) {
        count = in.Get<uint32_t>();
    }
    record.vertices = in.Array<float>(counts[0]);
    record.indices = in.Array<int32_t>(counts[1]);
    record.materialIds = in.Array<int32_t>(counts[2]);
    record.triangleMaterials = in.Array<uint8_t>(counts[3]);
}

}  // namespace collision_fuzz
