/*
 * Ties the sound manager to the running game in both directions. When the manager needs a fact, a
 * hook looks up the game object that owns it at the moment of the call and reports failure if that
 * object is absent, so sound can run before a level, hero or HUD exists. Requests to play go the
 * other way, from effects, game objects and menus through the one CGameSound into the manager.
 * Sounds that must be reachable later get an integer id in a table: Keep enters them, while Stop,
 * Find and DropFinished take them out. EnsureSoundManager has to come before anything that expects
 * an instance.
 */
#include "game_sound.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "GameDelegate/DeviceServices.h"
#include "action_services.h"
#include "application.h"
#include "game_save_sections.h"
#include "game_state.h"
#include "hud_manager.h"
#include "hud_quest_dialog.h"
#include "hud_tips.h"
#include "kqf/console.h"
#include "later_managers.h"
#include "main_character.h"
#include "motion_component.h"
#include "platform/bundle.h"
#include "save_game.h"
#include "settings_manager.h"
#include "sonmo/sound_pack.h"
#include "state_machine.h"
#include "vertix/device.h"
#include "vertix/io/file_system.h"
#include "vertix/io/read_file.h"
#include "vertix/scene/camera_scene_node.h"
#include "vertix/scene/scene_manager.h"
#include "vertix/timer.h"
#include "visual_manager.h"

namespace {

// Set by the constructor and cleared by the destructor, so creating the object is enough to
// register it. DestroySoundManager deletes through this pointer, which makes it the owner as well
// as the lookup.
CGameSound* gGameSound = nullptr;

vertix::CKqfDevice* SoundDevice() {
    CApplication* app = CApplication::PeekInstance();
    return app != nullptr ? app->GetDevice() : nullptr;
}

vertix::scene::CSceneManager* SceneManager() {
    vertix::CKqfDevice* device = SoundDevice();
    return device != nullptr ? device->getSceneManager() : nullptr;
}

// Null when there is no save manager or when the section under SAVE_PLAYTIME is of another class;
// callers then leave volumes alone.
CPlayTimeSaveSection* VolumesSection() {
    CSaveManager* save = CSaveManager::GetInstance();
    return save != nullptr ? dynamic_cast<CPlayTimeSaveSection*>(&save->Section(SAVE_PLAYTIME))
                           : nullptr;
}

// The compose blends and the poison's end belong to services the level does
// not have yet, so they do nothing, as an absent service would.
class CGameActionMedia : public IActionMedia {
public:
    void SetBlendTarget(float, float) override {}
    void RestoreBlendTarget() override {}
    void StartTimedBlendB(float) override {}
    void StartTimedBlendC(float) override {}
    void EndPoison(int32_t) override {}
    // The instance is looked up at each call, so this object may outlive the sound manager or be
    // made before it.
    void MuteGroupFor(const std::string& group, int32_t ms) override {
        if (CGameSound* sound = CGameSound::GetInstance()) {
            sound->Manager().MuteGroupFor(group.c_str(), ms);
        }
    }
};

}  // namespace

std::unique_ptr<IActionMedia> MakeGameActionMedia() {
    return std::make_unique<CGameActionMedia>();
}

CGameSound::CGameSound() {
    // Registered before the manager is built, so GetInstance already answers during that
    // construction; Manager() must not be used until the next statement has finished.
    gGameSound = this;
    mManager = std::make_unique<SonmoSoundManager>(this);
    SetTimeScaleSoundRoute(this);
}

CGameSound::~CGameSound() {
    // The route goes first: the crossfade methods use mManager without a null check, so a time
    // scale change arriving after the reset would crash.
    SetTimeScaleSoundRoute(nullptr);
    if (CVisualManager* visual = CVisualManager::GetInstance()) {
        visual->SetEffectSound(nullptr);
    }
    // Kept loops hold counted emitter handles; they are released while the manager still exists.
    mKept.clear();
    mManager.reset();
    if (gGameSound == this) {
        gGameSound = nullptr;
    }
}

CGameSound* CGameSound::GetInstance() {
    return gGameSound;
}

// --- What the manager asks of the game ---

std::string CGameSound::RootFolder() {
    return platform::BundlePath();
}

bool CGameSound::HeroPosition(float position[3]) {
    const CMainCharacter* hero = CMainCharacter::GetInstance();
    if (hero == nullptr) {
        return false;
    }
    position[0] = hero->position.x;
    position[1] = hero->position.y;
    position[2] = hero->position.z;
    return true;
}

