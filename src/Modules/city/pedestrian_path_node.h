// The pedestrians' path network: the nodes walkers go from and to and the
// spots standers stand on, the level-wide map that holds them by id, and the
// placed level object that reads a node from the level data and hands it to
// the map when it is destroyed (as the loader does with every node object
// at once). One map per level, made by the world with the level and deleted
// after the level's objects; main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "game_object.h"

// A node's attribute record as the level data stores it: five link ids and
// three further ids (-1 for none), the kind, a value the node does not use
// and the stand-group index.
struct PedestrianNodeRecord {
    std::array<int32_t, 5> links{-1, -1, -1, -1, -1};
    std::array<int32_t, 3> extraIds{-1, -1, -1};
    int32_t kind = 0;
    float unused = 0.0f;
    int32_t groupIndex = 0;
};

class CPedestrianPathNode {
public:
    static constexpr int32_t kWalk = 0;
    static constexpr int32_t kStand = 1;

    virtual ~CPedestrianPathNode() = default;

    void SetOccupied(bool on) { occupied = on; }
    bool IsOccupied() const { return occupied; }
    int32_t GetKind() const { return kind; }
    std::vector<int32_t>& GetLinks() { return links; }
    const std::vector<int32_t>& GetLinks() const { return links; }
    void AddLink(int32_t linkId) { links.push_back(linkId); }
    // Appends the record's ids that are not -1 and takes its kind and group;
    // nothing without a record.
    void ReadRecord(const PedestrianNodeRecord* record);

    bool occupied = false;
    int32_t kind = 0;
    int32_t groupIndex = 0;
    std::vector<int32_t> links;
    // Kept with the node; the pedestrians do not use them.
    std::vector<int32_t> extraIds;
    int32_t id = 0;
    Vec3 position;
    Vec3 direction;
};

class CPedestrianNodeMap {
public:
    // Publishes the map (the global pointer is null while none exists).
    CPedestrianNodeMap();
    // Deletes every node still held and clears the global pointer.
    ~CPedestrianNodeMap();
    CPedestrianNodeMap(const CPedestrianNodeMap&) = delete;
    CPedestrianNodeMap& operator=(const CPedestrianNodeMap&) = delete;

    static CPedestrianNodeMap* Instance();

    // Takes ownership; a node of the same id already held is replaced (and
    // deleted with the map).
    void Insert(CPedestrianPathNode* node);
    CPedestrianPathNode* Find(int32_t nodeId) const;
    // Erases the node's entry when it is this node, then deletes the node.
    void Remove(CPedestrianPathNode* node);
    // The next private id: -1001, -1002, ... (ids the level never uses).
    int32_t TakePrivateId() { return --mNextPrivateId; }

    const std::map<int32_t, CPedestrianPathNode*>& Nodes() const { return mNodes; }

private:
    std::map<int32_t, CPedestrianPathNode*> mNodes;
    std::vector<std::unique_ptr<CPedestrianPathNode>> mReplaced;
    int32_t mNextPrivateId = -1000;
};

// The placed node (type 120002). The loader destroys it as soon as its
// attributes are applied; its destructor hands the node to the map when
// the node's stand group has looks, and discards it otherwise.
class CPedestrianNodeObject : public CGameObject {
public:
    static constexpr int32_t kTypeId = 120002;

    explicit CPedestrianNodeObject(int32_t typeId = kTypeId);
    ~CPedestrianNodeObject() override;

    // A node only stores where it is: no ground snap, no movement.
    void SetPosition(const Vec3& newPosition) override { position = newPosition; }
    void ReadNodeRecord(const PedestrianNodeRecord& record) { node->ReadRecord(&record); }
    const CPedestrianPathNode& Node() const { return *node; }

private:
    CPedestrianPathNode* node;
};
