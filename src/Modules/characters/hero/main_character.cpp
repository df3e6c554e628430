/*
 * Builds the player's hero, loads what it needs and answers other systems' questions about its
 * abilities, flags, icons and HUD buttons. The constructor registers the hero as the current one,
 * then installs fight hooks, traversal checks, a camera mode and the touch button; the destructor
 * takes back the checks, nodes and camera mode that would otherwise point at a dead hero. Init
 * loads the tables and icons first, runs the base Init in the middle, and only then looks up the
 * hands and sets the hit points. The queries after it read that state together with the shared
 * services, and treat a missing service as a plain no or null.
 */
#include "main_character.h"

#include <algorithm>
#include <cmath>

#include "battle_form.h"
#include "combat.h"
#include "game_camera.h"
#include "game_collada_factory.h"
#include "game_save_sections.h"
#include "graph_instance.h"
#include "hero_conditions.h"
#include "lod_group_set.h"
#include "mem_stream.h"
#include "menu_service.h"
#include "object_components.h"
#include "object_services.h"
#include "platform_bridge.h"
#include "quest_service.h"
#include "save_game.h"
#include "vertix/collada/root_scene_node.h"
#include "vertix/collada/scene_construction.h"
#include "vertix/logger.h"
#include "vertix/scene/scene_manager.h"

namespace {

// Does not own the hero. The newest constructed hero takes it over, and the destructor clears it
// only when it still names the hero being destroyed.
CMainCharacter* sCurrentHero = nullptr;

// Runs in the base's initializer, so the hero is current before the base
// constructor (and anything it reaches) runs.
int32_t RegisterCurrentHero(CMainCharacter* hero, int32_t typeId) {
    // At this point the object is only raw storage: its address may be kept, but its members are
    // not yet constructed.
    sCurrentHero = hero;
    return typeId;
}

constexpr const char* kCombatInfoFile = "MCCombatInfo.bin";
constexpr const char* kCombatHurtInfoFile = "MCCombatHurtInfo.bin";
constexpr const char* kHurtEnemyEffectFile = "MCHurtEnemyEffect.bin";
constexpr const char* kSenseIconFiles[4] = {
    "vfx_mc_tarrow_sense_icon.bdae", "vfx_mc_tarrow_sense_icon01.bdae",
    "vfx_mc_tarrow_sense_icon02.bdae", "vfx_mc_tarrow_sense_icon03.bdae"};
constexpr uint32_t kEffectSceneFlags = 64;
// Hit points below this in a running chapter restart at 30 % of the maximum.
constexpr float kLowSavedHp = 1.1f;
constexpr float kLowSavedHpRestart = 0.3f;

// Reads one hero table through the game archives; a missing or damaged file
// leaves the records that were whole, with a warning naming the file. A game
// without archives (no file system) has no tables to miss.
template <typename Record, typename Reader>
void LoadHeroTable(const char* fileName, std::vector<Record>& out, Reader reader) {
    // Clearing first means that a file that cannot be opened leaves an empty table rather than the
    // old records; the finders then return null.
    out.clear();
    std::shared_ptr<MemStream> stream = MemStream::OpenFile(fileName, true);
    if (stream == nullptr) {
        if (MemStream::GetFileSystem() != nullptr) {
            vertix::logf(vertix::ELL_WARNING, "[hero] %s cannot be opened", fileName);
        }
        return;
    }
    std::string error;
    if (!reader(*stream, fileName, out, error)) {
        vertix::logf(vertix::ELL_WARNING, "[hero] %s", error.c_str());
    }
}

// Null when there is no scene root or the root has no scene manager. Init also uses this to tell a
// missing scene from a file that failed to build.
vertix::video::IVideoDriver* SceneDriver() {
    vertix::scene::ISceneNode* root = CGameObject::Services().sceneRoot;
    vertix::scene::CSceneManager* manager = root != nullptr ? root->getSceneManager() : nullptr;
    return manager != nullptr ? manager->getVideoDriver() : nullptr;
}

SceneNodeRef BuildEffectScene(const char* file) {
    vertix::video::IVideoDriver* driver = SceneDriver();
    if (driver == nullptr) {
        return nullptr;
    }
    SGameSceneBuild how;
    how.loadFlags = kEffectSceneFlags;
    how.logLabel = "[hero] effect scene";
    return BuildGameScene(driver, file, how);
}

// The hit points the save keeps for the hero; a new save holds 200.
float SavedHeroHitPoints() {
    CSaveManager* save = CSaveManager::GetInstance();
    if (save != nullptr) {
        // A skills section of another type makes the cast null, and the default below is used
        // instead.
        if (auto* skills = dynamic_cast<CSkillsSaveSection*>(&save->Section(SAVE_SKILLS))) {
            return static_cast<float>(skills->heroStat);
        }
    }
    return static_cast<float>(CSkillsSaveSection::kDefaultHeroStat);
}

}  // namespace

