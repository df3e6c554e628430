// The level-of-detail rules every game model is loaded through: a rule file
// of named groups, each with a file-name pattern, a priority, a level count
// and switch distances. A loaded model takes the selector of the first group
// (highest priority first) whose pattern finds its file name; a model that no
// group takes, or that has no LOD nodes, keeps only its most detailed level.
// One table for the whole program (Get), owned by a function-local static.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "vertix/ref_counted.h"
#include "vertix/scene/lod_selector.h"

namespace vertix::io {
class CFileSystem;
class IReadFile;
}  // namespace vertix::io
namespace vertix::scene {
class ISceneNode;
}
class CRegexValue;

// A distance selector that also carries the group's level count and its
// vertical switch, which the LOD mesh nodes read.
class CLodSelector : public vertix::scene::CDistanceLODSelector {
public:
    CLodSelector(const std::vector<float>& ranges, const std::vector<float>& hysteresis,
                 int32_t levelCount, int32_t vertical);
    int32_t LevelCount() const { return mLevelCount; }
    int32_t Vertical() const { return mVertical; }

private:
    int32_t mLevelCount;
    int32_t mVertical;
};

// One group of the rule file; copies share the compiled pattern.
struct SLodGroupRule {
    std::string name;
    int32_t priority = 0;
    std::shared_ptr<CRegexValue> matcher;  // null: every name matches
    int32_t levelCount = 0;
    std::vector<float> ranges;      // levelCount - 1 values, already scaled
    std::vector<float> hysteresis;  // levelCount - 1 values, already scaled
    int32_t vertical = 0;
};

class CLodGroupSet {
public:
    using ModelFactory = std::function<vertix::Ref<vertix::scene::ISceneNode>(const std::string&)>;

    CLodGroupSet();
    virtual ~CLodGroupSet();
    CLodGroupSet(const CLodGroupSet&) = delete;
    CLodGroupSet& operator=(const CLodGroupSet&) = delete;

    static CLodGroupSet& Get();

    // Reads the rule file and appends its groups. False when the file is
    // missing, or at the first group with a level count other than 2, 3 or 4
    // (the groups read before it stay, unsorted); LastError then names the
    // file and the group.
    bool Load(vertix::io::CFileSystem* fileSystem, const std::string& fileName);
    // The same from an open file; `fileName` names it in errors.
    bool LoadFromFile(vertix::io::IReadFile* file, const std::string& fileName);
    const std::string& LastError() const { return mLastError; }

    const std::vector<SLodGroupRule>& Groups() const { return mGroups; }
    // The first group in list order without a pattern or whose pattern finds
    // the name; null when none.
    const SLodGroupRule* FindGroup(const char* name) const;
    // The group's shared selector (made on first request) and the group.
    bool GetLodSelector(const char* name, vertix::Ref<CLodSelector>& selector,
                        const SLodGroupRule*& group);
    // Hands the model's "objlod_" nodes their group's selector, or strips the
    // model to its most detailed level when it has none or no group takes it.
    void SetupModelLods(vertix::scene::ISceneNode* node, const std::string& fileName);
    // Builds the model through the factory and prepares its levels; null
    // when the factory yields nothing.
    vertix::Ref<vertix::scene::ISceneNode> LoadModel(const ModelFactory& factory,
                                                     const std::string& fileName);
    size_t SelectorCount() const { return mSelectors.size(); }

protected:
    // Replaces the model's LOD nodes by LOD mesh nodes over their "lod_NN"
    // children's meshes (BuildLODMeshSceneNodes, at most four levels).
    virtual void AttachSelector(const std::vector<vertix::Ref<vertix::scene::ISceneNode>>& nodes,
                                CLodSelector* selector);

private:
    std::vector<SLodGroupRule> mGroups;
    std::map<std::string, vertix::Ref<CLodSelector>> mSelectors;
    std::string mLastError;
};

// Removes every node of the subtree whose name contains "lod" unless the
// name begins with "lod00" or "lod_00" or it is an "objlod_" level holder.
void StripHigherLods(vertix::scene::ISceneNode* node);

