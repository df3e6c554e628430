/*
 * Turns sound names into playing emitters and runs music, flight wind and world ambience from one
 * object that the game ticks through Update. A play goes from its name through the block list, the
 * pack's parameters and the quality and voice filters to a data source and an emitter; the name's
 * prefix then decides whether it takes the music slot, the ambient slot or neither. Ambience
 * layers live in mLayers and call back through OnAmbienceEvent into PlaySound, which may itself
 * start or stop layers, so a stop is queued and finished by the next UpdateAmbience. Game
 * positions are in centimetres and are scaled by 0.01 on the way to the engine. Teardown order
 * matters, because the buses and the decoding thread still reach objects this one owns.
 */
#include "sonmo_sound_manager.h"

#include <strings.h>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

#include "Ambiences/ambience.h"
#include "VehicleSounds/vs_decoding.h"
#include "hq_reverb/hq_reverb.h"
#include "sonmo/file_system.h"
#include "sonmo/lowpass_filter.h"
#include "sonmo/sound_pack.h"
#include "sonmo_minibus_system.h"

namespace {

// Set by the constructor and cleared by the destructor. OnAmbienceEvent is static and finds the
// manager through it.
SonmoSoundManager* gInstance = nullptr;

bool StartsWith(const char* text, const char* prefix) {
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}
bool StartsWithNoCase(const char* text, const char* prefix) {
    return strncasecmp(text, prefix, std::strlen(prefix)) == 0;
}
bool EqualsNoCase(const char* a, const char* b) {
    return strcasecmp(a, b) == 0;
}

// Test this before IsMusic: a name such as "m_amb_x" also begins with "m_", so the reverse order
// would put ambient music in the main music slot.
bool IsAmbientMusic(const char* name) {
    return StartsWith(name, "m_amb") || StartsWith(name, "ev_m_amb");
}
bool IsMusic(const char* name) {
    return StartsWith(name, "m_") || StartsWith(name, "ev_m_") || std::strcmp(name, "ev_race") == 0;
}
bool IsVoiceOver(const char* name) {
    return StartsWithNoCase(name, "vo_") || StartsWithNoCase(name, "ev_vo_");
}
// The groups whose volumes SaveVolumes reads. A persistent change to another group, such as an
// ambience group, does not write the save.
bool IsSavedGroup(const char* name) {
    for (const char* group : {"SFX", "MUSIC", "VO", "master"}) {
        if (EqualsNoCase(name, group)) {
            return true;
        }
    }
    return false;
}

// Keeps the newest names with the oldest at the front. With a limit of 4, a fifth name pushes out
// the first.
void PushRecent(std::deque<std::string>& list, const char* name, size_t limit) {
    list.emplace_back(name);
    while (list.size() > limit) {
        list.pop_front();
    }
}

// Indexed by district, in the same order as the names in SetDistrictNames; reordering one without
// the other pairs a district's map with another's layers.
const char* const kDistrictBitmapFiles[EDistrictCount] = {
    "bmDowntown.out", "bmBeach.out", "bmPark.out", "bmPier.out", "bmPlaza.out"};

}  // namespace

// --- Start-up and shutdown ---

SonmoSoundManager::SonmoSoundManager(ISoundGameHooks* hooks) : mHooks(hooks), mMission(this) {
    // Stands in for a null hooks pointer, so the rest of the class can call mHooks without a test.
    // Its defaults report no hero and no camera, which keeps ambience layers and wind updates from
    // starting.
    static ISoundGameHooks sNoGame;
    if (mHooks == nullptr) {
        mHooks = &sNoGame;
    }
    gInstance = this;
    // SendWindRpm changes the rpm alone, so this gear goes out with each wind update.
    mWindParams.gear = -1;
    mReverb = std::make_unique<sonmo::HqReverb>();
    mLowpass = std::make_unique<sonmo::LowPassFilter>(1000.0f);
    mPack = std::make_unique<sonmo::SonmoSoundPackXML>();
    mWind = std::make_unique<vehicle_sounds::VehicleSounds>();

    // The engine must be initialised before the DSPs, routings and the wind generator are attached
    // to its buses below.
    mEngine = sonmo::GetSonmoEngine();
    mEngine->Initialize();
    SetDistrictNames();

    const std::string root = mHooks->RootFolder() + "/";
    const std::string packPath = root + "audio/veld2_sonmo_sdd.xml";
    const std::string archivePath = root + "audio.bin";
    const std::string reverbPath =
        root + "audio/soundpack/SFX/ambiance/reverb_presets/veld2_reverb.fxb";
    const std::string ambientPath = root + "audio/soundpack/MUSIC/Ambient/m_ambient.zwa";

    sonmo::FileSystemInterface* files = sonmo::SonmoNewFileSystem();
    // Without a file system the manager still exists, but no pack, bitmap or wind is loaded.
    // mHasFileSystem stays false, so the destructor does not delete one.
    if (files == nullptr) {
        return;
    }
    mHasFileSystem = true;
    files->AddArchive(archivePath.c_str(), true, true, true);
    // The pack reader scales every bank's playbacks by the ratio as it loads.
    sonmo::SonmoSoundPackXML::s_maxPlaybacksRatio =
        mHooks->DeviceProfileFloat("SonmoMaxPlaybacksRatio", 1.0f);
    mQuality = mHooks->DeviceProfileString("SonmoSoundPlayDevFilter", "high");
    mPackLoaded = mPack->LoadXML(packPath.c_str());
    sonmo_ambiences::LoadAmbiences(ambientPath.c_str());
    sonmo_ambiences::AddAmbiences("audio/soundpack/SFX/ambiance/sfx_ambiant.zwa");
    mPack->RegisterGroups();
    mPack->RegisterBanks();
    const bool useReverb = mHooks->DeviceProfileBool("SonmoUseReverb", true);
    const bool useLowpass = mHooks->DeviceProfileBool("SonmoUseLowpassFilter", true);
    if (useReverb) {
        mReverb->LoadBank(reverbPath.c_str());
        mReverb->SelectPreset("VELD2_outdoor", 0.0f);
        mEngine->SetBusDSP("AUX1", mReverb.get());
    }
    if (useLowpass) {
        mEngine->SetBusDSP("AUX2", mLowpass.get());
    }
    // AUX1 starts at 0 and 1, AUX2 at 1 and 0. The AUX2 pair is the starting point of
    // StartLowpassFadeIn and the end point of StartLowpassFadeOut, so changing it here would make
    // the first fade jump.
    mEngine->SetRoutingVolume("AUX1", "MASTER", 2, 0.0f, 1.0f, 1.0f);
    mEngine->SetRoutingVolume("AUX2", "MASTER", 2, 1.0f, 0.0f, 1.0f);
    mWind->Init("mc_fly_wind.zwvs", "Configuration0");
    mEngine->AttachDataGeneratorToBus(mWind.get(), "AUX1");
    for (int32_t d = 0; d < EDistrictCount; ++d) {
        mBitmaps[d].Load(files, kDistrictBitmapFiles[d]);
    }
    mWind->Play(true);
}