// Fills the motion only when the hero has a motion component; on false the caller's struct is
// untouched.
bool CGameSound::HeroMotionOf(HeroMotion* motion) {
    const CMainCharacter* hero = CMainCharacter::GetInstance();
    if (hero == nullptr || !hero->motion) {
        return false;
    }
    const CMotionComponent& component = *hero->motion;
    motion->onGround = !component.falling;
    motion->speed = component.GetSpeed();
    motion->maxSpeed = component.GetMaxSpeed();
    motion->verticalSpeed = component.fallSpeed;
    motion->verticalSpeedLimit = component.fallSpeedMax;
    return true;
}

// The state reported is the name of the hero's current animation, or an empty string without a
// hero.
std::string CGameSound::HeroBehaviourState() {
    const CMainCharacter* hero = CMainCharacter::GetInstance();
    return hero != nullptr ? hero->GetCurrentAnimationName() : std::string();
}

bool CGameSound::HasSceneManager() {
    return SceneManager() != nullptr;
}

// Copies position, target and up vector into plain arrays, so the manager needs no engine vector
// types. On false the view is left as it was.
bool CGameSound::ActiveCamera(CameraView* view) {
    vertix::scene::CSceneManager* scene = SceneManager();
    vertix::scene::ICameraSceneNode* camera = scene != nullptr ? scene->getActiveCamera() : nullptr;
    if (camera == nullptr) {
        return false;
    }
    const vertix::core::vector3df point = camera->getSortPosition();
    const vertix::core::vector3df& target = camera->getTarget();
    const vertix::core::vector3df& up = camera->getUpVector();
    view->position[0] = point.x;
    view->position[1] = point.y;
    view->position[2] = point.z;
    view->target[0] = target.x;
    view->target[1] = target.y;
    view->target[2] = target.z;
    view->up[0] = up.x;
    view->up[1] = up.y;
    view->up[2] = up.z;
    return true;
}

int32_t CGameSound::TopStateType() {
    const CGameState* top = CStateMachine::GetGlobal().GetCurrentState();
    if (top == nullptr) {
        return -1;
    }
    // A state answers only whether it is of a type: the first one it is.
    for (int32_t type = 0; type < 64; ++type) {
        // The lowest matching number wins: a state that answers to both 3 and 7 is reported as 3.
        // One that answers only to 64 or above gives -1, the same as no state at all.
        if (top->IsType(type)) {
            return type;
        }
    }
    return -1;
}

bool CGameSound::HudVoiceWidgets(bool* dialogueShowsAny, bool* voiceTipsIdle) {
    // Only while the HUD's widgets exist (from each load of its screen to
    // its unload): a speaker of the quest bubble or a voice tip holds other
    // voices back.
    const CHudManager* hud = CHudManager::GetInstance();
    // The tips widget decides whether the HUD counts as loaded. When it is missing, both outputs
    // stay unwritten and the caller must go by the return value.
    const auto* tips =
        hud != nullptr ? dynamic_cast<const CHudTipsWidget*>(hud->GetWidget1()) : nullptr;
    if (tips == nullptr) {
        return false;
    }
    // A missing bubble does not fail the call; it just counts as nobody speaking.
    const auto* bubble = dynamic_cast<const CHudQuestDialog*>(hud->GetWidget(18));
    *dialogueShowsAny = bubble != nullptr && bubble->IsAnySpeakerActive();
    *voiceTipsIdle = tips->IsIdle();
    return true;
}

bool CGameSound::ArenaFight() {
    const CQuestManager* quests = CQuestManager::GetInstance();
    return quests != nullptr && quests->arenaFight;
}

uint32_t CGameSound::EngineTimeMs() {
    return static_cast<uint32_t>(vertix::CTimer::getTime());
}

bool CGameSound::AltitudeCurveOf(const char* layer, AltitudeCurve* curve) {
    const CSettingsManager* settings = CSettingsManager::GetInstance();
    static const FixedString128 kTable("SoundSettings");
    if (settings == nullptr || settings->FindBlock(layer, kTable) == nullptr) {
        return false;
    }
    // The results of these reads are not checked: true means the layer has a block in the table,
    // not that all five values were found in it.
    settings->GetBool(layer, FixedString128("mute"), curve->mute, kTable);
    settings->GetFloat(layer, FixedString128("top"), curve->top, kTable);
    settings->GetFloat(layer, FixedString128("bottom"), curve->bottom, kTable);
    settings->GetFloat(layer, FixedString128("left"), curve->left, kTable);
    settings->GetFloat(layer, FixedString128("right"), curve->right, kTable);
    return true;
}

