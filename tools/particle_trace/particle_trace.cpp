/*
 * Turns a readable text description into a live particle system, steps it and returns the state of
 * its particles as text. Each line is split at "=", and its values are written straight into the
 * system through parameter pointers, or become a force whose matrix and data block the scene owns.
 * Because the system and its forces keep pointers into the scene, the scene has to outlive every
 * step. Callers build a scene, parse into it, then run the trace, which seeds rand(), resets the
 * system and alternates updates with printing.
 */
#include "particle_trace.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "vertix/particles/particle_emitter_shapes.h"
#include "vertix/particles/particle_system_manager.h"

using namespace vertix::particles;

namespace particle_trace {
namespace {

// Each kind also stands for the storage type behind a parameter pointer: kFlag a bool, kInt an
// int32_t, kFloat one float, kFloats a float array, kColor four bytes and kText a std::string. An
// id that has no entry in the switch below is kNone.
enum class EKind { kNone, kFlag, kInt, kFloat, kFloats, kColor, kWords, kText };

// How a parameter id is written in a description.
EKind kindOf(int32_t id, int32_t& count) {
    // The group an id is placed in decides which type parseSetting writes through its untyped
    // pointer, so a wrong group would corrupt memory rather than fail. The count matters for
    // kFloats, where it must not exceed the floats stored for that parameter.
    count = 1;
    switch (id) {
        case kParamSkipInvisible:
        case kParamLocalSpace:
        case kParamScaleSizes:
        case kParamScaleVelocity:
        case kParamUniformVariation:
        case kParamUseFixedBounds:
        case kParamDirectionInWorld:
        case kParamInheritInLocalSpace:
        case kParamPivotRelative:
        case kParamNoBufferObject:
        case kParamTrimming:
        case kParamKeepOrientation:
        case kParamAxesInLocalSpace:
        case kParamSpareFlag:
            return EKind::kFlag;
        case kParamSortMode:
        case kParamRendererKind:
        case kParamRateTrackMode:
        case kParamMaxParticles:
        case kParamEmissionMode:
        case kParamSizeTrackUse:
        case kParamVariationMode:
        case kParamCustomAttributeTrackUse:
        case kParamTileColumns:
        case kParamTileRows:
        case kParamTileMode:
        case kParamFlipU:
        case kParamFlipV:
        case kParamShapeType:
        case kParamPlacementMode:
        case kParamSpeedScaleTrackUse:
        case kParamSpinScaleTrackUse:
        case kParamAngleMode:
        case kParamAxisToWorld:
        case kParamVelocityAlign:
        case kParamMotionRandomScaleTrackUse:
        case kParamChangeTimeTrackUse:
        case kParamRandomnessTrackUse:
        case kParamVertexFormat:
        case kParamOrientationMode:
        case kParamSpareCount:
            return EKind::kInt;
        case kParamSize:
        case kParamReferenceExtents:
        case kParamSizeVariation:
        case kParamSizeVariationFrequency:
        case kParamInitialSizeFactor:
        case kParamDirection:
        case kParamDirectionVariation:
        case kParamDirectionVariationFrequency:
        case kParamInheritFactors:
        case kParamAxis:
        case kParamAxisVariation:
        case kParamAxisVariationFrequency:
        case kParamPivot:
        case kParamOrientationAxisA:
        case kParamOrientationAxisB:
            count = 3;
            return EKind::kFloats;
        case kParamColorVariation:
        case kParamColorVariationFrequency:
            count = 4;
            return EKind::kFloats;
        case kParamFixedBounds:
            count = 6;
            return EKind::kFloats;
        case kParamLodDistances:
            count = 2;
            return EKind::kFloats;
        // The base colour is stored as four bytes from 0 to 255, unlike the colour variation
        // parameters above, which are four floats. It needs its own kind for that reason.
        case kParamBaseColor:
            count = 4;
            return EKind::kColor;
        case kParamCustomAttribute:
            count = 4;
            return EKind::kFloats;
        case kParamName:
        case kParamTrimmingFile:
            return EKind::kText;
        case kParamRate:
        case kParamRateScale:
        case kParamRateVariation:
        case kParamRateVariationFrequency:
        case kParamUvPeriod:
        case kParamColorPeriod:
        case kParamDimensionA:
        case kParamDimensionB:
        case kParamDimensionC:
        case kParamSpeed:
        case kParamSpeedVariation:
        case kParamSpeedVariationFrequency:
        case kParamSpeedScale:
        case kParamSpin:
        case kParamSpinVariation:
        case kParamSpinVariationFrequency:
        case kParamSpinScale:
        case kParamAngle:
        case kParamAngleVariation:
        case kParamAngleVariationFrequency:
        case kParamLifeTime:
        case kParamLifeVariation:
        case kParamLifeVariationFrequency:
        case kParamMotionRandomMagnitude:
        case kParamMotionRandomMagnitudeVariation:
        case kParamMotionRandomScale:
        case kParamChangeTime:
        case kParamRandomness:
        case kParamFadeNearZero:
        case kParamFadeNearFull:
        case kParamFadeFarFull:
        case kParamFadeFarZero:
            return EKind::kFloat;
        default:
            return EKind::kNone;
    }
}

// Stops at the first value that cannot be read and returns false. Values read before that point
// are already stored in the output.
bool readFloats(std::istringstream& in, float* out, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        if (!(in >> out[i])) {
            return false;
        }
    }
    return true;
}

template <typename T>
T* addForceData(SScene& scene) {
    // The trailing parentheses zero the block. The vector may move its unique_ptrs when it grows,
    // but the blocks stay where they are, so pointers handed to earlier forces remain valid. The
    // block is freed as plain bytes without running a destructor of T, so T has to be a plain data
    // struct.
    scene.forceData.emplace_back(new uint8_t[sizeof(T)]());
    return reinterpret_cast<T*>(scene.forceData.back().get());
}

bool parseForce(std::istringstream& in, SScene& scene) {
    std::string kind;
    in >> kind;
    std::vector<float> values;
    std::string word;
    // Collects numbers up to "@" before looking at the kind, so one loop serves forces with
    // different numbers of values. If the line ends first, word is left as something other than
    // "@" and the check after the loop rejects the line.
    while (in >> word && word != "@") {
        char* endp = nullptr;
        const float v = std::strtof(word.c_str(), &endp);
        // The whole word has to be a number: "1.5x" stops at the x and is refused, as is a word
        // with no digits.
        if (endp == word.c_str() || *endp != '\0') {
            return false;
        }
        values.push_back(v);
    }
    if (word != "@") {
        return false;
    }
    // The matrix is on the heap because the force data keeps its address. If reading it fails, the
    // scene still owns it and frees it later.
    scene.matrices.emplace_back(new float[16]);
    float* m = scene.matrices.back().get();
    if (!readFloats(in, m, 16)) {
        return false;
    }
    // The count must match exactly, so a gravity line with two or four values before "@" falls
    // through to the final else and is refused. This check also keeps the values[] indexes below
    // in range.
    auto need = [&](size_t n) { return values.size() == n; };
    CParticleSystem& s = *scene.system;
    // The braces fill the struct in the order of its fields, so the order of the words in the
    // description and the order of the fields are tied together. Whole-number fields are read as
    // floats and truncated by the cast, so 2 and 2.7 both give 2.
    if (kind == "gravity" && need(3)) {
        auto* d = addForceData<SGravityForceData>(scene);
        *d = {m, values[0], values[1], static_cast<int32_t>(values[2])};
        s.add(new CGravityForce(d));
    } else if (kind == "wind" && need(5)) {
        auto* d = addForceData<SWindForceData>(scene);
        *d = {m, values[0], values[1], values[2], values[3], static_cast<int32_t>(values[4])};
        s.add(new CWindForce(d));
    } else if (kind == "vortex" && need(8)) {
        auto* d = addForceData<SVortexForceData>(scene);
        *d = {m,         values[0], values[1],
              values[2], values[3], static_cast<int32_t>(values[4]),
              values[5], values[6], static_cast<uint8_t>(values[7] != 0.0f)};
        s.add(new CVortexForce(d));
    } else if (kind == "deflector" && need(7)) {
        auto* d = addForceData<SDeflectorForceData>(scene);
        *d = {m, values[0], values[1], values[2], values[3], values[4], values[5], values[6]};
        s.add(new CDeflectorForce(d));
    } else {
        return false;
    }
    return true;
}

bool parseSetting(int32_t id, std::istringstream& in, CParticleSystem& s) {
    int32_t count = 1;
    const EKind kind = kindOf(id, count);
    void* p = s.getParameterPointer(id);
    // An id the system has no storage for is refused before anything is read or written.
    if (p == nullptr) {
        return false;
    }
    switch (kind) {
        case EKind::kFlag: {
            // Read as an int because a stream reading a bool directly accepts just 0 and 1. Here
            // any nonzero integer, such as 2, turns the flag on.
            int v = 0;
            if (!(in >> v))
                return false;
            *static_cast<bool*>(p) = v != 0;
            return true;
        }
        case EKind::kInt:
            return static_cast<bool>(in >> *static_cast<int32_t*>(p));
        case EKind::kFloat:
            return static_cast<bool>(in >> *static_cast<float*>(p));
        case EKind::kFloats:
            return readFloats(in, static_cast<float*>(p), count);
        case EKind::kColor: {
            for (int32_t i = 0; i < 4; ++i) {
                // Read as an int because a stream reading a uint8_t takes one character: "255"
                // would store the code of "2", which is 50. The range check comes before the cast,
                // so 256 is refused instead of wrapping to 0.
                int v = 0;
                if (!(in >> v) || v < 0 || v > 255)
                    return false;
                static_cast<uint8_t*>(p)[i] = static_cast<uint8_t>(v);
            }
            return true;
        }
        case EKind::kText: {
            std::string rest;
            // Takes the rest of the line, so a name may contain spaces. An empty value stores an
            // empty string and still counts as read.
            std::getline(in >> std::ws, rest);
            *static_cast<std::string*>(p) = rest;
            return true;
        }
        default:
            return false;
    }
}

}  // namespace

