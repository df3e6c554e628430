// A game world the combat widgets can ask: objects by id with their kind,
// position, body height, screen point, bone and rectangle, the hero's dock
// target and effects, the economy, tutorial and quest flags, and a log of
// what the widgets asked the game to do.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "hud_combat_world.h"

namespace hudworld {

// Answers the combat widgets' questions from plain fields that a test may change between two
// updates. The world installs itself as the widgets' interface for as long as it lives, so
// constructing it is the whole setup. Questions about an id look it up in a map of objects, and an
// unknown id gives false, or 0 for the distance. What the widgets ask the game to do leaves its
// trace in a text log, a list of projected points or a flag, which the test reads afterwards.
struct FakeObject {
    bool vehicle = false;
    bool waypointNpc = false;
    bool character = false;
    float position[3] = {0, 0, 0};
    // While false, GetBodyHeight fails and the height below is ignored.
    bool hasBody = false;
    float bodyHeight = 0;
    // Where the object's position lands on the screen.
    int32_t screenX = 0;
    int32_t screenY = 0;
    // While false, ProjectBone fails, whatever the two coordinates hold.
    bool hasBone = false;
    int32_t boneX = 0;
    int32_t boneY = 0;
    // Left, top, right, bottom.
    int32_t rect[4] = {0, 0, 0, 0};
    // In hundredths of a metre, so 15100 is 151 m.
    float heroDistance = 0;
};

class FakeWorld : public IHudCombatWorld {
public:
    // The destructor sets the interface back to null whichever world was installed last, so keep
    // one alive at a time and let it outlive the widgets that ask it.
    FakeWorld() { SetHudCombatWorld(this); }
    ~FakeWorld() override { SetHudCombatWorld(nullptr); }

    // Without a dock the outputs are left untouched, so the caller has to look at the result
    // first.
    bool GetDockTarget(float position[3], int32_t& ownerId) override {
        if (!hasDock) {
            return false;
        }
        for (int i = 0; i < 3; ++i) {
            position[i] = dock[i];
        }
        ownerId = dockOwner;
        return true;
    }
    bool ObjectExists(int32_t id) override { return objects.count(id) != 0; }
    // Has comes first because operator[] on the map would insert a default object for an unknown
    // id, and ObjectExists would then report it.
    bool IsVehicle(int32_t id) override { return Has(id) && objects[id].vehicle; }
    bool IsWaypointNpc(int32_t id) override { return Has(id) && objects[id].waypointNpc; }
    bool IsCharacter(int32_t id) override { return Has(id) && objects[id].character; }
    bool GetObjectPosition(int32_t id, float position[3]) override {
        if (!Has(id)) {
            return false;
        }
        for (int i = 0; i < 3; ++i) {
            position[i] = objects[id].position[i];
        }
        return true;
    }
    bool GetBodyHeight(int32_t id, float& height) override {
        if (!Has(id) || !objects[id].hasBody) {
            return false;
        }
        height = objects[id].bodyHeight;
        return true;
    }
    // Projects by the points the test gave: the dock point, else the
    // object whose position (or whose position raised by its body) it is.
    void WorldToScreen(const float position[3], int32_t& x, int32_t& y) override {
        // Recorded before any matching; the tests read the height that a widget aimed at from
        // here, since the screen point does not depend on it.
        projected.push_back({position[0], position[1], position[2]});
        x = dockScreenX;
        y = dockScreenY;
        // Compares x and y and leaves z out, so {100, 200, 230} still finds the object standing at
        // {100, 200, 50}. When several objects share x and y, the one with the highest id wins, as
        // the map runs in id order.
        for (auto& [id, object] : objects) {
            if (object.position[0] == position[0] && object.position[1] == position[1]) {
                x = object.screenX;
                y = object.screenY;
            }
        }
    }
    // Knows the single bone "Bip001"; another name fails like an object without a bone.
    bool ProjectBone(int32_t id, const char* bone, int32_t& x, int32_t& y) override {
        if (!Has(id) || !objects[id].hasBone || std::string(bone) != "Bip001") {
            return false;
        }
        x = objects[id].boneX;
        y = objects[id].boneY;
        return true;
    }
    // Gives the object's ordinary screen point and, unlike ProjectBone, does not need hasBone.
    bool ProjectRootBone(int32_t id, int32_t& x, int32_t& y) override {
        if (!Has(id)) {
            return false;
        }
        x = objects[id].screenX;
        y = objects[id].screenY;
        return true;
    }
    bool GetScreenRect(int32_t id, int32_t& left, int32_t& top, int32_t& right,
                       int32_t& bottom) override {
        if (!Has(id)) {
            return false;
        }
        left = objects[id].rect[0];
        top = objects[id].rect[1];
        right = objects[id].rect[2];
        bottom = objects[id].rect[3];
        return true;
    }
    // An unknown id is at distance 0, which reads as very near and not as out of reach.
    float GetHeroDistance(int32_t id) override { return Has(id) ? objects[id].heroDistance : 0; }
    void AimAtWaypointNpc(int32_t ownerId) override {
        log.push_back("aim at guide " + std::to_string(ownerId));
    }
    bool HeroHasEffect(int32_t effect) override { return effect == 11 && heroEffect11; }
    void SetHeroColourPulse(bool on) override {
        log.push_back(on ? "colour pulse on" : "colour pulse off");
    }
    int32_t GetCoins() override { return coins; }
    int32_t GetXp() override { return xp; }
    int32_t GetMaxXp() override { return maxXp; }
    // EarnCoins(50, 2, true) is logged as "earn 50 kind 2 kept".
    void EarnCoins(int32_t amount, int32_t kind, bool keep) override {
        log.push_back("earn " + std::to_string(amount) + " kind " + std::to_string(kind) +
                      (keep ? " kept" : ""));
    }
    void SetHudControlsBlocked(bool blocked) override { controlsBlocked = blocked; }
    bool IsHudHidden() override { return hudHidden; }
    bool IsArenaRunning() override { return arenaRunning; }
    int32_t GetTutorialStep() override { return tutorialStep; }
    // One shared bit is enough: flags 4 tested with 6 give true.
    bool TestTutorialFlags(int32_t bits) override { return (tutorialFlags & bits) != 0; }
    void SetGaugeTutorialPending(bool pending) override { gaugeTutorialPending = pending; }

    bool Has(int32_t id) const { return objects.count(id) != 0; }

    std::map<int32_t, FakeObject> objects;
    bool hasDock = false;
    float dock[3] = {0, 0, 0};
    int32_t dockOwner = -1;
    int32_t dockScreenX = 0;
    int32_t dockScreenY = 0;
    bool heroEffect11 = false;
    int32_t coins = 0;
    int32_t xp = 0;
    int32_t maxXp = 0;
    bool hudHidden = false;
    bool arenaRunning = false;
    int32_t tutorialStep = -1;
    int32_t tutorialFlags = 0;
    // This flag and the next are written by the widgets' calls, for a test to read.
    bool gaugeTutorialPending = false;
    bool controlsBlocked = false;
    // One x, y, z triple per WorldToScreen call, oldest first.
    std::vector<std::vector<float>> projected;
    // Tests compare these lines as whole strings, so a change of wording in the methods above
    // breaks them.
    std::vector<std::string> log;
};

}  // namespace hudworld