float CGameSound::DeviceProfileFloat(const char* key, float fallback) {
    return GetDeviceProfileFloat(FixedString128(key), fallback);
}

std::string CGameSound::DeviceProfileString(const char* key, const char* fallback) {
    return GetDeviceProfileString(FixedString128(key), fallback);
}

bool CGameSound::DeviceProfileBool(const char* key, bool fallback) {
    return GetDeviceProfileBool(FixedString128(key), fallback);
}

void CGameSound::WriteOptionsSave() {
    CPlayTimeSaveSection* section = VolumesSection();
    // mManager is null while the manager is being constructed and, since reset clears the pointer
    // before deleting, while it is being destroyed. A save asked for from either place is dropped
    // here.
    if (section == nullptr || !mManager) {
        return;
    }
    float volumes[SoundVolumes::kGroupCount];
    mManager->SaveVolumes(volumes);
    for (int32_t i = 0; i < SoundVolumes::kGroupCount; ++i) {
        section->volumes.volumes[static_cast<size_t>(i)] = volumes[i];
    }
    section->Save();
}

// The leading :: in the body picks the free function of the same name; without it the method would
// call itself without end.
void CGameSound::PauseMusicIfOtherAudioPlays() {
    ::PauseMusicIfOtherAudioPlays();
}

bool CGameSound::ReadGameFile(const char* name, std::vector<uint8_t>* bytes) {
    vertix::CKqfDevice* device = SoundDevice();
    vertix::io::CFileSystem* files = device != nullptr ? device->getFileSystem() : nullptr;
    if (files == nullptr) {
        return false;
    }
    const vertix::Ref<vertix::io::IReadFile> file = files->createAndOpenFile(name);
    if (!file) {
        return false;
    }
    // The limit is 1 << 26, or 67,108,864 bytes; a file of exactly that size is still accepted.
    // The check comes before the resize so that a bad size never turns into a huge allocation.
    const int64_t size = file->getSize();
    // The tables the manager reads are small; a size past this is damage.
    if (size < 0 || size > (int64_t{1} << 26)) {
        return false;
    }
    bytes->resize(static_cast<size_t>(size));
    // An empty file succeeds without a read. After a short read the result is false but the vector
    // keeps its new size, so its content must not be used.
    return size == 0 || file->read(bytes->data(), static_cast<uint32_t>(size)) == size;
}

// --- The slow motion's route ---

void CGameSound::StartAux2Crossfade(int32_t ms) {
    // Aux2 maps to the low-pass fade in and Aux1, below, to the fade out; swapping them would
    // reverse the slow motion's effect.
    mManager->StartLowpassFadeIn(ms);
}

void CGameSound::StartAux1Crossfade(int32_t ms) {
    mManager->StartLowpassFadeOut(ms);
}

// --- Played effects ---

sonmo::EmitterHandle CGameSound::PlaySound(const std::string& name,
                                           const vertix::core::vector3df& position,
                                           const char* state, bool replace, bool distanceCulling) {
    const float at[3] = {position.x, position.y, position.z};
    // Only logs; the play request goes on to the manager whether or not the name is known.
    ReportMissing(name.c_str());
    return mManager->PlaySound(name.c_str(), at, state, replace, distanceCulling);
}

void CGameSound::StopSound(const sonmo::EmitterHandle& emitter) {
    // Works on a copy, so whatever the manager does to the handle it is given, the caller's own
    // handle stays unchanged.
    sonmo::EmitterHandle stopped = emitter;
    mManager->StopSound(stopped);
}

// --- Game objects' sounds ---

sonmo::EmitterHandle CGameSound::EmitterOf(const KeptEmitter& kept) const {
    // A held handle marks a loop. Anything else is looked up by engine id at each call, and the
    // result is a temporary reference that should not be stored.
    if (!kept.held.IsEmpty()) {
        return kept.held;
    }
    return sonmo::GetSonmoEngine()->FindEmitter(kept.emitterId);
}

