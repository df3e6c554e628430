/*
 * Decides which detail levels a loaded model keeps and at what distances they switch. Loading
 * turns a rule file into a list of groups sorted by falling priority; a model's file name is then
 * matched against that list, and the first hit supplies a selector shared by the models of that
 * group. SetupModelLods joins the two halves: it gathers the model's "objlod_" nodes and either
 * attaches the selector or strips the model. Load the rules before the models, because a selector
 * that has been made is not rebuilt by a later load.
 */
#include "lod_group_set.h"

#include <algorithm>
#include <cstring>

#include "lod_mesh_builder.h"
#include "param_block.h"
#include "param_group_set.h"
#include "regex.h"
#include "vertix/io/file_system.h"
#include "vertix/logger.h"
#include "vertix/scene/scene_node.h"

namespace {

using vertix::Ref;
using vertix::scene::ISceneNode;

const char kUngrouped[] = "__UNGROUPED__";

// Reads `count` floats of "Range" or "Hysteresis" in the type the level
// count asks for: one int for two levels, a 2- or 3-vector for more. A slot
// of another type counts as missing.
bool ReadLodValues(const CParamBlock& block, const char* key, int32_t count,
                   std::vector<float>& out) {
    const FixedString128 name(key);
    const int32_t offset = block.FindOffset(name);
    if (offset < 0) {
        return false;
    }
    const uint32_t type = block.TypeAt(offset);
    if (count == 1) {
        int32_t value = 0;
        if (type != kParamInt || !block.GetInt(name, value)) {
            return false;
        }
        out.assign(1, static_cast<float>(value));
        return true;
    }
    const uint32_t wanted = count == 2 ? kParamVector2d : kParamVector3d;
    if (type != wanted) {
        return false;
    }
    out.resize(static_cast<size_t>(count));
    // The type check above keeps this copy within the payload: two floats for a 2-vector, three
    // for a 3-vector.
    std::memcpy(out.data(), block.PayloadAt(offset), sizeof(float) * out.size());
    return true;
}

// Walks the tree parent first and descends into matching nodes too, so a match nested in another
// match is also listed, after its ancestor. The part may stand anywhere in the name, and case
// counts. The node itself must not be null.
void CollectByName(ISceneNode* node, const char* part, std::vector<Ref<ISceneNode>>& out) {
    const char* name = node->getName();
    if (name != nullptr && std::strstr(name, part) != nullptr) {
        out.emplace_back(node);
    }
    for (ISceneNode* child : node->getChildren()) {
        CollectByName(child, part, out);
    }
}

bool StartsWith(const char* name, const char* prefix) {
    return std::strncmp(name, prefix, std::strlen(prefix)) == 0;
}

}  // namespace

// The smaller of the two sizes is passed as the count, so neither array is read past its end when
// their lengths differ.
CLodSelector::CLodSelector(const std::vector<float>& ranges, const std::vector<float>& hysteresis,
                           int32_t levelCount, int32_t vertical)
    : CDistanceLODSelector(ranges.data(), hysteresis.data(),
                           static_cast<uint32_t>(std::min(ranges.size(), hysteresis.size()))),
      mLevelCount(levelCount),
      mVertical(vertical) {}

CLodGroupSet::CLodGroupSet() = default;
CLodGroupSet::~CLodGroupSet() = default;

CLodGroupSet& CLodGroupSet::Get() {
    static CLodGroupSet set;
    return set;
}

bool CLodGroupSet::Load(vertix::io::CFileSystem* fileSystem, const std::string& fileName) {
    mLastError.clear();
    Ref<vertix::io::IReadFile> file;
    // A null file system and an empty name end in the same error as a file that does not open.
    if (fileSystem != nullptr && !fileName.empty()) {
        file = fileSystem->createAndOpenFile(fileName.c_str());
    }
    if (!file) {
        mLastError = "lod rules: cannot open \"" + fileName + "\"";
        vertix::logf(vertix::ELL_WARNING, "%s", mLastError.c_str());
        return false;
    }
    return LoadFromFile(file.get(), fileName);
}

