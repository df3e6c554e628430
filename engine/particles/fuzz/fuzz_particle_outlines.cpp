// Reads arbitrary bytes as a trimming outline file, then draws particles whose
// frames and trimming levels come from the input: whatever the file claims,
// a fill reads only inside its records and writes only inside the streams.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "vertix/particles/particle_billboard_renderer.h"
#include "vertix/particles/particle_system.h"
#include "vertix/particles/particle_system_manager.h"

using namespace vertix::particles;

// Turns one input into both an outline file and the particle state drawn with it, so the same
// bytes steer parsing and filling. Four particles share one system, which is filled once without
// and once with a centre vertex.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    SParticleOutlineFile file;
    // The subtractions from size below rely on this return, as they would wrap on an input shorter
    // than four bytes.
    if (!parseParticleOutlines(data, size, file) || file.records.empty()) {
        return 0;
    }
    CParticleSystemManager& manager = CParticleSystemManager::getInstance();
    CParticleSystem* system = manager.createSystem();
    static const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    system->worldMatrix = identity;
    system->viewMatrix = identity;
    system->vertexFormat = 0x18003;
    manager.reserveParticles(*system, 4);
    system->resizeParticles(4);
    for (size_t i = 0; i < system->particles.size(); ++i) {
        uint16_t frame = 0;
        // The offset is at most size - 2, so both bytes lie inside the input.
        std::memcpy(&frame, data + (i * 2) % (size - 1), 2);
        system->particles[i]->frame = frame;
        system->particles[i]->size[0] = system->particles[i]->size[1] = 1.0f;
    }
    float level = 0.0f;
    // Raw bits may give NaN, infinity or a level outside 0..1.
    std::memcpy(&level, data + size - 4, 4);
    for (bool centre : {false, true}) {
        CParticleBillboardRenderer renderer(centre, file);
        renderer.setTrimmingLevel(level);
        // Eight corners plus a centre make 9 vertices; four particles need 36, hence 108 position
        // floats.
        const size_t vertices = 9 * system->particles.size();
        std::vector<float> positions(vertices * 3), normals(vertices * 3), uv(vertices * 2);
        std::vector<uint32_t> colors(vertices);
        SParticleVertexTarget target;
        target.position = {reinterpret_cast<uint8_t*>(positions.data()), 12};
        target.normal = {reinterpret_cast<uint8_t*>(normals.data()), 12};
        target.texcoords[0] = {reinterpret_cast<uint8_t*>(uv.data()), 8};
        target.color = {reinterpret_cast<uint8_t*>(colors.data()), 4};
        target.capacity = vertices;
        renderer.fill(*system, target, 0);
    }
    // The manager outlives this call, so every run hands its system back before deleting it.
    manager.releaseSystem(system);
    delete system;
    return 0;
}
