/*
 * Drives a mission prop the way a script graph does, by numbered actions and conditions, and
 * checks what reaches the camera, the minimap and the object world. The fixture creates the prop
 * and a box, and links them by storing the box's id in `targetRef`. Camera requests and marker
 * calls are kept by two recording doubles, while created objects are real ones in the manager.
 * Both doubles are installed before the prop exists, and the host is removed after the objects are
 * destroyed.
 */
#include "mission_prop.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "camera_service.h"
#include "graph_instance.h"
#include "object_doubles.h"
#include "variant.h"

namespace {

class PropFocusLog final : public IGameCamera {
public:
    // Requests are kept in call order, so tests can match them to actions by index.
    void FocusOnTarget(const CameraFocusRequest& request) override {
        requests.push_back(request);
    }
    std::vector<CameraFocusRequest> requests;
};

class PropHost final : public IMissionPropHost {
public:
    explicit PropHost(ObjectWorld& world) : world(world) {}
    CGameObject* CreateObject(int32_t typeId) override {
        // Passes through to the real manager, so a wreck made by the prop can be looked up by its
        // id afterwards.
        return world.manager->CreateObject(typeId);
    }
    void SetMiniMapMarker(int32_t objectId, int32_t kind, const CGameObject&, bool flag,
                          bool highlighted) override {
        // The suffixes appear only for flags that are set. A line ending in " flag" therefore also
        // shows that the marker was not highlighted.
        log.push_back("marker " + std::to_string(objectId) + " " + std::to_string(kind) +
                      (flag ? " flag" : "") + (highlighted ? " highlighted" : ""));
    }
    void RemoveMiniMapMarker(int32_t objectId, int32_t kind, const CGameObject&) override {
        log.push_back("remove " + std::to_string(objectId) + " " + std::to_string(kind));
    }
    // The calls from here down do nothing, and no check in these tests depends on them.
    void StartPointSequence(int32_t, const Vec3&, const Vec3&, int32_t, int32_t,
                            int32_t) override {}
    void SetCarryTarget(int32_t, int32_t) override {}
    void StartWebDrag(int32_t) override {}
    void ApproachPoint(const Vec3&) override {}
    void SetQuestTarget(const CGameObject&, int32_t, const std::string&) override {}

    ObjectWorld& world;
    std::vector<std::string> log;
};

class MissionPropTest : public testing::Test {
protected:
    void SetUp() override {
        SetMissionPropHost(&host);
        world.manager->Services().gameCamera = &camera;
        auto hero = std::make_unique<CGameObject>(20000);
        // The id is set before registration, since the hero is later looked up through the
        // manager.
        hero->id = kPlayerObjectId;
        world.manager->RegisterObject(std::move(hero));
        prop = dynamic_cast<CMissionProp*>(world.manager->CreateObject(65008));
        box = world.manager->CreateObject(20006);
        // A fatal failure in `SetUp` makes the framework skip the test body, so tests can use
        // `prop` and `box` without checking them again.
        ASSERT_NE(prop, nullptr);
        ASSERT_NE(box, nullptr);
        prop->targetRef = box->id;
    }
    void TearDown() override {
        world.manager->DestroyAllObjects();
        SetMissionPropHost(nullptr);
    }
    CGameObject* Hero() { return world.manager->GetPlayer(); }
    bool Condition(int32_t id, std::vector<CVariant> arguments = {}) {
        // The state is built without a graph, so the conditions used here have to answer from the
        // prop and the arguments alone. A nonzero result counts as true.
        CGraphState state(nullptr);
        return prop->EvaluateCondition(state, id, arguments) != 0;
    }

