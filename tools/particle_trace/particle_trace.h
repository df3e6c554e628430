// Readable particle-system descriptions (`*.psys.txt`) and a stepper that
// runs a system's components in the order of a full system step, for the
// trace tool, the golden-trace test and the benchmark.
//
// A description is a list of lines; `#` starts a comment. Each line is
//     <id> = <values>        a setting by parameter id, in its own type:
//                            flags and counts one integer, floats one or
//                            more numbers, a colour four bytes, a name text
//     seed = <n>             the system's random seed
//     srand = <n>            the seed of the process-wide rand() (wind turbulence)
//     dt = <seconds>         the frame time of every step
//     matrix = <16 floats>   the node's world matrix (default: identity)
//     view = <16 floats>     the camera's view matrix (default: identity)
//     force = gravity <strength> <decay> <shape> @ <16 floats>
//     force = wind <strength> <decay> <turbulence> <frequency> <shape> @ <16 floats>
//     force = vortex <drop> <damping> <speed> <range> <mode> <pull> <radial range> <reverse> @ <16
//     floats> force = deflector <bounce> <variation> <chaos> <friction> <inherit> <width> <length>
//     @ <16 floats>
// The matrices after `@` are the force nodes' transformations.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "vertix/particles/particle_force.h"
#include "vertix/particles/particle_system.h"

namespace particle_trace {

// A system made from a description, with the matrices and force data it
// points at; releases the system through the manager when destroyed.
struct SScene {
    SScene();
    ~SScene();
    SScene(const SScene&) = delete;
    SScene& operator=(const SScene&) = delete;

    vertix::particles::CParticleSystem* system = nullptr;
    float world[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    float view[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    float dt = 1.0f / 30.0f;
    uint32_t srandSeed = 1;
    // Stable storage for what the forces point at.
    std::vector<std::unique_ptr<float[]>> matrices;
    std::vector<std::unique_ptr<uint8_t[]>> forceData;
};

// Reads a description; false with `error` naming the file and line.
bool loadScene(const std::string& path, SScene& scene, std::string& error);
bool parseScene(const std::string& text, const std::string& name, SScene& scene,
                std::string& error);

// The system's own reset and step.
void resetSystem(vertix::particles::CParticleSystem& system);
// One step of dt seconds.
void stepSystem(vertix::particles::CParticleSystem& system, float dt);

// Positions, ages, sizes, angles and colours of every live particle, to 6 digits.
std::string traceStep(const vertix::particles::CParticleSystem& system, int32_t step);
// Resets, seeds rand(), and steps `steps` times, tracing each step.
std::string runTrace(SScene& scene, int32_t steps);

}  // namespace particle_trace
