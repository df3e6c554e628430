// The hero's model and the small hooks other parts of the game call: the
// suit's model with optional hardware skinning, the suit swap on the living
// hero, the cut-scene bracket, the hero-side work of four graph actions and
// the camera's wall-idle flag.
#include "main_character.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "animation_component.h"
#include "camera_service.h"
#include "combat.h"
#include "enemy_objects.h"
#include "graph_instance.h"
#include "hero_conditions.h"
#include "kqf/console.h"
#include "menu_service.h"
#include "motion_component.h"
#include "object_manager.h"
#include "object_services.h"
#include "creation_context.h"
#include "param_group_set.h"
#include "quest_service.h"
#include "vertix/logger.h"
#include "vertix/scene/playback_controller.h"
#include "web_line.h"

namespace {

using vertix::scene::ISceneNode;

bool gHeroModelLoading = false;

// The boss type whose finisher places the hero at its battle range.
constexpr int32_t kFinisherBossType = 40013;

// The four effect texts of the stimulant item effects 5 and 6: before the
// swap on the old head ("d-"), after it on the new ("l-f-").
void spawnStimulants(CMainCharacter& hero, const char* prefix) {
    if (hero.IsItemEffectActive(5)) {
        hero.SpawnEffect(std::string(prefix) + "dummy_head-spark-stimulant_blue_loop");
    }
    if (hero.IsItemEffectActive(6)) {
        hero.SpawnEffect(std::string(prefix) + "dummy_head-spark-stimulant_red_loop");
    }
}

}  // namespace

bool CMainCharacter::IsHeroModelLoading() {
    return gHeroModelLoading;
}

void CMainCharacter::ApplyModelRecord(const ModelRecord& record) {
    gHeroModelLoading = true;
    ModelRecord suitRecord = record;
    std::string animationFile;
    std::string modelFile;
    if (const ICombatSkills* skills = Services().combatSkills;
        skills != nullptr && skills->GetCurrentSuitFiles(animationFile, modelFile) &&
        !modelFile.empty()) {
        suitRecord.fileName = modelFile;
        kqf::Console::Println("[suit] the hero wears suit %d: %s", skills->CurrentSuitId(),
                              modelFile.c_str());
    }

    const CParamGroupSet* settings = Services().renderSettings;
    const CParamBlock* shader = settings != nullptr ? settings->FindGroup("Shader") : nullptr;
    int32_t gpuSkinning = 0;
    if (shader != nullptr && shader->GetInt(FixedString128("GPUSkinning"), gpuSkinning) &&
        gpuSkinning != 0) {
        // The define reaches only the nodes built during this apply: the
        // copy is popped before any other model is loaded on this thread.
        CParamBlock options;
        options.Merge(CParamBlockStack::Top());
        options.SetString(FixedString128("ShaderCompileOptions"), kHardwareSkinningDefine);
        CParamBlockScope scope(options);
        CGameObject::ApplyModelRecord(suitRecord);
    } else {
        CGameObject::ApplyModelRecord(suitRecord);
    }

    for (const char* name : {"BRMLR_fa_01", "bottom"}) {
        if (ISceneNode* node = FindChildNodeNoCase(sceneNode.get(), name)) {
            node->setAutomaticCulling(0, 0);
        }
    }
    gHeroModelLoading = false;
}

void CMainCharacter::SetAnimationFile(const std::string& file, const char* clip) {
    if (animation == nullptr) {
        return;
    }
    animation->SetModelName(file);
    animation->Init();
    if (clip != nullptr) {
        animation->Play(clip, true, true, 0);
    }
}