// With a maximum of 200 in a running chapter, a saved 1 gives 0.3 * 200 = 60, a saved 150 stays
// 150 and a saved 350 is cut to 200. Zero and negative saves also take the 30 % restart. Outside a
// chapter the saved value is ignored.
float StartingHeroHitPoints(float saved, float maxHp, bool chapterRunning) {
    if (!chapterRunning) {
        return maxHp;
    }
    if (saved < kLowSavedHp) {
        return kLowSavedHpRestart * maxHp;
    }
    // A save from a suit with more hit points (or a damaged one) must not
    // start the hero above its maximum.
    return std::min(saved, maxHp);
}

CMainCharacter::CMainCharacter(int32_t typeId) : CGameObject(RegisterCurrentHero(this, typeId)) {
    castShadow = 1;
    InstallHeroFightHooks();
    // The traversal checks answer the graph's start conditions unless a
    // caller installed its own.
    if (GetHeroChecks() == nullptr) {
        // The destructor recognises these checks by address, so HeroTraversalChecks must hand out
        // the same object on each call.
        SetHeroChecks(&HeroTraversalChecks());
    }
    // The player camera: its modes are set up, then its controller becomes
    // the current mode of the game's mode stack.
    if (IGameCamera* camera = Services().gameCamera) {
        camera->SetupModes();
    }
    CGameCamera* player = CGameCamera::GetInstance();
    // When the game supplies a controller, cameraMode stays null; the hero makes and owns a mode
    // only in the other branch.
    if (ICameraMode* controller = player != nullptr ? player->PlayerCameraMode() : nullptr) {
        // The game's controller outlives every hero: it is not popped when
        // this hero goes.
        player->Init();
        if (CCameraModeStack* stack = Services().cameraModes) {
            stack->SwitchMode(controller);
        }
    } else {
        // The callback captures this and reads the hero's position each time it is called, so the
        // mode must not be used after the hero is gone.
        cameraMode = std::make_unique<CFollowCameraMode>(
            [this](float target[3], float& yaw) {
                target[0] = position.x;
                target[1] = position.y;
                target[2] = position.z + kCameraLookHeight;
                // The yaw is in radians in the horizontal plane: a forward of (1, 0) gives 0 and
                // (0, 1) gives about 1.57.
                yaw = std::atan2(forward.y, forward.x);
                return true;
            },
            kCameraDistance, kCameraHeight);
        if (CCameraModeStack* stack = Services().cameraModes) {
            stack->SwitchMode(cameraMode.get());
        }
    }
    int32_t larger = 0;
    int32_t smaller = 0;
    GetScreenSizeLandscape(larger, smaller);
    // The arguments are the screen's middle and its full size: a 960 by 640 screen passes 480,
    // 320, 960 and 640.
    screenTouch = std::make_unique<CControlBtn>(larger / 2, smaller / 2, larger, smaller);
    screenTouch->SetActive(true);
}

CMainCharacter::~CMainCharacter() {
    // Checks that a caller installed have another address and stay in place.
    if (GetHeroChecks() == &HeroTraversalChecks()) {
        SetHeroChecks(nullptr);
    }
    if (runFastNodeAttached) {
        runFastNodeAttached = false;
        if (runFastNode != nullptr) {
            runFastNode->remove();
        }
    }
    screenTouch.reset();
    if (blobShadowNode != nullptr) {
        // The shadow and the head marker hang under the scene root, not under the hero's model, so
        // they have to be detached explicitly.
        blobShadowNode->remove();
    }
    if (targetHeadMarker != nullptr) {
        targetHeadMarker->remove();
    }
    // The stack does not own its modes: one that outlived the hero would
    // follow a destroyed object.
    if (CCameraModeStack* stack = Services().cameraModes) {
        // The pop happens in the destructor body, while the mode still exists; cameraMode is freed
        // with the other members after the body ends.
        if (stack->IsTopMode(cameraMode.get())) {
            stack->PopMode();
        }
    }
    // If another hero was built before this one is destroyed, the pointer already names the newer
    // one and must be left alone.
    if (sCurrentHero == this) {
        sCurrentHero = nullptr;
    }
}

