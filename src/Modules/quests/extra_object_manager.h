// The objects that exist only to run behaviour graphs (a quest's script, a
// scripted chase): they have no model, are not the object manager's, get
// ids of their own (-100, -101, ...), run only while their screen is the
// top state, and are deleted once their lifetime has run out. Made among the
// game's managers and published while it lives; it owns its objects.
// Main thread only.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class CGameObject;

class CExtraObjectManager {
public:
    static constexpr int32_t kFirstId = -100;
    // Mode bits: the screens (state types) an object runs under.
    static constexpr int32_t kModeIngameHud = 1;
    static constexpr int32_t kModePauseMenu = 2;
    static constexpr int32_t kModeSkillTree = 4;

    CExtraObjectManager();
    virtual ~CExtraObjectManager();
    CExtraObjectManager(const CExtraObjectManager&) = delete;
    CExtraObjectManager& operator=(const CExtraObjectManager&) = delete;
    static CExtraObjectManager* GetInstance() { return sInstance; }

    // A plain object (type -1) running the chain of graphs; answers its id.
    int32_t CreateGraphObject(const std::vector<std::string>& graphs, int32_t modeBits);
    void AddWithGraph(std::unique_ptr<CGameObject> object, const std::string& graph,
                      int32_t modeBits);
    void CreateWithGraph(const std::string& graph, int32_t modeBits);
    // The three mode operations do nothing for an id that is not here.
    void SetMode(int32_t id, int32_t modeBits);
    void AddModeBits(int32_t id, int32_t bits);
    void ClearModeBits(int32_t id, int32_t bits);
    int32_t ModeBits(int32_t id) const;
    CGameObject* FindObject(int32_t id) const;
    // The next update deletes the object, whatever the screen.
    void ReleaseObject(int32_t id);
    // `stateType` is the type of the state stack's current state.
    void Update(int32_t dt, int32_t stateType);
    void Clear();
    size_t Count() const { return mObjects.size(); }

private:
    struct Entry {
        std::unique_ptr<CGameObject> object;
        int32_t modeBits = 0;
    };
    int32_t add(std::unique_ptr<CGameObject> object, int32_t modeBits);

    static inline CExtraObjectManager* sInstance = nullptr;
    std::map<int32_t, Entry> mObjects;
    int32_t mNextId = kFirstId;
    // Ids to delete after an update's walk; it grows as needed.
    std::vector<int32_t> mRelease;
};