SScene::SScene() : system(CParticleSystemManager::getInstance().createSystem()) {
    // The system points at the scene's own arrays, so later "matrix" and "view" lines reach it
    // without another call. It is also why a scene cannot be copied.
    system->worldMatrix = world;
    system->viewMatrix = view;
}

// The body runs before the members are destroyed, so the matrices and force data still exist while
// the system is released and deleted. The manager has to let go of the system before its memory is
// freed.
SScene::~SScene() {
    CParticleSystemManager::getInstance().releaseSystem(system);
    delete system;
}

bool parseScene(const std::string& text, const std::string& name, SScene& scene,
                std::string& error) {
    std::istringstream lines(text);
    std::string line;
    int32_t number = 0;
    while (std::getline(lines, line)) {
        // Blank and comment lines are counted too, so the number in an error matches the line in
        // the file.
        ++number;
        // The comment is cut before "=" is looked for, so an "=" inside a comment has no effect.
        // It also means that a text value cannot contain "#".
        const size_t hash = line.find('#');
        if (hash != std::string::npos) {
            line.resize(hash);
        }
        const size_t eq = line.find('=');
        if (line.find_first_not_of(" \t\r") == std::string::npos) {
            continue;
        }
        std::istringstream key(eq == std::string::npos ? line : line.substr(0, eq));
        std::string word;
        key >> word;
        std::istringstream in(eq == std::string::npos ? std::string() : line.substr(eq + 1));
        // A line with content but no "=" starts out as failed and goes straight to the error
        // below.
        bool ok = eq != std::string::npos;
        if (ok) {
            if (word == "seed") {
                uint32_t v = 0;
                ok = static_cast<bool>(in >> v);
                scene.system->randomSeed = v;
            } else if (word == "srand") {
                ok = static_cast<bool>(in >> scene.srandSeed);
            } else if (word == "dt") {
                ok = static_cast<bool>(in >> scene.dt);
            } else if (word == "matrix") {
                ok = readFloats(in, scene.world, 16);
            } else if (word == "view") {
                ok = readFloats(in, scene.view, 16);
            } else if (word == "force") {
                ok = parseForce(in, scene);
            } else {
                char* endp = nullptr;
                // Anything that is not one of the words above must be a complete decimal id. The
                // range is checked while the id is still a long, so a huge number cannot wrap into
                // a valid id when narrowed.
                const long id = std::strtol(word.c_str(), &endp, 10);
                ok = endp != word.c_str() && *endp == '\0' && id >= 0 && id < kParameterCount &&
                     parseSetting(static_cast<int32_t>(id), in, *scene.system);
            }
        }
        if (!ok) {
            // Parsing ends at the first bad line. Settings and forces from earlier lines stay in
            // the scene, so after a failure it is only partly filled.
            error = name + ":" + std::to_string(number) + ": cannot read \"" + line + "\"";
            return false;
        }
    }
    return true;
}

