// LOD rule files from arbitrary bytes: the file is read as the game reads the
// device profile's rule file, then a few model names are matched and a small
// model with LOD holders and levels is prepared (selectors made, levels
// stripped), so that hostile patterns, level counts and value types reach
// every step that uses them.
#include <cstddef>
#include <cstdint>
#include <string>

#include "lod_group_set.h"
#include "vertix/io/memory_read_file.h"
#include "vertix/scene/empty_scene_node.h"

namespace {

vertix::Ref<vertix::scene::ISceneNode> Named(const char* name, vertix::scene::ISceneNode* parent) {
    vertix::Ref<vertix::scene::ISceneNode> node(new vertix::scene::CEmptySceneNode(-1));
    node->setName(name);
    if (parent != nullptr) {
        parent->addChildNow(node.get());
    }
    return node;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vertix::Ref<vertix::io::IReadFile> file(
        new vertix::io::CMemoryReadFile(data, static_cast<int64_t>(size), "rules.xml", false));
    CLodGroupSet set;
    set.LoadFromFile(file.get(), "rules.xml");
    for (const char* name : {"crate.bdae", "Silk.bdae", "", "lod_00", "aaaaaaaaaaaaaaaaaaaaaaaa"}) {
        vertix::Ref<CLodSelector> selector;
        const SLodGroupRule* group = nullptr;
        if (set.GetLodSelector(name, selector, group) && selector) {
            (void)selector->getLODCount();
        }
        vertix::Ref<vertix::scene::ISceneNode> root = Named("root", nullptr);
        vertix::Ref<vertix::scene::ISceneNode> holder = Named("objlod_a", root.get());
        Named("lod_00", holder.get());
        Named("lod_01", Named("lod1", holder.get()).get());
        set.SetupModelLods(root.get(), name);
    }
    return 0;
}