bool CLodGroupSet::LoadFromFile(vertix::io::IReadFile* file, const std::string& fileName) {
    mLastError.clear();
    CParamGroupSet table;
    table.LoadFromXml(file);

    // Values a group lacks carry over from the group visited before it; all
    // of them start from a defined value.
    int32_t priority = 0;
    int32_t levelCount = 0;
    float measure = 0.0f;
    int32_t vertical = 0;
    std::string pattern;
    // The map orders its names byte-wise.
    for (const auto& [name, block] : table.Groups()) {
        // Skipped before any of its values are read, so it does not alter what the next group
        // inherits.
        if (name == kUngrouped) {
            continue;
        }
        block.GetInt(FixedString128("Priority"), priority);
        // The pattern may be stored as a string or as a regex value. If the block has neither, the
        // pattern of the group before it stays in force, like the other carried values.
        if (!block.GetString(FixedString128("Regex"), pattern)) {
            if (const CRegexValue* regex = block.PeekRegex(FixedString128("Regex"))) {
                pattern = regex->Pattern();
            }
        }
        block.GetInt(FixedString128("FloorLOD"), levelCount);
        block.GetFloat(FixedString128("Measure"), measure);
        block.GetInt(FixedString128("VerticalLOD"), vertical);

        SLodGroupRule group;
        group.name = name;
        group.priority = priority;
        group.vertical = vertical;
        group.levelCount = levelCount;
        // A pattern that does not compile keeps a matcher that never matches,
        // rather than becoming a group that takes every model.
        if (!pattern.empty()) {
            group.matcher = std::make_shared<CRegexValue>(pattern);
        }
        // Since the level count starts at 0, a first group without FloorLOD stops the load here.
        // Past this test `count` is 1 to 3, the sizes ReadLodValues can deliver.
        if (levelCount < 2 || levelCount > 4) {
            mLastError = "lod rules: " + fileName + " group " + name + " has FloorLOD " +
                         std::to_string(levelCount) + " (2, 3 or 4 expected); the load stops";
            vertix::logf(vertix::ELL_ERROR, "%s", mLastError.c_str());
            return false;
        }
        const int32_t count = levelCount - 1;
        std::vector<float> range;
        if (!ReadLodValues(block, "Range", count, range)) {
            range.assign(static_cast<size_t>(count), 0.0f);
        }
        std::vector<float> hysteresis;
        if (!ReadLodValues(block, "Hysteresis", count, hysteresis)) {
            // Copied before scaling, so both lists are multiplied by the measure exactly once
            // below.
            hysteresis = range;
        }
        for (int32_t i = 0; i < count; ++i) {
            // A range of (10, 20) with a measure of 100 gives switch distances of 1000 and 2000.
            // If no group so far has set a measure it is still 0, and so are the distances.
            group.ranges.push_back(range[static_cast<size_t>(i)] * measure);
            group.hysteresis.push_back(hysteresis[static_cast<size_t>(i)] * measure);
        }
        mGroups.push_back(std::move(group));
    }
    // Sorts the whole list, including groups from earlier loads. Being stable, it leaves equal
    // priorities in their previous order: earlier loads first, then by name within a file.
    std::stable_sort(
        mGroups.begin(), mGroups.end(),
        [](const SLodGroupRule& a, const SLodGroupRule& b) { return a.priority > b.priority; });
    return true;
}

const SLodGroupRule* CLodGroupSet::FindGroup(const char* name) const {
    for (const SLodGroupRule& group : mGroups) {
        // A group without a matcher takes even a null name, so no group behind it in the list is
        // ever reached. Otherwise a result of 0 or more counts as a hit.
        if (!group.matcher || (name != nullptr && group.matcher->Match(name) >= 0)) {
            return &group;
        }
    }
    return nullptr;
}

bool CLodGroupSet::GetLodSelector(const char* name, Ref<CLodSelector>& selector,
                                  const SLodGroupRule*& group) {
    // The returned group points into mGroups, so it must not be kept across another load, which
    // may move the elements.
    group = FindGroup(name);
    if (group == nullptr) {
        return false;
    }
    // Keyed by group name: groups of the same name from two loads share the selector made for
    // whichever was asked for first.
    Ref<CLodSelector>& shared = mSelectors[group->name];
    if (!shared) {
        shared = Ref<CLodSelector>(
            new CLodSelector(group->ranges, group->hysteresis, group->levelCount, group->vertical));
    }
    selector = shared;
    return true;
}

void CLodGroupSet::SetupModelLods(ISceneNode* node, const std::string& fileName) {
    if (node == nullptr) {
        return;
    }
    node->recomputeAbsoluteTransform(true, true);
    std::vector<Ref<ISceneNode>> lodNodes;
    CollectByName(node, "objlod_", lodNodes);
    Ref<CLodSelector> selector;
    const SLodGroupRule* group = nullptr;
    // The rules are matched against the file name, not the node's name. A model without "objlod_"
    // nodes is settled by the first test, so no selector is made for it.
    if (lodNodes.empty() || !GetLodSelector(fileName.c_str(), selector, group)) {
        StripHigherLods(node);
        return;
    }
    AttachSelector(lodNodes, selector.get());
}

Ref<ISceneNode> CLodGroupSet::LoadModel(const ModelFactory& factory, const std::string& fileName) {
    // An empty factory counts as one that yields nothing.
    Ref<ISceneNode> node = factory ? factory(fileName) : nullptr;
    if (node) {
        SetupModelLods(node.get(), fileName);
    }
    return node;
}

void CLodGroupSet::AttachSelector(const std::vector<Ref<ISceneNode>>& nodes,
                                  CLodSelector* selector) {
    BuildLODMeshSceneNodes(nodes, selector, "lod_", 4);
}

void StripHigherLods(ISceneNode* node) {
    if (node == nullptr) {
        return;
    }
    std::vector<Ref<ISceneNode>> found;
    CollectByName(node, "lod", found);
    // The collected references keep a removed subtree alive while its own
    // collected descendants are visited.
    for (const Ref<ISceneNode>& lod : found) {
        // Not null here, since CollectByName skips nodes without a name.
        const char* name = lod->getName();
        // An "objlod_" node holds the levels rather than being one: removing
        // it would take the most detailed level away with the others.
        if (StartsWith(name, "lod00") || StartsWith(name, "lod_00") ||
            std::strstr(name, "objlod_") != nullptr) {
            continue;
        }
        // "lod_01" goes, and so does "tree_lod00", because the "lod00" test looks only at the
        // start of the name. A kept node still leaves the model if one of its ancestors is
        // removed.
        lod->removeNow();
    }
}
