// Reads arbitrary bytes as a scene file and every record of its emitter
// table into a particle system: the settings, the shape and renderer data
// by kind, the vertex format, the trimming file's name and force-name lists
// read from anywhere in each record; then each system is stepped for a
// second of frames, as the emitter node steps it, so that the counts and
// floats of a record reach emission, noise and the renderer's buffers.
// Whatever the table's count and the rels claim, nothing is read outside
// the image, and no record makes a system hold more than its bound after
// any frame.
//
// Once a system has stepped some thousands of particles in frames of a
// thirtieth, it takes the rest of its second in one long frame, as after a
// stall, which still emits, ages and kills for all that time. The hostile
// counts reach their bound (the system limit, or the manager's budget for
// a system without one) in the first frames, and the inputs that hold
// that many, which the fuzzer favours for the counters they fill, took
// thirty frames of it, ten times as long as the rest.
#include <cstddef>
#include <cstdint>

#include "../../collada/fuzz/scene_file_fuzzing.h"
#include "vertix/collada/binary_resource_file.h"
#include "vertix/collada/collada_database.h"
#include "vertix/particles/particle_emitter_record.h"
#include "vertix/particles/particle_system.h"
#include "vertix/particles/particle_system_manager.h"

using namespace vertix;
using namespace vertix::particles;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    collada::fuzzing::useHeapImages();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Ref<collada::fuzzing::CNoFiles> files(new collada::fuzzing::CNoFiles());
    Ref<io::IReadFile> file = collada::fuzzing::openInput(data, size);
    Ref<collada::CBinaryResourceFile> resource(
        new collada::CBinaryResourceFile("fx/fuzz.bdae", file.get()));
    if (!resource->isLoaded()) {
        return 0;
    }
    collada::CColladaDatabase db(resource.get());
    const collada::STable table = db.getTable(collada::kRootParticleEmitters, kEmitterRecordSize);
    CParticleSystemManager& manager = CParticleSystemManager::getInstance();
    for (int32_t i = 0; i < table.count; ++i) {
        const uint8_t* record = table.at(i);
        CParticleSystem* system = manager.createSystem();
        applyEmitterRecord(*system, db, record);
        static float world[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        system->worldMatrix = world;
        system->viewMatrix = world;
        system->reset();
        constexpr int kFrames = 30;
        constexpr size_t kShortFrameParticles = 8192;
        size_t stepped = 0;
        for (int frame = 0; frame < kFrames;) {
            const int frames = stepped < kShortFrameParticles ? 1 : kFrames - frame;
            system->update(static_cast<float>(frames) / kFrames);
            frame += frames;
            stepped += system->particles.size();
            if (system->particles.size() > static_cast<size_t>(kMaxSystemParticles)) {
                __builtin_trap();
            }
        }
        (void)emitterVertexFormat(db, record);
        const char* trimming = db.getText(record + kEmitterRecordTrimmingFile);
        if (trimming != nullptr) {
            (void)resolveTrimmingFile(trimming, "fx/fuzz.bdae", files.get());
        }
        // A force-name list is a count and a rel: every aligned pair of the
        // record serves as one.
        for (uint32_t at = 0; at + 12 <= kEmitterRecordSize; at += 8) {
            (void)readForceNameList(db, record + at);
        }
        manager.releaseSystem(system);
        delete system;
    }
    return 0;
}
