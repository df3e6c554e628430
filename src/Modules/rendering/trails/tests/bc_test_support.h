// What the trail tests share: a tracer that plays back scripted points, a
// camera looking down -z from the origin, and the golden text dumps of a
// ribbon (VERTIX_WRITE_GOLDEN=1 writes them anew instead of comparing).
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bc_manager.h"

namespace bctest {

using vertix::core::vector3df;

// Answers "TR_BC_Pos" with the current point (or, in a multi-point query,
// the point of the sub-tracer index) and the other two keys when set.
class CScriptedTracer : public CTracer {
public:
    bool GetVector(const FixedString128& key, vector3df& out) override {
        queriedIndices.push_back(subTracerIndex);
        if (key == TracerKeyPos()) {
            if (!points.empty() && subTracerIndex >= 0 &&
                static_cast<size_t>(subTracerIndex) < points.size()) {
                out = points[static_cast<size_t>(subTracerIndex)];
            } else {
                out = current;
            }
            return true;
        }
        if (key == TracerKeyMinDistanceWithDir() && hasOffset) {
            out = offset;
            return true;
        }
        return false;
    }
    bool GetInt(const FixedString128& key, int32_t& out) override {
        if (key == TracerKeyNumSubTracers() && subTracers != 0) {
            out = subTracers;
            return true;
        }
        return false;
    }

    vector3df current;
    vector3df offset;
    bool hasOffset = false;
    std::vector<vector3df> points;
    int32_t subTracers = 0;
    std::vector<int32_t> queriedIndices;
};

inline vertix::Ref<CScriptedTracer> MakeTracer() {
    return vertix::Ref<CScriptedTracer>(new CScriptedTracer());
}

// A trail of budget 128 with the given width and length, its ring sized.
inline std::unique_ptr<CBCTrail> MakeTrail(CTracer* tracer, float width, float length,
                                           int32_t maxPoints = 32) {
    auto trail = std::make_unique<CBCTrail>(128);
    trail->tracer = vertix::Ref<CTracer>(tracer);
    trail->width = width;
    trail->length = length;
    trail->maxPointCount = maxPoints;
    EXPECT_TRUE(trail->SetPointCapacity());
    return trail;
}

inline std::string DumpRibbon(const CBCTrail& trail) {
    std::ostringstream out;
    out << "vertices " << trail.vertexCount << "\n";
    char line[160];
    for (uint32_t i = 0; i < trail.vertexCount; ++i) {
        const SBCVertex& v = trail.vertices[i];
        std::snprintf(line, sizeof line, "%u %.4f %.4f %.4f  %.4f %.4f  %u %u %u %u\n", i,
                      v.position[0], v.position[1], v.position[2], v.uv[0], v.uv[1], v.color[0],
                      v.color[1], v.color[2], v.color[3]);
        out << line;
    }
    out << "indices " << trail.indexCount << "\n";
    for (uint32_t i = 0; i < trail.indexCount; ++i) {
        out << trail.indices[i] << ((i % 12) == 11 ? "\n" : " ");
    }
    return out.str();
}

// Compares the dump with the golden file (rewrites it with
// VERTIX_WRITE_GOLDEN=1). Call it last: writing skips the test.
inline void ExpectLikeGoldenDump(const std::string& path, const std::string& dump) {
    const char* write = std::getenv("VERTIX_WRITE_GOLDEN");
    if (write != nullptr && std::string(write) == "1") {
        std::ofstream(path) << dump;
        GTEST_SKIP() << "wrote " << path;
    }
    std::ifstream in(path);
    ASSERT_TRUE(in.good()) << path;
    std::stringstream expected;
    expected << in.rdbuf();
    EXPECT_EQ(dump, expected.str()) << path;
}

}  // namespace bctest
