// The game's managers whose own subsystems are not written yet, each as the
// least the game's start-up, frame and shutdown need of it: it publishes
// itself as the instance in its constructor, clears that in its destructor,
// and offers the operations the game calls. Those operations record
// themselves in the game trace (game_trace.h) and otherwise keep only the
// values the game reads back, so tests see what the frame asks of each
// manager, and in which order.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bc_manager.h"
#include "compositor.h"
// The economy (coins, experience, cash) is the progression library's own.
#include "economy.h"
// So are the named constants of "Constants.bin" (LoadNamedEnums,
// GetEnumValue, GetEnumValueName, ClearNamedEnums), the skill and suit
// tables with the hero's skills, the item catalogue with item use, and the
// tutorial sequencer.
#include "fog_of_war.h"
#include "item_manager.h"
#include "named_enums.h"
#include "online_facade.h"
#include "session_utilities.h"
#include "skill_manager.h"
#include "sns_server_manager.h"
#include "tutorial_manager.h"
// The scene-node factory is the game's own (CGameColladaFactory).
#include "game_collada_factory.h"
#include "game_trace.h"
// The store manager is the shop library's (src/Modules/shop); the game makes
// it over its host (game_shop_host.h) and deletes it.
#include "iap_manager.h"
// The light manager with its time of day is the rendering library's own.
#include "light_manager.h"
// The quest manager and the script objects are the quests library's own.
#include "quest_manager.h"
// The arena event mode is the arena library's own (CRuckvaneManager).
#include "ruckvane_manager.h"
#include "visual_manager.h"

namespace vertix {
namespace io {
class CFileSystem;
}
namespace scene {
class CSceneManager;
}
namespace video {
class IVideoDriver;
}
}  // namespace vertix
class CQuestService;
struct QuestState;

// The one instance of T, published while it lives. The derived class passes
// itself, so no cast of a half-built object is needed.
template <typename T>
class TGameGlobal {
public:
    static T* GetInstance() { return sInstance; }
    TGameGlobal(const TGameGlobal&) = delete;
    TGameGlobal& operator=(const TGameGlobal&) = delete;

protected:
    explicit TGameGlobal(T* self) { sInstance = self; }
    ~TGameGlobal() {
        if (static_cast<void*>(sInstance) == static_cast<void*>(this)) {
            sInstance = nullptr;
        }
    }

private:
    static inline T* sInstance = nullptr;
};

// Deletes the instance of T, if any; its destructor clears the global.
template <typename T>
void DeleteGameGlobal() {
    delete T::GetInstance();
}

// --- Rendering ---

class CHudEffects : public TGameGlobal<CHudEffects> {
public:
    CHudEffects() : TGameGlobal(this) {}
    void Init() { GameTrace("CHudEffects.Init"); }
    void Update(int32_t deltaMs) { GameTrace("CHudEffects.Update(%d)", deltaMs); }
    void Render() { GameTrace("CHudEffects.Render"); }
};

// What the game keeps of its culling settings; the culler's threads and
// limits are its own (culler_tasks.h).
struct SCullerSettings {
    bool distanceCulling = true;
    float distanceCullingRange = 0.0f;
};
SCullerSettings& CullerSettings();

// --- Game managers ---

class CScreenRegistry : public TGameGlobal<CScreenRegistry> {
public:
    CScreenRegistry() : TGameGlobal(this) {}
};

// The boss-warning tutorial's pending trigger; the return to the main menu
// clears it.
bool& BossWarningTutorialTrigger();
// The event-complete banner starts the boss gauge's tutorial when it hides
// with this set.
bool& GaugeTutorialPending();

// The game's fog-of-war entry: it owns the city map's fog for the whole run,
// made with the other managers from the level table's map values, so that
// the level-loading screen finds it and prepares its target before a level
// exists.
class CFogOfWarMap : public TGameGlobal<CFogOfWarMap> {
public:
    explicit CFogOfWarMap(const SFogSettings& settings)
        : TGameGlobal(this), mFog(std::make_unique<CFogOfWar>(settings, nullptr)) {}
    CFogOfWar* Fog() const { return mFog.get(); }
    // Back at the main menu the view is made new from the settings, as a new
    // level would have it; the squares the player explored are progress of
    // the save and stay (only a new save clears them, through its section).
    void Reset() {
        GameTrace("CFogOfWarMap.Reset");
        mFog->ResetView();
    }
    // The fog creeps back over that percentage of the map's border cells,
    // on the level's fog of war when there is one.
    void CoverPercent(int32_t percent) {
        GameTrace("CFogOfWarMap.CoverPercent(%d)", percent);
        if (CFogOfWar* fog = CFogOfWar::GetInstance()) {
            fog->Refog(percent);
        }
    }

private:
    std::unique_ptr<CFogOfWar> mFog;
};

// The menu command handling's two-byte state.
class CMenuCommandState : public TGameGlobal<CMenuCommandState> {
public:
    CMenuCommandState() : TGameGlobal(this) {}
    void Init() { GameTrace("CMenuCommandState.Init"); }
    void Update() { GameTrace("CMenuCommandState.Update"); }
    uint8_t first = 0;
    uint8_t second = 1;
};

class CCameraSettingsManager : public TGameGlobal<CCameraSettingsManager> {
public:
    explicit CCameraSettingsManager(vertix::scene::CSceneManager* scene)
        : TGameGlobal(this), mScene(scene) {}
    void Load(const std::string& file) {
        GameTrace("CCameraSettingsManager.Load(%s)", file.c_str());
    }
    void Update(int32_t deltaMs) { GameTrace("CCameraSettingsManager.Update(%d)", deltaMs); }
    void UnwindAnimations() { GameTrace("CCameraSettingsManager.UnwindAnimations"); }
    void ResetPlayerCamera() { GameTrace("CGameCamera.Reset"); }
    vertix::scene::CSceneManager* GetSceneManager() const { return mScene; }

private:
    vertix::scene::CSceneManager* mScene;
};

class CSuitSkillManager : public TGameGlobal<CSuitSkillManager> {
public:
    CSuitSkillManager() : TGameGlobal(this) {}
    void Init() { GameTrace("CSuitSkillManager.Init"); }
    void Update() { GameTrace("CSuitSkillManager.Update"); }
};

// The in-app purchase manager: loads the store catalogue at start-up, is
// ticked every frame and keeps the store screens' current and previous ids.

// The streamed world: made on demand by the first full world step.
class CWorldStreamer : public TGameGlobal<CWorldStreamer> {
public:
    CWorldStreamer() : TGameGlobal(this) {}
    // The streamed city's first level-of-detail distance.
    float lod1Distance = 0.0f;
};
// Makes sure the world exists; the streamer.
CWorldStreamer* EnsureWorld();

// What the loading screen's boot sequence leaves behind for the game to
// delete at shutdown.
class CBootObject : public TGameGlobal<CBootObject> {
public:
    CBootObject() : TGameGlobal(this) {}
};

// The calendar time record the tutorial compares days with.
struct SCalendarTime {
    int32_t year = 0;
    int32_t day = 0;
    int32_t seconds = 0;
};
SCalendarTime& CalendarTime();

// The game's GPU-skinning switch, read by the scene database's factory.
extern bool GpuSkinningEnabled;

// The physics library's allocation hooks, as start-up installs them.
struct SPhysicsAllocHooks {
    void* (*alloc)(size_t size) = nullptr;
    void (*free)(void* block) = nullptr;
};
SPhysicsAllocHooks& PhysicsAllocHooks();

// The hero, while one is in the world.
class CHero : public TGameGlobal<CHero> {
public:
    CHero() : TGameGlobal(this) {}
};
