// What the particle tests share: vectors compared within a tolerance, and
// scripted random draws. While a ScriptedDraws lives,
// every ParticleRandom call answers the next listed value (0 once they run
// out) and is counted, so a test states both the values and how many draws a
// step consumed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include <gtest/gtest.h>

#include "particle_random.h"
#include "vertix/core/vector3d.h"

inline void ExpectNear(const vertix::core::vector3df& actual,
                       const vertix::core::vector3df& expected, float tolerance,
                       const char* what = "") {
    EXPECT_NEAR(actual.x, expected.x, tolerance) << what;
    EXPECT_NEAR(actual.y, expected.y, tolerance) << what;
    EXPECT_NEAR(actual.z, expected.z, tolerance) << what;
}

class ScriptedDraws {
public:
    explicit ScriptedDraws(std::initializer_list<int32_t> values = {}) {
        Values() = values;
        Taken() = 0;
        SetParticleRandomSource(&Next);
    }
    ~ScriptedDraws() { SetParticleRandomSource(nullptr); }
    ScriptedDraws(const ScriptedDraws&) = delete;
    ScriptedDraws& operator=(const ScriptedDraws&) = delete;

    void Reset(std::initializer_list<int32_t> values) {
        Values() = values;
        Taken() = 0;
    }
    size_t Count() const { return Taken(); }

private:
    static std::vector<int32_t>& Values() {
        static std::vector<int32_t> values;
        return values;
    }
    static size_t& Taken() {
        static size_t taken = 0;
        return taken;
    }
    static int32_t Next() {
        const size_t i = Taken()++;
        return i < Values().size() ? Values()[i] : 0;
    }
};
