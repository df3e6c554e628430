#include "vertix/collada/collada_lod_tree.h"

#include <cstring>
#include <string>
#include <unordered_map>

#include "vertix/collada/binary_resource_file.h"
#include "vertix/collada/collada_factory.h"
#include "vertix/collada/collada_lod_mesh_scene_node.h"
#include "vertix/collada/root_scene_node.h"
#include "vertix/collada/scene_construction.h"
#include "vertix/logger.h"
#include "vertix/scene/empty_scene_node.h"

namespace vertix::collada {

namespace {

// Tree records being filled on this thread, outermost first: a child entry
// that leads back to one of them would recurse without end, and a very deep
// tree could exhaust a loading worker's small stack.
thread_local std::vector<const uint8_t*> t_lodTreesInProgress;
constexpr size_t kLODTreeMaxDepth = 64;
// The part of a controller entry read here (kind, then its id text).
constexpr uint32_t kLODTreeControllerEntrySize = 16;

// The database of the file whose image holds `entry`: this one or one of the
// files it depends on (the selector of a tree lies in another file).
CColladaDatabase lodTreeDatabaseHolding(const CColladaDatabase& db, const uint8_t* entry) {
    CBinaryResourceFile* file = db.getFile();
    if (file == nullptr) {
        return CColladaDatabase();
    }
    const auto contains = [entry](CBinaryResourceFile* f) {
        const SBinaryImage& image = f->getImage();
        return image.image != nullptr && entry >= image.image &&
               entry < image.image + image.imageSize();
    };
    if (contains(file)) {
        return CColladaDatabase::view(file, db.getFactory());
    }
    for (const Ref<CBinaryResourceFile>& dependency : file->getDependencies()) {
        if (dependency && contains(dependency.get())) {
            return CColladaDatabase::view(dependency.get(), db.getFactory());
        }
    }
    return CColladaDatabase();
}

// The selector's controller entry looked up by the record's file name and
// URL among the files this one depends on. Preparation links the entry with
// a 32-bit offset, which cannot reach an image loaded more than 2 GiB away;
// the file is loaded all the same, so the entry is found by name instead.
const uint8_t* lodTreeSelectorByName(const CColladaDatabase& db, const uint8_t* record) {
    CBinaryResourceFile* file = db.getFile();
    const char* fileName = db.getText(record + kLODTreeFile);
    const char* url = db.getText(record + kLODTreeUrl);
    if (file == nullptr || fileName == nullptr || fileName[0] == '\0' || url == nullptr ||
        url[0] == '\0') {
        return nullptr;
    }
    const std::string wanted(fileName);
    for (const Ref<CBinaryResourceFile>& dependency : file->getDependencies()) {
        const std::string& name = dependency ? dependency->getName() : std::string();
        const bool same = name == wanted ||
                          (name.size() > wanted.size() &&
                           name.compare(name.size() - wanted.size(), wanted.size(), wanted) == 0 &&
                           (name[name.size() - wanted.size() - 1] == '/' ||
                            name[name.size() - wanted.size() - 1] == '\\'));
        if (same) {
            return CColladaDatabase::view(dependency.get()).findController(url + 1);
        }
    }
    return nullptr;
}

}  // namespace

void constructLODTree(CColladaDatabase& db, const uint8_t* record, scene::SLODTreeNode* treeNode,
                      scene::SLODTreeNode* parent, video::IVideoDriver* driver,
                      CRootSceneNode* root) {
    if (record == nullptr || treeNode == nullptr) {
        return;
    }
    treeNode->parent = parent;
    for (const uint8_t* building : t_lodTreesInProgress) {
        if (building == record) {
            logf(3, "database %s: level-of-detail tree contains itself; not built again",
                 db.getName());
            return;
        }
    }
    if (t_lodTreesInProgress.size() >= kLODTreeMaxDepth) {
        logf(3, "database %s: level-of-detail tree deeper than %zu levels; the rest is not built",
             db.getName(), kLODTreeMaxDepth);
        return;
    }
    t_lodTreesInProgress.push_back(record);
    struct SPop {
        ~SPop() { t_lodTreesInProgress.pop_back(); }
    } pop;

    treeNode->merged = constructNode(db, driver, record + kLODTreeNode, root);
    const STable levels =
        db.getTableAt(record + kLODTreeLevelCount, record + kLODTreeLevels, kNodeRecordSize);
    for (int32_t i = 0; i < levels.count; ++i) {
        treeNode->details.push_back(constructNode(db, driver, levels.at(i), root));
    }
    const STable children =
        db.getTableAt(record + kLODTreeChildCount, record + kLODTreeChildren, kInstanceEntrySize);
    for (int32_t i = 0; i < children.count; ++i) {
        scene::SLODTreeNode* child = treeNode->addSubtree();
        const uint8_t* childRecord = db.resolve(children.at(i) + 4, kLODTreeRecordSize);
        constructLODTree(db, childRecord, child, treeNode, driver, root);
    }
}

void collectLODLevelNodes(int32_t depth, int32_t target, scene::SLODTreeNode* treeNode,
                          std::vector<Ref<scene::ISceneNode>>& list) {
    if (treeNode == nullptr) {
        return;
    }
    if (depth == target) {
        list.push_back(treeNode->merged);
        return;
    }
    for (const Ref<scene::ISceneNode>& level : treeNode->details) {
        list.push_back(level);
    }
    for (scene::SLODTreeNode* child : treeNode->subtrees) {
        collectLODLevelNodes(depth - 1, target, child, list);
    }
}

Ref<scene::ISceneNode> constructLODTreeInstance(CColladaDatabase& db, video::IVideoDriver* driver,
                                                const uint8_t* instance, const uint8_t* nodeRecord,
                                                CRootSceneNode* root) {
    if (instance == nullptr || root == nullptr) {
        return nullptr;
    }
    CColladaFactory* factory = db.getFactory();
    const uint64_t word = (factory != nullptr ? *factory : CColladaFactory::getDefault())
                              .getLevelOfDetailMask(db, nodeRecord, instance);
    const uint8_t* entry = db.resolveLink(instance + kLODTreeSelector, kLODTreeControllerEntrySize);
    if (entry == nullptr) {
        entry = lodTreeSelectorByName(db, instance);
    }
    if (entry == nullptr) {
        return nullptr;
    }
    CColladaDatabase holder = lodTreeDatabaseHolding(db, entry);
    const char* id = holder.getText(entry + kControllerName);
    if (id == nullptr) {
        return nullptr;
    }
    constructController(holder, driver, entry, root);
    auto* full = dynamic_cast<scene::ILODSelector*>(root->findSharedController(id));
    const uint32_t mask = static_cast<uint32_t>(word);
    const bool flag = ((word >> 32) & 1u) != 0;
    Ref<scene::ILODSelector> levels = getLevelSelector(mask, flag, id, root);
    if (full == nullptr || !levels) {
        return nullptr;
    }

    Ref<scene::CLODSceneNode> lod(new scene::CLODSceneNode(full, -1));
    constructLODTree(db, instance, lod->getLevelTree(), nullptr, driver, root);
    lod->adoptLevelTree();

    const uint32_t count = full->getLODCount();
    const uint32_t all = (1u << (count % 32)) - 1u;
    if ((mask & all) >= all) {
        return lod;
    }
    if ((mask & all) == 0) {
        // No level is kept: nothing would be shown.
        return nullptr;
    }
    return reduceLODTree(*lod, levels.get(), count, mask);
}

Ref<scene::ISceneNode> reduceLODTree(scene::CLODSceneNode& full, scene::ILODSelector* levels,
                                     uint32_t count, uint32_t mask) {
    // The kept levels, coarsest first, and what shows each in the full tree.
    std::vector<int32_t> kept;
    for (int32_t n = static_cast<int32_t>(count) - 1; n >= 0; --n) {
        if (n < 32 && (mask & (1u << n)) != 0) {
            kept.push_back(n);
        }
    }
    std::vector<std::vector<Ref<scene::ISceneNode>>> lists(kept.size());
    for (size_t j = 0; j < kept.size(); ++j) {
        collectLODLevelNodes(static_cast<int32_t>(count) - 1, kept[j], full.getLevelTree(),
                             lists[j]);
    }
    // A level node of the full tree shows at every level below its own, so
    // it may be gathered for several kept levels: from the first one on.
    struct SUse {
        size_t first = 0;
        size_t count = 0;
    };
    std::unordered_map<scene::ISceneNode*, SUse> uses;
    for (size_t j = 0; j < lists.size(); ++j) {
        for (const Ref<scene::ISceneNode>& node : lists[j]) {
            if (node) {
                auto [it, inserted] = uses.try_emplace(node.get(), SUse{j, 0});
                ++it->second.count;
            }
        }
    }

    // One tree node per kept level, a chain from the coarsest, each grouping
    // what shows that level alone.
    Ref<scene::CLODSceneNode> reduced(new scene::CLODSceneNode(levels, -1));
    std::vector<scene::SLODTreeNode*> chain;
    scene::SLODTreeNode* current = reduced->getLevelTree();
    current->parent = nullptr;
    for (size_t j = 0; j < kept.size(); ++j) {
        if (j != 0) {
            current = current->addSubtree();
        }
        current->merged = Ref<scene::ISceneNode>(new scene::CEmptySceneNode(-1));
        chain.push_back(current);
    }
    // A node has one parent: one shown from kept level j on becomes a level
    // node of the chain node above level j, which shows it exactly then; one
    // every kept level shows stays beside the tree, always shown.
    std::vector<Ref<scene::ISceneNode>> always;
    for (size_t j = 0; j < lists.size(); ++j) {
        for (const Ref<scene::ISceneNode>& node : lists[j]) {
            auto it = node ? uses.find(node.get()) : uses.end();
            if (it == uses.end() || it->second.first != j) {
                continue;
            }
            const SUse use = it->second;
            uses.erase(it);
            if (use.count == 1) {
                chain[j]->merged->addChild(node.get());
            } else if (j != 0) {
                chain[j - 1]->details.push_back(node);
            } else {
                always.push_back(node);
            }
        }
    }
    reduced->adoptLevelTree();
    if (always.empty()) {
        return reduced;
    }
    Ref<scene::ISceneNode> holder(new scene::CEmptySceneNode(-1));
    holder->addChild(reduced.get());
    for (const Ref<scene::ISceneNode>& node : always) {
        holder->addChild(node.get());
    }
    return holder;
}

}  // namespace vertix::collada