// Const because Keep's table is mutable and dropping ended sounds changes no answer: Find would
// reject the same ids.
void CGameSound::DropFinished() const {
    sonmo::SonmoEngine* engine = sonmo::GetSonmoEngine();
    for (auto it = mKept.begin(); it != mKept.end();) {
        if (!engine->IsEmitterValid(EmitterOf(it->second))) {
            it = mKept.erase(it);
        } else {
            ++it;
        }
    }
    // The next walk waits until the table has doubled: each play pays a
    // constant share of the walks however many ids are kept.
    mDropAt = std::max<size_t>(kFirstDropAt, mKept.size() * 2);
}

DistrictWeights CGameSound::GetDistrictWeights() const {
    DistrictWeights weights{};
    for (int32_t d = 0; d < EDistrictCount; ++d) {
        weights[static_cast<size_t>(d)] = mManager->DistrictWeight(d);
    }
    return weights;
}

SoundEmitterHandle CGameSound::PlaySound(const std::string& name,
                                         const vertix::core::vector3df& position,
                                         const std::string& event, int32_t replace, int32_t cull) {
    const float at[3] = {position.x, position.y, position.z};
    ReportMissing(name.c_str());
    // An empty event is passed as null, meaning no state, rather than as a state with an empty
    // name.
    sonmo::EmitterHandle emitter = mManager->PlaySound(
        name.c_str(), at, event.empty() ? nullptr : event.c_str(), replace != 0, cull != 0);
    return Keep(emitter, name, event);
}

SoundEmitterHandle CGameSound::Keep(const sonmo::EmitterHandle& emitter, const std::string& name,
                                    const std::string& state) {
    if (emitter.IsEmpty()) {
        return SoundEmitterHandle();
    }
    // Runs before the new entry is added, so the emitter being kept cannot be dropped by its own
    // walk.
    if (mKept.size() >= mDropAt) {
        DropFinished();
    }
    // Ids wrap past the int range; -1 stays the invalid handle and a live id
    // is never handed out twice.
    do {
        // Counting starts from 0, so the first id is 1, and after INT32_MAX it returns to 1. The
        // loop skips ids still in the table, such as a long-running loop that was given id 1.
        mNextId = mNextId == INT32_MAX ? 1 : mNextId + 1;
    } while (mKept.count(mNextId) != 0);
    const SoundEmitterHandle handle{mNextId};
    // A loop is held until it is stopped. Of a one-shot only the engine's
    // id is kept, no reference: the engine destroys it once it has played
    // out, and its stream, its buffers and its open file go with it.
    KeptEmitter& kept = mKept[handle.id];
    kept = KeptEmitter{emitter.GetId(), sonmo::EmitterHandle(), name, state};
    // This must be asked while the caller's handle is alive, as it decides whether the table keeps
    // a reference of its own.
    if (sonmo::GetSonmoEngine()->IsEmitterLooping(emitter)) {
        kept.held = emitter;
    }
    return handle;
}

// Looks up and prunes in one step: an id whose emitter has ended is erased here. The returned
// pointer lasts only until that entry is removed, which a later Find, Stop or play may do.
const CGameSound::KeptEmitter* CGameSound::Find(SoundEmitterHandle emitter) const {
    const auto it = mKept.find(emitter.id);
    if (it == mKept.end()) {
        return nullptr;
    }
    if (!sonmo::GetSonmoEngine()->IsEmitterValid(EmitterOf(it->second))) {
        mKept.erase(it);
        return nullptr;
    }
    return &it->second;
}

// Not a pure read: through Find it may erase the entry, so do not call it while walking mKept.
bool CGameSound::IsValid(SoundEmitterHandle emitter) const {
    return Find(emitter) != nullptr;
}

void CGameSound::Stop(SoundEmitterHandle emitter) {
    const auto it = mKept.find(emitter.id);
    if (it == mKept.end()) {
        return;
    }
    // Taken before the erase, because the entry may hold the loop's handle. Find is not used, so
    // an id whose emitter has ended is still removed; an unknown or already stopped id returned
    // earlier.
    sonmo::EmitterHandle stopped = EmitterOf(it->second);
    mManager->StopSound(stopped);
    mKept.erase(it);
}

void CGameSound::SetPosition(SoundEmitterHandle emitter, const vertix::core::vector3df& position) {
    if (const KeptEmitter* kept = Find(emitter)) {
        const float at[3] = {position.x, position.y, position.z};
        mManager->SetEmitterPosition(EmitterOf(*kept), at);
    }
}

