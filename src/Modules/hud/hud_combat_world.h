// What the combat and status widgets ask of the game around them: the
// hero's dock target, the game objects they follow and where those stand on
// the screen, the hero's status effects, the economy, the tutorial and the
// quest system. The game installs its own (the application's HUD hooks);
// without one nothing exists, the HUD counts as shown and the economy is
// empty, so every widget still runs on its movie alone. Main thread only.
#pragma once

#include <cstdint>
#include <string>

#include "ui/script/character_handle.h"

class CSwfMovie;

class IHudCombatWorld {
public:
    virtual ~IHudCombatWorld() = default;

    // The point the hero aims its grapple at, in world units, and the id of
    // the object it belongs to (-1 for a free point); false without one.
    virtual bool GetDockTarget(float position[3], int32_t& ownerId) {
        (void)position;
        (void)ownerId;
        return false;
    }
    virtual bool ObjectExists(int32_t id) {
        (void)id;
        return false;
    }
    virtual bool IsVehicle(int32_t id) {
        (void)id;
        return false;
    }
    virtual bool IsWaypointNpc(int32_t id) {
        (void)id;
        return false;
    }
    virtual bool IsCharacter(int32_t id) {
        (void)id;
        return false;
    }
    virtual bool GetObjectPosition(int32_t id, float position[3]) {
        (void)id;
        (void)position;
        return false;
    }
    // The height of the object's collision body; false when it has none.
    virtual bool GetBodyHeight(int32_t id, float& height) {
        (void)id;
        (void)height;
        return false;
    }
    // Screen pixels of a world point with no margins: a point off the
    // screen or behind the camera lands where the line from the centre
    // towards it meets the border.
    virtual void WorldToScreen(const float position[3], int32_t& x, int32_t& y) {
        (void)position;
        x = y = 0;
    }
    // The projected world centre of the object's bone node; false when the
    // object has no scene node or no such bone.
    virtual bool ProjectBone(int32_t id, const char* bone, int32_t& x, int32_t& y) {
        (void)id;
        (void)bone;
        x = y = 0;
        return false;
    }
    // The object's root bone projected for the active camera.
    virtual bool ProjectRootBone(int32_t id, int32_t& x, int32_t& y) {
        (void)id;
        x = y = 0;
        return false;
    }
    // The object's rectangle on the screen, in pixels.
    virtual bool GetScreenRect(int32_t id, int32_t& left, int32_t& top, int32_t& right,
                               int32_t& bottom) {
        (void)id;
        left = top = right = bottom = 0;
        return false;
    }
    // The straight-line distance from the hero, in world units.
    virtual float GetHeroDistance(int32_t id) {
        (void)id;
        return 0.0f;
    }
    // The hero aims at the way-point guide: it raises its status flag 8
    // with the guide's id and makes HUD control 3 the active one.
    virtual void AimAtWaypointNpc(int32_t ownerId) { (void)ownerId; }

    // The hero's timed status effect, and its named red colour pulse.
    virtual bool HeroHasEffect(int32_t effect) {
        (void)effect;
        return false;
    }
    virtual void SetHeroColourPulse(bool on) { (void)on; }

    virtual int32_t GetCoins() { return 0; }
    virtual int32_t GetXp() { return 0; }
    virtual int32_t GetMaxXp() { return 0; }
    // Hands a reward of coins to the economy (kind 5 a fight score), kept
    // across a crash when `keep` is set.
    virtual void EarnCoins(int32_t amount, int32_t kind, bool keep) {
        (void)amount;
        (void)kind;
        (void)keep;
    }

    // The in-game screen's touch controls ignore touches while a panel
    // that wants the player's answer is up.
    virtual void SetHudControlsBlocked(bool blocked) { (void)blocked; }

    virtual bool IsHudHidden() { return false; }
    virtual bool IsArenaRunning() { return false; }
    // The running tutorial step's number, or -1.
    virtual int32_t GetTutorialStep() { return -1; }
    virtual bool TestTutorialFlags(int32_t bits) {
        (void)bits;
        return false;
    }
    // The event-complete panel starts the gauge's tutorial when it hides
    // with this set.
    virtual void SetGaugeTutorialPending(bool pending) { (void)pending; }
};

// Null restores the empty world.
void SetHudCombatWorld(IHudCombatWorld* world);
IHudCombatWorld& HudCombatWorld();

// Pixels to movie units on one axis; a movie without a stage (scale 0)
// leaves the value as it is rather than dividing by zero.
float HudPixelsToMovie(float pixels, float scale);
// The same truncated to an integer, held to the 32-bit range.
int32_t HudPixelsToMovieInt(int64_t pixels, float scale);
// A clip's world bounds in screen pixels, each side truncated to 16 bits;
// false for an empty handle.
struct HudPixelRect {
    int16_t left = 0;
    int16_t top = 0;
    int16_t right = 0;
    int16_t bottom = 0;
};
bool HudClipPixelBounds(swf::CharacterHandle& clip, const CSwfMovie* movie, HudPixelRect& out);

// The language's number grouping, or plain decimal without a text manager.
std::string HudFormatNumber(int32_t value);
// The current language's index (0 English, 12 Arabic); 0 without a text
// manager.
int32_t HudLanguage();
