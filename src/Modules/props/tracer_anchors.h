// Bullet trails whose ends follow world objects: the anchor ties one trail
// end to an object (or one node of its model), the link ties the two ends
// of a two-ended trail to two objects. Both are tracers the trail asks for
// "TR_BC_Pos"; the link also answers that it has two sub-tracers.
#pragma once

#include <cstdint>
#include <string>

#include "bc_tracer.h"
#include "game_object.h"

// Where the end (object id, node name) is: the named node of the object's
// model when it has one (its box centre for a node sorted by its box centre,
// else its absolute translation), else the object's own position. False
// when the object is gone.
bool TracerEndPosition(int32_t objectId, const std::string& nodeName, Vec3& out);

class CTracerObjectAnchor : public CTracer {
public:
    CTracerObjectAnchor(int32_t objectId, std::string nodeName)
        : objectId(objectId), nodeName(std::move(nodeName)) {}

    // A gone object answers (0, 0, 0) and ends the trail, once.
    bool GetVector(const FixedString128& key, Vec3& out) override;

    int32_t objectId;
    std::string nodeName;

protected:
    ~CTracerObjectAnchor() override = default;
};

class CTracerObjectLink : public CTracer {
public:
    CTracerObjectLink(int32_t firstId, std::string firstNode, int32_t secondId,
                      std::string secondNode)
        : ids{firstId, secondId}, nodes{std::move(firstNode), std::move(secondNode)} {}

    // Sub-tracer 0 is the first end, any other the second; a gone end's
    // object answers the end's last position.
    bool GetVector(const FixedString128& key, Vec3& out) override;
    // "TR_BC_NumSubTracers" is 2.
    bool GetInt(const FixedString128& key, int32_t& out) override;

    int32_t ids[2];
    std::string nodes[2];
    Vec3 cached[2];

protected:
    ~CTracerObjectLink() override = default;
};

vertix::Ref<CTracerObjectAnchor> CreateTracerObjectAnchor(int32_t objectId,
                                                          const std::string& nodeName);
vertix::Ref<CTracerObjectLink> CreateTracerObjectLink(int32_t firstId, const std::string& firstNode,
                                                      int32_t secondId,
                                                      const std::string& secondNode);
