// A prop whose behaviour graph drives a second object, its target: camera
// framing and moves, effects and animations on the target, the prop's
// minimap marker, and the electrical box's explosion, which swaps the
// intact target for its wreck and makes the wreck the target. Its
// conditions test the hero's angle seen from the target and the script
// marks of its linked objects. The hero's moves, the minimap and the quest
// objective live above this library: the game hands them in through
// IMissionPropHost; without one those actions do nothing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "game_object.h"

class IMissionPropHost {
public:
    virtual ~IMissionPropHost() = default;
    virtual CGameObject* CreateObject(int32_t typeId) = 0;
    virtual void SetMiniMapMarker(int32_t objectId, int32_t kind, const CGameObject& prop,
                                  bool flag, bool highlighted) = 0;
    virtual void RemoveMiniMapMarker(int32_t objectId, int32_t kind, const CGameObject& prop) = 0;
    virtual void StartPointSequence(int32_t ownerId, const Vec3& from, const Vec3& to,
                                    int32_t t0, int32_t t1, int32_t t2) = 0;
    virtual void SetCarryTarget(int32_t targetId, int32_t value) = 0;
    // -1 clears the hero's web-drag target.
    virtual void StartWebDrag(int32_t targetRef) = 0;
    virtual void ApproachPoint(const Vec3& destination) = 0;
    virtual void SetQuestTarget(const CGameObject& prop, int32_t targetRef,
                                const std::string& text) = 0;
};

void SetMissionPropHost(IMissionPropHost* host);

// The framing text of actions 328 and 329: "v" or "v|id"; v is 100 when the
// text is empty, id -1 when there is none. False for a text that is not
// one of those.
bool ParseFramingText(const std::string& text, float& value, int32_t& objectId);

class CMissionProp : public CGameObject {
public:
    static constexpr int32_t kWreckTypeId = 140020;

    explicit CMissionProp(int32_t typeId);
    ~CMissionProp() override;

    void ExecuteAction(CGraphState* state, int32_t actionId, int32_t param1, int32_t param2,
                       int32_t param3, const std::string& text) override;
    int32_t EvaluateCondition(CGraphState& state, int32_t conditionId,
                              const std::vector<CVariant>& arguments) override;
    int32_t GetTargetRef() const { return targetRef; }
    bool IsMarkerShown() const { return markerShown; }
    // Condition 461 with the given number of degrees.
    bool HeroWithinAngle(int32_t degrees) const;

    std::vector<int32_t> linkedIds;
    int32_t markerKind = -1;
    int32_t targetRef = 0;
    int32_t secondObjectId = 0;

private:
    CGameObject* ObjectById(int32_t objectId) const;
    CGameObject* Target() const;
    CGameObject* ResolvedTarget();
    void Explode();
    void PlayTargetEffect(const std::string& name, bool loop);

    bool markerShown = false;
};