CMainCharacter* CMainCharacter::GetInstance() {
    return sCurrentHero;
}

// The order matters. The head is searched before the base Init, so the icons attach only if
// sceneNode already holds the model by then, while the hands, home position and hit points are
// taken after it.
void CMainCharacter::Init() {
    LoadHeroTable(kCombatInfoFile, combatInfos, ReadCombatInfos);
    LoadHeroTable(kCombatHurtInfoFile, combatHurtInfos, ReadCombatHurtInfos);
    itemEffectOn.fill(0);
    itemEffectTimeLeft.fill(0);
    itemEffectValue.fill(0);
    LoadHeroTable(kHurtEnemyEffectFile, hurtEnemyEffects, ReadHurtEnemyEffects);
    stateFlags = 0;

    // The sense icons hang under the head; a missing file or head node
    // skips that icon.
    for (size_t i = 0; i < senseIcons.size(); ++i) {
        // The same index picks the file and the slot, so the file list and senseIcons must keep
        // equal lengths and order.
        senseIcons[i] = BuildEffectScene(kSenseIconFiles[i]);
        if (senseIcons[i] == nullptr) {
            // Without a scene to draw in there is nothing to build.
            if (SceneDriver() != nullptr) {
                vertix::logf(vertix::ELL_WARNING, "[hero] %s yields no scene", kSenseIconFiles[i]);
            }
            continue;
        }
        if (i == 0) {
            senseIcons[i]->setScale(Vec3(0.75f, 0.75f, 0.75f));
        }
        // Icons start hidden; ShowSenseIcon makes one visible when it is asked for.
        senseIcons[i]->setVisible(false);
    }
    senseIcon = -1;
    if (vertix::scene::ISceneNode* head = FindChildNodeNoCase(sceneNode.get(), "duruduver_head")) {
        for (SceneNodeRef& icon : senseIcons) {
            if (icon != nullptr) {
                head->addChild(icon.get());
            }
        }
    }

    targetHeadMarker = BuildEffectScene("vfx_combat_target_head_loop.bdae");
    if (targetHeadMarker != nullptr) {
        targetHeadMarker->setScale(Vec3(0.3f, 0.3f, 0.3f));
        // Under the root the marker does not inherit the hero's movement, and its position has to
        // be set separately.
        if (vertix::scene::ISceneNode* root = Services().sceneRoot) {
            root->addChild(targetHeadMarker.get());
        }
    }

    CGameObject::Init();

    // LeftHandNode returns a reference to its slot, so this assignment replaces any node kept
    // there before.
    LeftHandNode() = SceneNodeRef(FindChildNodeNoCase(sceneNode.get(), "Bip001_L_Hand"));
    RightHandNode() = SceneNodeRef(FindChildNodeNoCase(sceneNode.get(), "Bip001_R_Hand"));

    formation = std::make_unique<CBattleForm>();
    formation->Init(this);

    counterSwipeDir = 4;
    homePosition = position;
    ResetBattleStats();
    chaseLane = 0;

    // Without a combat component of this type the save is not consulted and no hit points are set
    // here.
    if (auto* heroCombat = dynamic_cast<CCharacterCombat*>(combat.get())) {
        const CQuestService* quests = Services().quests;
        // maxHp is read now and serves as the upper limit, so it must have its final value before
        // this call. Having no quest service counts as being outside a chapter and gives full hit
        // points.
        heroCombat->SetHp(StartingHeroHitPoints(SavedHeroHitPoints(), heroCombat->maxHp,
                                                quests != nullptr && quests->HasChapter()));
    }

    // The flat shadow model is loaded only when shadows are disabled; otherwise blobShadowNode
    // stays null, and GetShadowNode returns null with it.
    if (IsShadowDisabled()) {
        blobShadowNode = CLodGroupSet::Get().LoadModel(
            [](const std::string& file) { return BuildEffectScene(file.c_str()); },
            "shadow_cake.bdae");
        if (blobShadowNode != nullptr) {
            if (vertix::scene::ISceneNode* root = Services().sceneRoot) {
                root->addChild(blobShadowNode.get());
            }
        }
    }
}

// The list is static and keeps the object's id rather than a pointer, so it needs no living hero.
// Nothing checks for duplicates: registering the same node twice stores two entries.
void CMainCharacter::RegisterGrabPoint(const CGameObject& object, const std::string& nodeName) {
    sGrabPoints.push_back({object.id, nodeName});
}