bool loadScene(const std::string& path, SScene& scene, std::string& error) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        error = "Cannot open file " + path;
        return false;
    }
    std::stringstream text;
    // Inserting an empty file marks the stream as failed, but str() still returns an empty string,
    // so an empty description loads as a scene with its defaults.
    text << file.rdbuf();
    return parseScene(text.str(), path, scene, error);
}

void resetSystem(CParticleSystem& s) {
    s.reset();
}

void stepSystem(CParticleSystem& s, float dt) {
    s.update(dt);
}

std::string traceStep(const CParticleSystem& s, int32_t step) {
    std::string out;
    char line[512];
    std::snprintf(line, sizeof line, "step %d time %.6g particles %zu\n", step, s.time,
                  s.particles.size());
    out += line;
    for (size_t i = 0; i < s.particles.size(); ++i) {
        const SParticle& p = *s.particles[i];
        // Six significant digits keep the text readable, so smaller differences between runs do
        // not show. The leading number is the particle's place in the list at this step.
        std::snprintf(line, sizeof line,
                      "  %zu pos %.6g %.6g %.6g age %.6g size %.6g %.6g angle %.6g color %d %d %d "
                      "%d cell %d\n",
                      i, p.position[0], p.position[1], p.position[2], p.age, p.size[0], p.size[1],
                      p.angle, p.color[0], p.color[1], p.color[2], p.color[3], p.frame);
        out += line;
    }
    return out;
}

std::string runTrace(SScene& scene, int32_t steps) {
    // Seeding comes before the reset, so any rand() calls made in the reset or the steps start
    // from the same point in each run.
    std::srand(scene.srandSeed);
    resetSystem(*scene.system);
    std::string out;
    // Steps are numbered from 1 and traced after their update, so the state just after the reset
    // is not printed. With zero steps the result is an empty string.
    for (int32_t step = 1; step <= steps; ++step) {
        stepSystem(*scene.system, scene.dt);
        out += traceStep(*scene.system, step);
    }
    return out;
}

}  // namespace particle_trace