SonmoSoundManager::~SonmoSoundManager() {
    // The layers go first, while the engine and the loaded ambience definitions are still there;
    // UnloadAmbiences comes after the last layer is destroyed.
    StopAllAmbienceLayers();
    for (const std::string& name : mRemovalQueue) {
        mLayers.erase(name);
    }
    mRemovalQueue.clear();
    mLayers.clear();
    mEngine->StopGroup("master");
    // The buses hold raw pointers to the reverb and the low-pass, so both are taken off here, well
    // before their owners are reset at the end.
    mEngine->RemoveBusDSP("AUX1");
    mEngine->RemoveBusDSP("AUX2");
    // The buses outlive the engine: a wind left attached would be mixed
    // after it is freed.
    sonmo::MiniBusManager::GetInstance()->DetachDataGenerator(mWind.get());
    sonmo_ambiences::UnloadAmbiences();
    // The handles and the shared sources are dropped while the engine they refer to still exists.
    mMusic = sonmo::EmitterHandle();
    mAmbienceMusic = sonmo::EmitterHandle();
    mDecodedSources.clear();
    sonmo::DestroySonmoEngine();
    // The wind's package files close through the engine's file system, on
    // the decoding thread once no voice reads them: the file system goes
    // only after that thread has destroyed them.
    mWind.reset();
    vehicle_sounds::VSDecodingManager* decoding = vehicle_sounds::VSDecodingManager::GetInstance();
    // Waits until the four counts add up to zero, but for no more than 200 sleeps of 5 ms, about
    // one second, so shutdown cannot hang on the decoding thread.
    for (int i = 0; i < 200; ++i) {
        int32_t counts[4] = {};
        decoding->Counts(&counts[0], &counts[1], &counts[2], &counts[3]);
        if (counts[0] + counts[1] + counts[2] + counts[3] == 0) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (mHasFileSystem) {
        sonmo::SonmoDeleteFileSystem();
    }
    for (DistrictBitmap& bitmap : mBitmaps) {
        bitmap.Clear();
    }
    mPack.reset();
    mLowpass.reset();
    mReverb.reset();
    // A newer manager may have taken over the pointer; clearing it without this test would
    // disconnect that one.
    if (gInstance == this) {
        gInstance = nullptr;
    }
}

SonmoSoundManager* SonmoSoundManager::GetInstance() {
    return gInstance;
}

// Builds the names that UpdateZones uses. For "beach" they are the layers "zwa_beach" and
// "zwa_sky_beach" and the volume group "amb_zwa_gd_lp_beach".
void SonmoSoundManager::SetDistrictNames() {
    const char* names[EDistrictCount] = {"downtown", "beach", "park", "pier", "plaza"};
    for (int32_t d = 0; d < EDistrictCount; ++d) {
        mDistricts[d].ambienceLayer = std::string("zwa_") + names[d];
        mDistricts[d].skyLayer = std::string("zwa_sky_") + names[d];
        mDistricts[d].groundLoopGroup = std::string("amb_zwa_gd_lp_") + names[d];
        mDistricts[d].level = 0.0f;
    }
}

// --- Playing ---

bool SonmoSoundManager::IsSoundAllowed(const char* name) {
    auto found = mBlocked.find(name);
    if (found == mBlocked.end()) {
        return true;
    }
    // Strictly later than the stored time: a 500 ms block set at 1000 still holds at 1500 and ends
    // at 1501. The expired entry is erased on this query, so the map does not keep old blocks of
    // names that are played again.
    if (mHooks->EngineTimeMs() > static_cast<uint32_t>(found->second)) {
        mBlocked.erase(found);
        return true;
    }
    return false;
}

// Judges an entry by its first custom parameter; an entry without one passes at every quality.
// "low" drops the RMONLOW and RMONMED prefixes, "mid" drops RMONMED alone, and other settings let
// everything through.
bool SonmoSoundManager::PassesQualityFilter(const sonmo::EmitterParams& params) const {
    if (params.customParameterCount <= 0 || params.customParameters == nullptr ||
        params.customParameters[0] == nullptr) {
        return true;
    }
    const char* first = params.customParameters[0];
    if (mQuality == "low") {
        return std::strncmp(first, "RMONLOW", 7) != 0 && std::strncmp(first, "RMONMED", 7) != 0;
    }
    if (mQuality == "mid") {
        return std::strncmp(first, "RMONMED", 7) != 0;
    }
    return true;
}

// Applies while the top game state is 3, and then to voice names alone. While the dialogue widget
// shows an entry, only mission voices pass; otherwise other voices also pass as long as the
// voice-tips widget is idle. If the HUD widgets are missing, nothing is held back.
bool SonmoSoundManager::PassesVoiceFilter(const char* name, const sonmo::EmitterParams& params) {
    if (mHooks->TopStateType() != 3) {
        return true;
    }
    // -2 means not looked up yet and -1 means the pack has no such group, so the lookup runs once,
    // on the first play in this state.
    if (mVoiceGroup == -2) {
        // The pack's group index, remembered as the engine's id of that group
        // (the one the emitter parameters carry).
        mVoiceGroup =
            mPack->GetGroupIndex("VO_MISSION") >= 0 ? mEngine->GetGroupId("VO_MISSION") : -1;
    }
    if (!IsVoiceOver(name)) {
        return true;
    }
    bool dialogueShowsAny = false;
    bool voiceTipsIdle = true;
    if (!mHooks->HudVoiceWidgets(&dialogueShowsAny, &voiceTipsIdle)) {
        return true;
    }
    const bool missionVoice = mVoiceGroup >= 0 && params.groupId == mVoiceGroup;
    if (dialogueShowsAny) {
        return missionVoice;
    }
    return voiceTipsIdle || missionVoice;
}

// Gives a sound that is not 3D a volume that falls with distance from the camera. position is in
// centimetres, reference and maximum in metres. Without a camera the result is 0, so the sound
// plays silently.
float SonmoSoundManager::ComputeFlatDistanceGain(const float* position, float reference,
                                                 float maximum) {
    ISoundGameHooks::CameraView camera;
    if (!mHooks->ActiveCamera(&camera)) {
        return 0.0f;
    }
    // The middle value of the curve, returned before the division below could divide by a range
    // close to zero.
    if (std::fabs(maximum - reference) < 0.01f) {
        return 0.505f;
    }
    float squared = 0.0f;
    for (int i = 0; i < 3; ++i) {
        const float delta = position[i] - camera.position[i];
        squared += delta * delta;
    }
    const float d = std::sqrt(squared) * 0.01f;
    if (d < reference) {
        return 1.0f;
    }
    if (d > maximum) {
        return 0.01f;
    }
    // Half a cosine wave from 1.0 at reference to 0.01 at maximum, joining the two constants above
    // without a step. With reference 10 and maximum 30, a distance of 20 gives cos(pi/2), about 0,
    // and so 0.505.
    return 0.495f * std::cos((d - reference) * 3.14159f / (maximum - reference)) + 0.505f;
}

sonmo::DataHandle SonmoSoundManager::LoadSource(int32_t soundIndex,
                                                const sonmo::DataSourceParams& source) {
    // Other load modes get a new source for each play, so two plays of such an entry do not share
    // one.
    if (source.loadMode != sonmo::kLoadAndDecode && source.loadMode != sonmo::kLoadToRam) {
        return mEngine->LoadDataSource(source);
    }
    // An entry held in memory is decoded (or read) once, and its plays
    // share the buffer (each keeps its own position in it): loading at every
    // play held a buffer per play for as long as the play lasted. An entry
    // that failed to load stays failed rather than being tried, and logged,
    // again at each play, until it has been idle for kIdleSourceMs.
    auto found = mDecodedSources.find(soundIndex);
    if (found != mDecodedSources.end() && mEngine->IsDataSourceValid(found->second.data)) {
        found->second.idleMs = 0;
        return found->second.data;
    }
    sonmo::DataHandle data = mEngine->LoadDataSource(source);
    mDecodedSources[soundIndex] = SharedSource{data, 0};
    return data;
}

// Counts up the time each shared source has gone without a playing emitter and drops it at
// kIdleSourceMs. With 33 ms frames that is the 304th idle frame (304 x 33 = 10032). A negative
// elapsed time counts as zero.
void SonmoSoundManager::ReleaseIdleSources(int32_t elapsedMs) {
    for (auto it = mDecodedSources.begin(); it != mDecodedSources.end();) {
        SharedSource& shared = it->second;
        if (mEngine->IsDataSourcePlaying(shared.data)) {
            shared.idleMs = 0;
        } else {
            shared.idleMs += std::max(0, elapsedMs);
        }
        // The source dies with its last handle once no emitter plays it.
        it = shared.idleMs >= kIdleSourceMs ? mDecodedSources.erase(it) : std::next(it);
    }
}

// The path of every play. Refusals come back as an empty handle: blocked name, unknown label,
// filtered entry, unusable source, culled position or failed emitter. With replace false, music
// plays without touching the music slot, and StopMusic will not reach it.
sonmo::EmitterHandle SonmoSoundManager::PlaySound(const char* name, const float* position,
                                                  const char* state, bool replace, bool cull) {
    if (name == nullptr || name[0] == '\0' || !IsSoundAllowed(name)) {
        return sonmo::EmitterHandle();
    }
    // A caller without a position plays at the origin rather than reading
    // through a null pointer.
    static const float kOrigin[3] = {0.0f, 0.0f, 0.0f};
    if (position == nullptr) {
        position = kOrigin;
    }
    sonmo::EmitterParams params;
    if (!mPack->GetEmitterInfoByLabel(name, &params) || !PassesQualityFilter(params) ||
        !PassesVoiceFilter(name, params)) {
        return sonmo::EmitterHandle();
    }
    params.relative = false;
    sonmo::DataSourceParams source;
    if (!mPack->GetDataSourceInfo(params.soundIndex, &source)) {
        return sonmo::EmitterHandle();
    }
    sonmo::DataHandle data = LoadSource(params.soundIndex, source);
    if (!mEngine->IsDataSourceValid(data)) {
        return sonmo::EmitterHandle();
    }
    if (params.is3D) {
        float hero[3];
        // The cull compares squared metres and so needs no root. It is skipped when there is no
        // hero, and a sound exactly at maxDistance still plays.
        if (cull && mHooks->HeroPosition(hero)) {
            float squared = 0.0f;
            for (int i = 0; i < 3; ++i) {
                const float delta = position[i] * 0.01f - hero[i] * 0.01f;
                squared += delta * delta;
            }
            if (squared > params.maxDistance * params.maxDistance) {
                return sonmo::EmitterHandle();
            }
        }
        for (int i = 0; i < 3; ++i) {
            params.position[i] = position[i] * 0.01f;
        }
    } else if (params.maxDistance < 50000.0f) {
        params.gain *=
            ComputeFlatDistanceGain(position, params.referenceDistance, params.maxDistance);
    }
    sonmo::EmitterHandle emitter = mEngine->CreateEmitter(data, params);
    if (!mEngine->IsEmitterValid(emitter)) {
        return sonmo::EmitterHandle();
    }
    if (state != nullptr && state[0] != '\0') {
        mEngine->Play(emitter, state);
    } else {
        mEngine->Play(emitter);
    }
    bool musicList = false;
    if (IsAmbientMusic(name)) {
        // Ambient music displaces the main music. StopSound empties mMusic and asks for the
        // "m_ambient" layer, which changes nothing if that layer is the one now playing this
        // sound.
        StopSound(mMusic);
        mAmbienceMusic = emitter;
        musicList = true;
    } else if (IsMusic(name)) {
        if (replace) {
            // Stopping the old music starts the "m_ambient" layer again, so the layer is stopped
            // after it. In the reverse order, the restarted layer would go on playing ambient
            // music under the new track.
            StopSound(mMusic);
            StopAmbienceLayer("m_ambient");
            StopSound(mAmbienceMusic);
            mMusic = emitter;
        }
        musicList = true;
    } else if (mEngine->GetState(emitter) != 0) {
        PushRecent(mRecentSounds, name, 6);
    }
    if (musicList && mEngine->GetGain(emitter) > 0.0001f) {
        PushRecent(mRecentMusic, name, 4);
    }
    return emitter;
}

// The engine keeps the listener in metres while PlaySound expects centimetres, hence the factor of
// 100. Culling is off, so the listener's distance from the hero does not matter.
sonmo::EmitterHandle SonmoSoundManager::PlayAtListener(const char* name) {
    float listener[3] = {};
    mEngine->GetListenerPosition(&listener[0], &listener[1], &listener[2]);
    for (float& value : listener) {
        value *= 100.0f;
    }
    return PlaySound(name, listener, nullptr, true, false);
}

void SonmoSoundManager::StopSound(sonmo::EmitterHandle& emitter) {
    if (emitter.IsEmpty() || !mEngine->IsEmitterValid(emitter)) {
        return;
    }
    mEngine->Stop(emitter);
    // Compared before the handle is emptied below; afterwards there would be nothing left to tell
    // music from another sound.
    const bool wasMusic = !mMusic.IsEmpty() && emitter == mMusic;
    // The caller's handle may be the music handle itself: empty both before
    // the ambience starts, which may replace the ambient emitter.
    emitter = sonmo::EmitterHandle();
    if (wasMusic) {
        mMusic = sonmo::EmitterHandle();
        StartAmbienceLayer("m_ambient");
    }
}

void SonmoSoundManager::StopMusic() {
    StopSound(mMusic);
}

// Moves interactive music to another state. A state beginning with "outro" gives up the music slot
// at once, while the emitter plays its ending, so ambient music can return under it and a later
// StopMusic does not cut the ending short.
void SonmoSoundManager::SetMusicState(const sonmo::EmitterHandle& emitter, const char* state) {
    if (emitter.IsEmpty() || state == nullptr) {
        return;
    }
    mEngine->SetInteractiveState(emitter, state);
    if (!mMusic.IsEmpty() && emitter == mMusic && StartsWith(state, "outro")) {
        mMusic = sonmo::EmitterHandle();
        StartAmbienceLayer("m_ambient");
    }
}

void SonmoSoundManager::SetCurrentMusicState(const char* state) {
    // A copy, because SetMusicState may empty mMusic while its parameter still refers to the
    // handle it was given.
    const sonmo::EmitterHandle music = mMusic;
    SetMusicState(music, state);
}

void SonmoSoundManager::SetEmitterPosition(const sonmo::EmitterHandle& emitter,
                                           const float position[3]) {
    if (emitter.IsEmpty() || position == nullptr) {
        return;
    }
    mEngine->SetPosition(emitter, position[0] * 0.01f, position[1] * 0.01f, position[2] * 0.01f);
}

void SonmoSoundManager::BlockSound(const char* name, int32_t ms) {
    if (name == nullptr || ms <= 0) {
        return;
    }
    // A second block on the same name replaces the first, even when it ends sooner.
    mBlocked[name] = static_cast<int32_t>(mHooks->EngineTimeMs() + static_cast<uint32_t>(ms));
}

std::string SonmoSoundManager::DescribeState() const {
    std::string text;
    for (const std::string& name : mRecentSounds) {
        text += name + "\n";
    }
    // Fills the sounds up to seven lines, so the music begins on the eighth however many sounds
    // there are: two sounds are followed by five blank lines.
    for (size_t i = mRecentSounds.size(); i < 7; ++i) {
        text += "\n";
    }
    for (const std::string& name : mRecentMusic) {
        text += name + "\n";
    }
    return text;
}

// --- Volumes, pause and the frame ---

void SonmoSoundManager::SetGroupVolume(const char* name, bool persist, float volume,
                                       float fadeSeconds) {
    if (name == nullptr) {
        return;
    }
    // Music going from silent to audible may clash with the device's own player. The old volume
    // has to be read here, before the new one is set.
    if (persist && EqualsNoCase(name, "MUSIC") && volume > 0.001f &&
        mEngine->GetGroupVolume("MUSIC") < 0.00001f) {
        mHooks->PauseMusicIfOtherAudioPlays();
    }
    if (fadeSeconds > 0.0f) {
        mEngine->SetGroupVolume(name, volume, fadeSeconds);
    } else {
        mEngine->SetGroupVolume(name, volume);
    }
    // Comes after the change because the save's writer reads the volumes back from the engine
    // through SaveVolumes.
    if (persist && IsSavedGroup(name)) {
        mHooks->WriteOptionsSave();
    }
}

float SonmoSoundManager::GetGroupVolume(const char* name) {
    return name != nullptr ? mEngine->GetGroupVolume(name) : 0.0f;
}

void SonmoSoundManager::StopGroup(const char* name, float fadeSeconds) {
    // A fade of 0 is handed on as a fade here, and a negative value selects the plain stop.
    // SetGroupVolume differs: there 0 also means no fade.
    if (fadeSeconds >= 0.0f) {
        mEngine->StopGroup(name, fadeSeconds);
    } else {
        mEngine->StopGroup(name);
    }
}

void SonmoSoundManager::ResumeGroup(const char* name) {
    mEngine->ResumeGroup(name);
}

// The timer carries the group's name, so muting the same group again restarts the wait. A 500 ms
// mute repeated after 300 ms ends about 800 ms after the first.
void SonmoSoundManager::MuteGroupFor(const char* name, int32_t ms) {
    if (name == nullptr) {
        return;
    }
    mEngine->SetGroupVolume(name, 0.0f);
    AddTimer(name, ms, [this](const std::string& group) { RestoreGroupVolume(group); });
}

void SonmoSoundManager::RestoreGroupVolume(const std::string& name) {
    // The volume goes to 1.0, not to the level the group had before the mute.
    mEngine->SetGroupVolume(name.c_str(), 1.0f);
}

void SonmoSoundManager::AddTimer(const char* name, int32_t ms, TimerCallback callback) {
    if (name == nullptr || ms <= 0) {
        return;
    }
    // One timer per name: adding a name again replaces both its time and its callback.
    mTimers[name] = Timer{ms, std::move(callback)};
}

void SonmoSoundManager::SaveVolumes(float volumes[5]) {
    volumes[0] = mEngine->GetGroupVolume("SFX");
    volumes[1] = mEngine->GetGroupVolume("MUSIC");
    volumes[2] = mEngine->GetGroupVolume("VO");
    volumes[3] = mEngine->GetGroupVolume("master");
    volumes[4] = mWind->GetVolume();
}

// Goes straight to the engine instead of through SetGroupVolume, so restoring a save neither
// writes it again nor pauses the device's music. The order of the five values must match
// SaveVolumes.
void SonmoSoundManager::LoadVolumes(const float volumes[5]) {
    mEngine->SetGroupVolume("SFX", volumes[0]);
    mEngine->SetGroupVolume("MUSIC", volumes[1]);
    mEngine->SetGroupVolume("VO", volumes[2]);
    mEngine->SetGroupVolume("master", volumes[3]);
    mWind->SetVolume(volumes[4]);
}

void SonmoSoundManager::LoadMissionAmbienceTable() {
    std::vector<uint8_t> bytes;
    // A failed read hands the mission table a null pointer, which keeps it distinct from a file
    // that was read but is empty.
    const bool read = mHooks->ReadGameFile(CMissionAmbience::kFileName, &bytes);
    mMission.LoadTable(read ? &bytes : nullptr);
}

void SonmoSoundManager::SendWindRpm(int32_t rpm) {
    mWindParams.rpm = rpm;
    mWind->SetParams(&mWindParams);
}

void SonmoSoundManager::PauseAll() {
    PauseAmbienceLayers();
    mEngine->PauseGroup("master", 0.1f);
    // Silences the wind once, and the flag below then keeps UpdateWind from sending a new rpm.
    // mWindLevel is left as it was, so after ResumeAll the wind goes on from its old level.
    SendWindRpm(0);
    mWindEnabled = false;
}

void SonmoSoundManager::ResumeAll() {
    mEngine->ResumeGroup("master");
    ResumeAmbienceLayers();
    mWindEnabled = true;
}

void SonmoSoundManager::CheckDeviceMusic() {
    // If either volume is at zero, the game's music cannot be heard and the player's own music is
    // left running.
    if (mEngine->GetGroupVolume("master") > 0.00001f &&
        mEngine->GetGroupVolume("MUSIC") > 0.00001f) {
        mHooks->PauseMusicIfOtherAudioPlays();
    }
}

void SonmoSoundManager::SetWindEnabled(bool enabled) {
    if (!enabled) {
        SendWindRpm(0);
    }
    mWindEnabled = enabled;
}

// A length below 1 starts no fade. That also protects the division in Update, since the total is
// at least 1 whenever time remains.
void SonmoSoundManager::StartLowpassFadeIn(int32_t ms) {
    mLowpassInTotal = ms;
    mLowpassInRemaining = ms;
}

void SonmoSoundManager::StartLowpassFadeOut(int32_t ms) {
    mLowpassOutTotal = ms;
    mLowpassOutRemaining = ms;
}

// The frame step. Timers run first, so a volume restored by one is in place before the ambience is
// updated; idle sources are released last, after this frame's plays.
void SonmoSoundManager::Update(int32_t elapsedMs) {
    std::list<std::string> fired;
    for (auto& [name, timer] : mTimers) {
        // Tested before the time is taken off, so a timer fires on the Update after it runs out:
        // 100 ms with 40 ms frames goes 60, 20, -20 and fires on the fourth. Fired names are
        // collected because erasing inside the loop would invalidate its iterator.
        if (timer.remainingMs <= 0) {
            if (timer.callback) {
                timer.callback(name);
            }
            fired.push_back(name);
        }
        timer.remainingMs -= elapsedMs;
    }
    for (const std::string& name : fired) {
        mTimers.erase(name);
    }
    if (mLowpassInRemaining >= 1) {
        mLowpassInRemaining = std::max(0, mLowpassInRemaining - elapsedMs);
        // The share of the fade still to go. For a 200 ms fade after 50 ms, c is 0.75 and the pair
        // sent is 0.75 and 0.25; at the end it is 0 and 1. The fade-out below runs the same pair
        // backwards.
        const float c =
            static_cast<float>(mLowpassInRemaining) / static_cast<float>(mLowpassInTotal);
        mEngine->SetRoutingVolume("AUX2", "MASTER", 2, c, 1.0f - c, 1.0f);
    }
    if (mLowpassOutRemaining >= 1) {
        mLowpassOutRemaining = std::max(0, mLowpassOutRemaining - elapsedMs);
        const float d =
            static_cast<float>(mLowpassOutRemaining) / static_cast<float>(mLowpassOutTotal);
        mEngine->SetRoutingVolume("AUX2", "MASTER", 2, 1.0f - d, d, 1.0f);
    }
    UpdateWind();
    UpdateAmbience();
    UpdateListener();
    ReleaseIdleSources(elapsedMs);
}

// Sets the wind from the hero's flight. On the ground the target is 0, so the sound dies away
// smoothly after a landing instead of stopping short.
void SonmoSoundManager::UpdateWind() {
    float hero[3];
    ISoundGameHooks::HeroMotion motion;
    if (!mWindEnabled || !mHooks->HeroPosition(hero) || !mHooks->HeroMotionOf(&motion)) {
        return;
    }
    float target = 0.0f;
    if (!motion.onGround) {
        float maximum = motion.maxSpeed;
        if (!(std::fabs(motion.maxSpeed) >= 0.0001f &&
              std::fabs(motion.verticalSpeedLimit) >= 0.0001f)) {
            // A huge maximum makes the speed ratio almost 0 when either limit is unset, instead of
            // dividing by zero.
            maximum = 1000000.0f;
        }
        const float speedRatio = motion.speed / maximum;
        const float fallRatio = motion.verticalSpeed / motion.verticalSpeedLimit;
        target = 100.0f * std::fmax(speedRatio, fallRatio);
    }
    // Moves a fixed part of the way per call, whatever the frame's length. With a target of 100,
    // the level goes from 0 to 1.8 and then to about 3.57, which are sent as rpm 1 and 3.
    mWindLevel = std::clamp(mWindLevel + (target - mWindLevel) * mWindSmoothing, 0.0f, 100.0f);
    SendWindRpm(static_cast<int32_t>(mWindLevel));
}

void SonmoSoundManager::UpdateListener() {
    if (!mHooks->HasSceneManager()) {
        return;
    }
    // The listener follows the camera on every fifth call. The counter is reset before the camera
    // is asked for, so a missing camera is tried again five calls later.
    if (++mListenerCounter < 5) {
        return;
    }
    mListenerCounter = 0;
    ISoundGameHooks::CameraView camera;
    if (!mHooks->ActiveCamera(&camera)) {
        return;
    }
    const float* p = camera.position;
    mEngine->SetListenerPosition(p[0] * 0.01f, p[1] * 0.01f, p[2] * 0.01f);
    // Forward is target minus position and stays in centimetres, as it serves as a direction; the
    // position above has to be in metres.
    mEngine->SetListenerOrientation(camera.target[0] - p[0], camera.target[1] - p[1],
                                    camera.target[2] - p[2], camera.up[0], camera.up[1],
                                    camera.up[2]);
}

// --- World ambience ---

void SonmoSoundManager::StartAmbienceLayer(const char* name) {
    float hero[3];
    if (name == nullptr || !mAmbienceEnabled || !mHooks->HeroPosition(hero) ||
        mLayers.count(name) != 0) {
        return;
    }
    // The entry goes in before the ambience is built because the parameters point at the key's
    // text. Map nodes do not move, so those pointers hold until the entry is erased. An invalid
    // ambience takes its entry with it, so the loops over mLayers find no null layer.
    auto stored = mLayers.emplace(name, nullptr).first;
    sonmo_ambiences::AmbienceParams params;
    params.name = stored->first.c_str();
    params.flag = 1;
    params.callback = &SonmoSoundManager::OnAmbienceEvent;
    params.user = const_cast<char*>(stored->first.c_str());
    auto ambience = std::make_unique<sonmo_ambiences::Ambience>(params);
    if (!ambience->IsValid()) {
        mLayers.erase(stored);
        return;
    }
    stored->second = std::move(ambience);
    const int32_t immediate = 1;
    stored->second->Start(&immediate);
}

// Stops the layer but leaves the object to the next UpdateAmbience. The call can come from the
// layer's own Tick, through OnAmbienceEvent and PlaySound, and erasing it here would destroy the
// object while its method is running.
void SonmoSoundManager::StopAmbienceLayer(const char* name) {
    auto found = mLayers.find(name);
    if (found == mLayers.end()) {
        return;
    }
    found->second->Stop();
    mRemovalQueue.push_back(found->first);
}

// Destroys the layer at once, so it must not be called from inside a layer's Tick. A name no
// longer in the map is ignored, which makes duplicates in the removal queue harmless.
void SonmoSoundManager::RemoveAmbienceLayer(const char* name) {
    auto found = mLayers.find(name);
    if (found == mLayers.end()) {
        return;
    }
    found->second->Stop();
    mLayers.erase(found);
}

void SonmoSoundManager::StopAllAmbienceLayers() {
    for (auto& [name, layer] : mLayers) {
        layer->Stop();
        mRemovalQueue.push_back(name);
    }
    // With the levels and the tension back at zero, UpdateZones sees a change when ambience comes
    // back and starts the layers again.
    for (int32_t d = 0; d < EDistrictCount; ++d) {
        mDistricts[d].level = 0.0f;
        mDistrictWeights[d] = 0.0f;
    }
    mTension = 0.0f;
}

void SonmoSoundManager::PauseAmbienceLayers() {
    for (auto& [name, layer] : mLayers) {
        layer->Pause();
    }
}

void SonmoSoundManager::ResumeAmbienceLayers() {
    for (auto& [name, layer] : mLayers) {
        layer->Resume();
    }
}

void SonmoSoundManager::EnableAmbience(bool enabled) {
    // Set before anything else: StartAmbienceLayer refuses while it is false, so nothing stopped
    // below can bring a layer back.
    mAmbienceEnabled = enabled;
    if (enabled) {
        StartAmbienceLayer("m_ambient");
        mWindEnabled = true;
        return;
    }
    StopAllAmbienceLayers();
    mEngine->StopGroup("AMB");
    StopSound(mAmbienceMusic);
    SendWindRpm(0);
    mWindEnabled = false;
}

// Covers the object, vehicle and arena sounds. The district and tension layers are silenced
// separately, by UpdateZones, while the ArenaFight hook returns true.
void SonmoSoundManager::SetArenaAmbience(bool on) {
    const float volume = on ? 0.0f : 1.0f;
    mEngine->SetGroupVolume("SFX_3D_OBJECTS", volume);
    mEngine->SetGroupVolume("amb_3D_vehicles", volume);
    if (on) {
        StartAmbienceLayer("zwa_quillion_arena");
        return;
    }
    StopAmbienceLayer("zwa_quillion_arena");
    mEngine->StopGroup("amb_zwa_ground_loop");
    mEngine->StopGroup("music_action");
}

void SonmoSoundManager::OnAmbienceEvent(const char* sound, uint8_t /*flag*/, void* /*user*/,
                                        float x, float y, float z) {
    SonmoSoundManager* manager = gInstance;
    float hero[3];
    if (manager == nullptr || sound == nullptr || sound[0] == '\0' ||
        !manager->mHooks->HeroPosition(hero)) {
        return;
    }
    const char* state = nullptr;
    if (IsAmbientMusic(sound)) {
        // The music's starting state follows the hero's height: z = 2500 is 25 m and gives "hi".
        // Other sounds start without a state.
        state = hero[2] * 0.01f > 20.0f ? "hi" : "low";
    }
    // The event's coordinates are offsets from the hero in centimetres. Culling is on, so an
    // offset beyond the sound's maxDistance plays nothing.
    const float position[3] = {hero[0] + x, hero[1] + y, hero[2] + z};
    manager->PlaySound(sound, position, state, true, true);
}

void SonmoSoundManager::UpdateAmbience() {
    // Runs before the test of mAmbienceEnabled, so layers stopped by EnableAmbience(false) are
    // still destroyed. No layer is ticking at this point, which makes erasing possible.
    for (const std::string& name : mRemovalQueue) {
        RemoveAmbienceLayer(name.c_str());
    }
    mRemovalQueue.clear();
    float hero[3];
    if (!mAmbienceEnabled || !mHooks->HeroPosition(hero)) {
        return;
    }
    // A one-shot may start or stop layers through its sound (the ambient
    // music): tick a snapshot of the names.
    std::list<std::string> names;
    for (const auto& [name, layer] : mLayers) {
        names.push_back(name);
    }
    for (const std::string& name : names) {
        auto found = mLayers.find(name);
        if (found != mLayers.end()) {
            found->second->Tick();
        }
    }
    const float height = hero[2] * 0.01f;
    UpdateAmbientMusicHeight(height);
    UpdateZones(hero);
    UpdateAltitudeLayers(height);
}

void SonmoSoundManager::UpdateAmbientMusicHeight(float height) {
    if (mAmbienceMusic.IsEmpty()) {
        return;
    }
    // The state is sent when the hero crosses 20 m, not on each frame. mLastHeightState starts at
    // -1, which matches neither side, so the first call with ambient music sends one.
    const int32_t high = height >= 20.0f ? 1 : 0;
    if (high != mLastHeightState) {
        const char* state = high != 0                                      ? "hi"
                            : mHooks->HeroBehaviourState() == "swing_dive" ? "ground_low"
                                                                           : "low";
        mEngine->SetInteractiveState(mAmbienceMusic, state);
    }
    mLastHeightState = high;
}

// Shares the ambience between the mission tension and the districts. Layers and volumes are
// touched when a value has changed, which spares the engine a call per district on each frame.
void SonmoSoundManager::UpdateZones(const float hero[3]) {
    float tension = 0.0f;
    // During an arena fight this stays 1 while the tension is 0, so the tension layer and all
    // districts fade to silence together.
    float suppression = 1.0f;
    if (!mHooks->ArenaFight()) {
        tension = suppression = mMission.UpdateTensionWeight(hero);
    }
    if (std::fabs(tension - mTension) > 0.00001f) {
        mTension = tension;
        if (tension >= 0.00001f) {
            StartAmbienceLayer("zwa_tension");
            SetGroupVolume("amb_zwa_tension", true, tension, -1.0f);
        } else {
            StopAmbienceLayer("zwa_tension");
            mEngine->StopGroup("amb_zwa_tension");
        }
    }
    for (int32_t d = 0; d < EDistrictCount; ++d) {
        DistrictLayer& district = mDistricts[d];
        const float v = mBitmaps[d].WeightAt(hero[0], hero[1]);
        float& weight = mDistrictWeights[d];
        // Moves a fifth of the way to the bitmap's weight per call, so borders between districts
        // blend. Entering a full-weight area gives 0.2, 0.36, then 0.488.
        weight = std::clamp(weight + (v - weight) * mDistrictSmoothing, 0.0f, 1.0f);
        // Tension pushes the districts down: a weight of 0.5 under a tension of 0.4 gives 0.5 x
        // 0.6 = 0.3.
        const float m = weight * (1.0f - suppression);
        // Compared with the last level applied, not the last one computed, so slow changes add up
        // until they are sent.
        if (std::fabs(m - district.level) <= 0.00001f) {
            continue;
        }
        district.level = m;
        if (m >= 0.00001f) {
            StartAmbienceLayer(district.ambienceLayer.c_str());
            StartAmbienceLayer(district.skyLayer.c_str());
            SetGroupVolume(district.groundLoopGroup.c_str(), true, m, -1.0f);
        } else {
            StopAmbienceLayer(district.ambienceLayer.c_str());
            StopAmbienceLayer(district.skyLayer.c_str());
            mEngine->StopGroup(district.groundLoopGroup.c_str());
        }
    }
}

float SonmoSoundManager::EvaluateAltitudeLayer(const char* layer, EAltitudeKind kind,
                                               float height) {
    AltitudeCurve curve;
    if (!mHooks->AltitudeCurveOf(layer, &curve)) {
        // Without its settings a layer stays silent rather than taking
        // made-up values.
        return 0.0f;
    }
    return EvaluateAltitudeCurve(curve, kind, height);
}

void SonmoSoundManager::UpdateAltitudeLayers(float height) {
    // Measured from the height last acted on, so a slow climb still counts: steps of 0.04 m
    // trigger on the third. The starting value of -10000 lets the first call through at ordinary
    // heights.
    if (std::fabs(height - mLastAltitude) < 0.1f) {
        return;
    }
    mLastAltitude = height;
    const float groundLoop =
        EvaluateAltitudeLayer("zwa_ground_loop", EAltitudeKind::Ground, height);
    const float groundOneShot =
        EvaluateAltitudeLayer("zwa_ground_oneshot", EAltitudeKind::Ground, height);
    // persist is true, but these names are not saved groups, so no options save is written as the
    // hero climbs.
    SetGroupVolume("amb_zwa_ground_loop", true, groundLoop, -1.0f);
    SetGroupVolume("amb_zwa_ground_oneshot", true, groundOneShot, -1.0f);
    const float skyLoop = EvaluateAltitudeLayer("zwa_sky_loop", EAltitudeKind::Sky, height);
    const float skyOneShot = EvaluateAltitudeLayer("zwa_sky_oneshot", EAltitudeKind::Sky, height);
    SetGroupVolume("amb_zwa_sky_loop", true, skyLoop, -1.0f);
    SetGroupVolume("amb_zwa_sky_oneshot", true, skyOneShot, -1.0f);
}