void CMainCharacter::ReloadSuitModel() {
    // 1. The icons come off the old head.
    if (ISceneNode* head = FindChildNodeNoCase(sceneNode.get(), "duruduver_head")) {
        for (SceneNodeRef& icon : senseIcons) {
            if (icon != nullptr && icon->getParent() == head) {
                head->removeChild(icon.get());
            }
        }
    }
    // 2.
    spawnStimulants(*this, "d-");
    // 3. The speed lines attach again when the speed step needs them.
    if (runFastNodeAttached) {
        runFastNodeAttached = false;
        if (runFastNode != nullptr) {
            runFastNode->remove();
        }
    }
    // 4.
    std::string animationFile;
    std::string modelFile;
    const ICombatSkills* skills = Services().combatSkills;
    if (skills == nullptr || !skills->GetCurrentSuitFiles(animationFile, modelFile)) {
        vertix::logf(vertix::ELL_WARNING, "[hero] no suit record: the model stays as it is");
        return;
    }
    // 5.
    const std::string clip = GetCurrentAnimationName();
    const bool looping = IsAnimationLooping();
    float position = 0.0f;
    if (animation != nullptr) {
        if (auto timeline = animation->GetTimeline(); timeline != nullptr) {
            position = timeline->getTime() - timeline->getCurrentClipStart();
        }
    }
    // 6.
    if (sceneNode != nullptr) {
        sceneNode->remove();
        sceneNode = nullptr;
    }
    // 7.
    ModelRecord record;
    record.fileName = modelFile;
    ApplyModelRecord(record);
    SetupModel();
    AttachNodeToScene();
    SetAnimationFile(animationFile, "idle");
    // 8.
    RightHandNode() = SceneNodeRef(FindChildNodeNoCase(sceneNode.get(), "Bip001_R_Hand"));
    LeftHandNode() = SceneNodeRef(FindChildNodeNoCase(sceneNode.get(), "Bip001_L_Hand"));
    // 9.
    if (ISceneNode* head = FindChildNodeNoCase(sceneNode.get(), "duruduver_head")) {
        for (SceneNodeRef& icon : senseIcons) {
            if (icon != nullptr) {
                head->addChild(icon.get());
            }
        }
    } else {
        vertix::logf(vertix::ELL_WARNING, "[hero] suit model %s has no duruduver_head",
                     modelFile.c_str());
    }
    // 10.
    if (!clip.empty() && animation != nullptr) {
        animation->Play(clip, looping, true, 0);
        if (auto timeline = animation->GetTimeline(); timeline != nullptr) {
            timeline->setTime(timeline->getCurrentClipStart() + position);
        }
    }
    // 11. A carried object hangs on the new back.
    const CQuestService* quests = Services().quests;
    CGameObjectManager* objects = CGameObjectManager::GetInstance();
    CGameObject* carried = quests != nullptr && quests->carriedObject && objects != nullptr
                               ? objects->GetObject(attachedChildId)
                               : nullptr;
    if (carried != nullptr) {
        ISceneNode* back = FindChildNodeNoCase(sceneNode.get(), "back");
        ISceneNode* hang = FindChildNodeNoCase(carried->sceneNode.get(), "hangpoint");
        if (back != nullptr && hang != nullptr && carried->sceneNode != nullptr) {
            back->addChild(carried->sceneNode.get());
            carried->sceneNode->setPosition(-hang->getPosition());
        }
    }
    // 12.
    spawnStimulants(*this, "l-f-");
    // 13. The new model takes the hero's transform and pose at once.
    positionDirty = 1;
    scaleDirty = 1;
    ApplyMovement();
    // Only the new model is posed: a time-0 step of the whole scene would
    // move the scene clock for everything else.
    if (sceneNode != nullptr) {
        sceneNode->advanceAnimation(0.0f);
    }
}

void CMainCharacter::OnCutsceneStart() {
    SetVisible(false);
    for (CWebLine* line : {leftHandLine, rightHandLine}) {
        if (line != nullptr) {
            line->SetVisible(false);
        }
    }
    if (motion != nullptr) {
        motion->SetSpeed(0.0f);
        motion->SetSpeedAndAcceleration(0, 0);
    }
    if (runFastNodeAttached) {
        runFastNodeAttached = false;
        if (runFastNode != nullptr) {
            runFastNode->remove();
        }
    }
    swingInput = SwingInputBlock{};
}

void CMainCharacter::OnCutsceneEnd() {
    SetVisible(true);
    Activate();
    if (graph != nullptr) {
        graph->Stop();
    }
    if (motion != nullptr) {
        motion->SetSpeedAndAcceleration(-1, -1);
    }
    if (IObjectSoundManager* sound = Services().sound) {
        sound->StopGroup("MUSIC", -1.0f);
    }
    swingInput = SwingInputBlock{};
}

void CMainCharacter::ResetForScript() {
    scriptValue = 0;
    HideSenseIcons();
    if (auto* fighter = dynamic_cast<CCharacterCombat*>(combat.get())) {
        fighter->ClearFlags(1);
    }
}

void CMainCharacter::SetEngagedEnemiesFlag(bool on) {
    for (CGameObject* enemy : engagedEnemies) {
        enemy->scriptFlagA = on ? 1 : 0;
    }
}

void CMainCharacter::SetEngagedEnemiesUpdate(bool on) {
    for (CGameObject* enemy : engagedEnemies) {
        enemy->active = on ? 1 : 0;
    }
}

void CMainCharacter::PlaceForFinisher() {
    finishAnchorPoint = position;
    CGameObject* target = combat != nullptr ? combat->GetTarget() : nullptr;
    if (finishBossKind != 1 || target == nullptr || target->typeId != kFinisherBossType) {
        return;
    }
    float dx = position.x - target->position.x;
    float dy = position.y - target->position.y;
    const float length = std::sqrt(dx * dx + dy * dy);
    if (length > 0.0f) {
        dx /= length;
        dy /= length;
    }
    const auto* boss = dynamic_cast<const CBoss*>(target);
    const float reach = static_cast<float>((boss != nullptr ? boss->battleRange : 0) + 200);
    finishAnchorPoint =
        Vec3(target->position.x + dx * reach, target->position.y + dy * reach, position.z);
    MoveTo(finishAnchorPoint);
    ApplyMovement();
}

// Just pressed and still down: a tap that ended before the next update
// does not count.
bool CMainCharacter::IsHudControlJustPressed(int32_t index) const {
    const CControlBtn* control = GetIngameHudControlBtn(index);
    return control != nullptr && control->held != 0 && control->pressed != 0;
}

void CMainCharacter::OnAnimationChanged(const std::string& previous, const std::string& next) {
    if (next == "swing_dive" && previous != "swing_dive" && motion != nullptr) {
        // The dive shake's four settings are looked up here; nothing acts on
        // them yet.
    }
    IGameCamera* camera = Services().gameCamera;
    if (camera == nullptr) {
        return;
    }
    if (previous != next) {
        camera->SetWallIdle(false);
    }
    if (next == "idle_to_wall_idle") {
        camera->SetWallIdle(true);
    }
    if (previous == "idle_to_wall_idle") {
        camera->SetWallIdle(next != "wall_idle");
    }
}