    ObjectWorld world;
    PropFocusLog camera;
    PropHost host{world};
    CMissionProp* prop = nullptr;
    CGameObject* box = nullptr;
};

TEST_F(MissionPropTest, FramingTextPicksTheObjectAndTheDistance) {
    // A second box, so that an object named in the text can be told from the prop's own target.
    CGameObject* other = world.manager->CreateObject(20006);
    ASSERT_NE(other, nullptr);
    // The text gives distance 250 and the object to frame. The numbers 4, 1200 and 7 arrive as
    // turn, time and height.
    prop->ExecuteAction(nullptr, 328, 4, 1200, 7, "250|" + std::to_string(other->id));
    // An empty text falls back to distance 100 and the prop's target. Action 329 differs from 328
    // in sending `keepPlayer` as false.
    prop->ExecuteAction(nullptr, 329, 0, 800, 0, "");
    prop->ExecuteAction(nullptr, 328, 0, 800, 0, "abc");  // not a framing text
    // Three actions but two requests: the text "abc" stopped the third before the camera.
    ASSERT_EQ(camera.requests.size(), 2u);
    EXPECT_EQ(camera.requests[0].targetId, other->id);
    EXPECT_EQ(camera.requests[0].distance, 250.0f);
    EXPECT_EQ(camera.requests[0].timeMs, 1200);
    EXPECT_TRUE(camera.requests[0].keepPlayer);
    EXPECT_EQ(camera.requests[0].height, 7.0f);
    EXPECT_EQ(camera.requests[0].turn, 4.0f);
    EXPECT_EQ(camera.requests[1].targetId, box->id);
    EXPECT_EQ(camera.requests[1].distance, 100.0f);
    EXPECT_FALSE(camera.requests[1].keepPlayer);

    struct Case {
        const char* text;
        bool ok;
        float value;
        int32_t id;
    };
    // Without an id the parser reports -1. Once a bar is present both sides must be filled, so
    // "250|" and "|5" are refused, and so is a second bar. An id beyond 32 bits is refused rather
    // than clamped, and "nan" is no distance although common number parsers accept it.
    for (const Case& c : {Case{"", true, 100, -1}, Case{"30.5", true, 30.5f, -1},
                          Case{"250|9001", true, 250, 9001}, Case{"250|", false, 0, 0},
                          Case{"|5", false, 0, 0}, Case{"1|99999999999", false, 0, 0},
                          Case{"nan", false, 0, 0}, Case{"7|3|4", false, 0, 0}}) {
        float value = 0;
        int32_t id = 0;
        ASSERT_EQ(ParseFramingText(c.text, value, id), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(value, c.value) << c.text;
            EXPECT_EQ(id, c.id) << c.text;
        }
        // The same text with a stray byte after a NUL is refused.
        if (c.text[0] != '\0') {
            // The NUL is added as a counted string, because a literal "\0" would be read as an
            // empty C string and append nothing. The empty text is left out of this check.
            EXPECT_FALSE(ParseFramingText(std::string(c.text) + std::string(1, '\0') + "9",
                                          value, id))
                << c.text;
        }
    }
}

TEST_F(MissionPropTest, TheHerosAngleIsTruncatedToWholeDegrees) {
    // Target at the origin, prop along +x, the hero at the angle.
    box->position = Vec3();
    prop->position = Vec3(100, 0, 0);
    // Puts the hero on a circle of radius 100 around the target, where the prop marks zero
    // degrees.
    auto heroAt = [&](float degrees) {
        const float r = degrees * 3.14159265f / 180.0f;
        Hero()->position = Vec3(100 * std::cos(r), 100 * std::sin(r), 0);
    };
    // 30.5 truncates to 30 and matches, while 31.5 gives 31 and does not. The half degree keeps
    // the angle clear of a whole number, where rounding in sine and cosine could tip the result.
    heroAt(30.5f);
    EXPECT_TRUE(Condition(461, {CVariant(30)}));
    heroAt(31.5f);
    EXPECT_FALSE(Condition(461, {CVariant(30)}));
    // A gone target answers false.
    prop->targetRef = 424242;
    heroAt(0.0f);
    EXPECT_FALSE(Condition(461, {CVariant(30)}));
}

TEST_F(MissionPropTest, LinkedObjectsAnswerByTheirScriptMarks) {
    // With no linked objects, "all done" (467) holds and "some done" (468) does not.
    EXPECT_TRUE(Condition(467));
    EXPECT_FALSE(Condition(468));
    CGameObject* a = world.manager->CreateObject(20006);
    CGameObject* b = world.manager->CreateObject(20006);
    prop->linkedIds = {a->id, b->id};
    EXPECT_FALSE(Condition(467));
    EXPECT_FALSE(Condition(468));
    // One of two is marked: enough for 468, not for 467.
    a->scriptMarkFlag = 1;
    EXPECT_FALSE(Condition(467));
    EXPECT_TRUE(Condition(468));
    world.manager->DestroyObject(b->id);  // gone counts as done
    world.manager->FlushDeadObjects();
    EXPECT_TRUE(Condition(467));
    EXPECT_TRUE(Condition(468));
}

TEST_F(MissionPropTest, TheExplosionSwapsTheBoxForItsWreck) {
    box->position = Vec3(10, 20, 30);
    // Made visible first, so the check that it is hidden afterwards means something.
    box->SetVisible(true);
    // The prop's third name becomes the wreck's first name.
    prop->names[2] = FixedString("box_wreck_name");
    // Drops what setup logged, so a sound found below comes from the explosion.
    world.log.clear();
    prop->ExecuteAction(nullptr, 345, 0, 0, 0, "");
    ASSERT_NE(prop->GetTargetRef(), box->id);
    CGameObject* wreck = world.manager->GetObject(prop->GetTargetRef());
    ASSERT_NE(wreck, nullptr);
    EXPECT_EQ(wreck->typeId, CMissionProp::kWreckTypeId);
    EXPECT_EQ(wreck->position, Vec3(10, 20, 30));
    EXPECT_EQ(std::string(wreck->names[0].c_str()), "box_wreck_name");
    EXPECT_TRUE(wreck->HasFlags(object_flags::kVisible));
    // The box is still a live object and is merely hidden; the prop's target has moved to the
    // wreck.
    EXPECT_FALSE(box->HasFlags(object_flags::kVisible));
    bool sound = false;
    for (const std::string& line : world.log) {
        // The event name is searched inside the line, whatever else the log writes around it.
        sound = sound || line.find("ev_sfx_electrical_box_explosion") != std::string::npos;
    }
    EXPECT_TRUE(sound);
}

TEST_F(MissionPropTest, TheMarkerIsPlacedOnceUntilRemoved) {
    prop->markerKind = 12;
    prop->ExecuteAction(nullptr, 643, 1, 0, 0, "");
    // Five actions leave two log lines. This repeat adds none, 644 and 645 together give one
    // removal, and the final 643 places nothing after the marker was removed.
    prop->ExecuteAction(nullptr, 643, 1, 0, 0, "");
    prop->ExecuteAction(nullptr, 644, 0, 0, 0, "");
    prop->ExecuteAction(nullptr, 645, 0, 0, 0, "");
    prop->ExecuteAction(nullptr, 643, 1, 0, 0, "");
    const std::string id = std::to_string(prop->id);
    EXPECT_EQ(host.log, (std::vector<std::string>{"marker " + id + " 12 flag", "remove " + id + " 12"}));
    EXPECT_EQ(prop->markerKind, -1);

    // A prop destroyed with its marker up takes it away.
    auto* other = dynamic_cast<CMissionProp*>(world.manager->CreateObject(140017));
    ASSERT_NE(other, nullptr);
    // The kind is set directly and no 643 is executed, so a kind other than -1 is enough for the
    // removal on destruction.
    other->markerKind = 5;
    // Saved now, because the object no longer exists when the log is compared.
    const int32_t otherId = other->id;
    world.manager->DestroyObject(otherId);
    world.manager->FlushDeadObjects();
    EXPECT_EQ(host.log.back(), "remove " + std::to_string(otherId) + " 5");
}

}  // namespace