void CGameSound::SendState(SoundEmitterHandle emitter, const std::string& state) {
    const auto it = mKept.find(emitter.id);
    // Find may erase the very entry the iterator points to. It then returns null and the method
    // leaves, so the iterator is never used after the erase.
    if (it == mKept.end() || Find(emitter) == nullptr) {
        return;
    }
    // Remembered in the table as well as sent, so that Find can show the last state of a playing
    // sound.
    it->second.state = state;
    mManager->SetMusicState(EmitterOf(it->second), state.c_str());
}

void CGameSound::StopMusic() {
    mManager->StopMusic();
}

void CGameSound::SetMusicState(const std::string& state) {
    mManager->SetCurrentMusicState(state.c_str());
}

void CGameSound::StopGroup(const std::string& group, float fadeSeconds) {
    mManager->StopGroup(group.c_str(), fadeSeconds);
}

void CGameSound::BlockSound(const std::string& name, int32_t ms) {
    mManager->BlockSound(name.c_str(), ms);
}

void CGameSound::PlayInterfaceSound(const char* name) {
    if (name == nullptr) {
        return;
    }
    // Noted before the pack is consulted, so the list shows requests and not successes. A ninth
    // name pushes out the oldest.
    mInterfaceAsked.emplace_back(name);
    if (mInterfaceAsked.size() > 8) {
        mInterfaceAsked.pop_front();
    }
    ReportMissing(name);
    mManager->PlayAtListener(name);
}

// Follows the same keeping rules as object sounds, with an empty state, but does not add to the
// list of interface sounds asked for. A null name gives the invalid handle.
SoundEmitterHandle CGameSound::PlayKeptInterfaceSound(const char* name) {
    if (name == nullptr) {
        return SoundEmitterHandle();
    }
    ReportMissing(name);
    return Keep(mManager->PlayAtListener(name), name, std::string());
}

void CGameSound::ReportMissing(const char* name) {
    // The insert into mReported stands last in the condition on purpose: a name is marked as
    // reported only when all other tests have passed. One asked for before the pack has loaded can
    // therefore still be reported later.
    sonmo::SonmoSoundPackXML* pack = mManager->Pack();
    // Without a loaded pack every name is missing: nothing to tell.
    if (name == nullptr || *name == '\0' || pack == nullptr || pack->FindSoundIndex(name) >= 0 ||
        pack->FindEventIndex(name) >= 0 || !mManager->PackLoaded() ||
        !mReported.insert(name).second) {
        return;
    }
    kqf::Console::Println("[sound] the sound pack has no sound \"%s\"", name);
}

SonmoSoundManager& EnsureSoundManager() {
    if (gGameSound == nullptr) {
        // The result is not stored because the constructor registers itself in gGameSound, which
        // the return below relies on.
        new CGameSound();
    }
    return gGameSound->Manager();
}

void DestroySoundManager() {
    // Harmless when none exists, since deleting null does nothing. The destructor clears the
    // pointer, so a later EnsureSoundManager builds a fresh instance.
    delete gGameSound;
}

void ApplySavedSoundVolumes() {
    SonmoSoundManager& sound = EnsureSoundManager();
    // Without a play-time section the manager keeps the volumes it already has. Loading comes
    // before the device music check, so that the check sees the player's saved volumes.
    if (const CPlayTimeSaveSection* section = VolumesSection()) {
        sound.LoadVolumes(section->volumes.volumes.data());
    }
    sound.CheckDeviceMusic();
}

// --- The quests' sound calls ---

void CQuestManager::LoadConfiguration() {
    // Unlike EnsureSoundManager, the quest calls never create a manager; with none present they do
    // nothing.
    if (SonmoSoundManager* sound = SonmoSoundManager::GetInstance()) {
        sound->LoadMissionAmbienceTable();
    }
}

void CQuestManager::StartMissionTension(const std::string& key) {
    if (SonmoSoundManager* sound = SonmoSoundManager::GetInstance()) {
        sound->MissionAmbience().StartTension(key);
    }
}

void CQuestManager::StopMissionTension(const std::string& key) {
    if (SonmoSoundManager* sound = SonmoSoundManager::GetInstance()) {
        sound->MissionAmbience().StopSound(key);
    }
}