// Drops every point of the object at once; an id without points changes nothing.
void CMainCharacter::RemoveGrabPoints(int32_t objectId) {
    std::erase_if(sGrabPoints, [objectId](const GrabPoint& p) { return p.objectId == objectId; });
}

// Tests in order of precedence, and the first match decides. If the quests both forbid and force
// 0x4, the answer is false because forbidden is looked at first. Masks match on any shared bit:
// asking for 0x3 with an abilityMask of 0x1 gives true, and a mask of 0 gives false.
bool CMainCharacter::IsAbilityEnabled(uint32_t mask) const {
    if (mask == 0x20) {
        return false;
    }
    const ICombatSkills* skills = Services().combatSkills;
    const bool arena = skills != nullptr && skills->IsArenaEventActive();
    // During an arena event the quest masks are skipped, so only the hero's own mask counts.
    if (!arena) {
        uint32_t forbidden = 0;
        uint32_t forced = 0;
        if (Services().quests != nullptr && Services().quests->GetAbilityMasks(forbidden, forced)) {
            if ((mask & forbidden) != 0) {
                return false;
            }
            if ((mask & forced) != 0) {
                return true;
            }
        }
    }
    return (abilityMask & mask) != 0;
}

// The owner matters only when flags is exactly 8. With flagOwnerId 7, asking for 8 as owner 5
// gives false even while the bit is set; asking as 7 or as -1 tests the bit itself. A combined
// mask such as 0xC skips the owner test.
bool CMainCharacter::TestFlags(uint32_t flags, int32_t ownerId) const {
    if (flags == 8 && ownerId != -1 && ownerId != flagOwnerId) {
        return false;
    }
    return (stateFlags & flags) != 0;
}

bool CMainCharacter::IsItemEffectActive(int32_t kind) const {
    if (kind < 0 || kind >= kItemEffectKinds) {
        return false;
    }
    // The range check has to come first, since a negative kind would turn into a huge index here.
    const auto i = static_cast<size_t>(kind);
    // Both arrays must agree: an effect still marked on but with no time left counts as inactive.
    return itemEffectOn[i] != 0 && itemEffectTimeLeft[i] > 0;
}

// The record belongs to combatInfos, so the pointer must not be kept across another Init, which
// refills that table.
const MCCombatInfo* CMainCharacter::FindCombatInfo(int32_t id) const {
    return FindCombatInfoIn(combatInfos, id);
}

const MCCombatHurtInfo* CMainCharacter::FindCombatHurtInfo(int32_t key) const {
    return FindCombatHurtInfoIn(combatHurtInfos, key);
}

// Hiding first also resets senseIcon to -1, which is what an out-of-range kind leaves behind. A
// valid kind whose model failed to load is still recorded: kind 2 sets senseIcon to 2 with nothing
// drawn. The time is stored in every case.
void CMainCharacter::ShowSenseIcon(int32_t kind, int32_t timeMs) {
    HideSenseIcons();
    if (kind >= 0 && kind <= 3) {
        senseIcon = kind;
        if (SceneNodeRef& icon = senseIcons[static_cast<size_t>(kind)]; icon != nullptr) {
            icon->setVisible(true);
        }
    }
    senseIconTimeMs = timeMs;
}

void CMainCharacter::HideSenseIcons() {
    for (SceneNodeRef& icon : senseIcons) {
        if (icon != nullptr) {
            icon->setVisible(false);
        }
    }
    senseIcon = -1;
}

CControlBtn* CMainCharacter::GetHudControlButton(int32_t index) const {
    IMenuService* menus = Services().menus;
    return menus != nullptr ? menus->GetIngameHudControl(index) : nullptr;
}

// Without the HUD or the button this answers false, so callers need no null check of their own.
bool CMainCharacter::IsHudControlReleasedRecently(int32_t index) const {
    const CControlBtn* control = GetHudControlButton(index);
    return control != nullptr && control->WasTappedRecently();
}

bool CMainCharacter::IsHudControlPressed(int32_t index) const {
    const CControlBtn* control = GetHudControlButton(index);
    return control != nullptr && control->pressed != 0;
}

// Compares the cached actionState with three state types; at its resting value of -1 the answer is
// false.
bool CMainCharacter::IsInCloseCombat() const {
    return actionState == 61 || actionState == 64 || actionState == 70;
}

