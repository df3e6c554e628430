// Reads arbitrary bytes as a scene file and makes a force node of every
// record of its force table through the installed creator: each kind reads
// its parameter block where the record's rel points. Whatever the table's
// count, kinds and rels claim, nothing is read outside the image.
#include <cstddef>
#include <cstdint>

#include "../../collada/fuzz/scene_file_fuzzing.h"
#include "vertix/collada/binary_resource_file.h"
#include "vertix/collada/collada_database.h"
#include "vertix/collada/collada_factory.h"
#include "vertix/particles/particle_force_nodes.h"

using namespace vertix;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    collada::fuzzing::useHeapImages();
    particles::installForceNodes();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Ref<io::IReadFile> file = collada::fuzzing::openInput(data, size);
    Ref<collada::CBinaryResourceFile> resource(
        new collada::CBinaryResourceFile("fx/fuzz.bdae", file.get()));
    if (!resource->isLoaded()) {
        return 0;
    }
    collada::CColladaDatabase db(resource.get());
    const collada::STable table = db.getTable(collada::kRootForces, collada::kForceRecordSize);
    const collada::CColladaFactory::ForceNodeCreator create =
        collada::CColladaFactory::getForceNodeCreator();
    for (int32_t i = 0; i < table.count && create != nullptr; ++i) {
        Ref<scene::ISceneNode> node = create(db, table.at(i));
        if (node) {
            (void)node->getName();
        }
    }
    return 0;
}
