// What the mission flow asks of the game beyond the quest world: the level
// loader, object clean-up, the hero, the HUD's fades and mission widgets,
// the failure screen, screen effects, sounds, traffic, trophies, the save
// and the platform's review prompt. The game installs its own on the quest
// manager; every operation has a default that does nothing, so a quest
// without one keeps its state only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CQuest;

// What a finished mission's trophies are reported from: the chapter it was
// played in, the chapter's experience after it and its percentage, the
// mission's kind, its time in whole minutes (rounded up) and, for a random
// mission, its kind number.
struct MissionTrophyFacts {
    int32_t chapter = 0;
    int32_t experience = 0;
    int32_t percent = 0;
    int32_t kind = 0;
    int32_t minutes = 1;
    bool random = false;
    int32_t number = 0;
};

class IMissionWorld {
public:
    virtual ~IMissionWorld() = default;

    // The quest's level file through the level loader, its objects
    // activated unless `activate` is false; the ids of the objects it made,
    // in order.
    virtual std::vector<int32_t> LoadQuestLevel(const std::string& /*file*/,
                                                const std::string& /*quest*/,
                                                bool /*activate*/ = true) {
        return {};
    }
    virtual void LoadTextSection(const std::string& /*section*/) {}
    // Objects: type, enemy, owned by the collections, stop (sleep time 0),
    // destroy, and the cut-scene manager's removal of a vanished id.
    virtual int32_t ObjectType(int32_t /*id*/) { return 0; }
    virtual bool IsEnemy(int32_t /*id*/) { return false; }
    virtual bool IsCollectionObject(int32_t /*id*/) { return false; }
    virtual void StopObject(int32_t /*id*/) {}
    virtual void DestroyObject(int32_t /*id*/) {}
    virtual void RemoveCutsceneObject(int32_t /*id*/) {}
    virtual void ActivateEffectObject(int32_t /*id*/) {}
    // Takes a live object's named effect off: its visual effect when it has
    // one, else its model effect's base name (the file name without its
    // last five characters) goes back on.
    virtual void HideObjectEffect(int32_t /*id*/) {}
    virtual bool IsQuestObject(int32_t /*id*/) { return false; }
    virtual void ClearMissionObjectFlag(int32_t /*id*/) {}
    // The minimap marker of type 29 an enemy carries.
    virtual void RemoveEnemyMarker(int32_t /*id*/) {}
    // The marker object's minimap marker, when it shows one (a kind other
    // than 0 and -1); the marker then counts as not shown, of kind -1.
    virtual void RemoveQuestMarker(int32_t /*markerId*/) {}
    // A mission object that accepts a guide is given one.
    virtual void GiveGuide(int32_t /*id*/) {}
    // The condition name an object carries ("" none) and the take-back of
    // an object whose objective is complete (flag 2 cleared, deactivated,
    // no longer a mission object).
    virtual std::string ObjectConditionName(int32_t /*id*/) { return {}; }
    virtual void RetireConditionObject(int32_t /*id*/) {}
    // Before each step the skip completes: the step's objects active in
    // mode 4 (and those of types 40008, 40007, 40000, 65008 in mode 4).
    virtual void PrepareSkippedStep(CQuest& /*quest*/) {}

    // The hero.
    virtual bool IsHeroAlive() { return true; }
    virtual void ClearHeroFlag8() {}
    virtual void ResetHeroState() {}
    virtual void LeaveMissionPose() {}
    virtual void ClearHeroQuestTarget() {}
    virtual void ClearHeroQuestLock() {}
    // A share (percent) of the maximum hit points back.
    virtual void RestoreHeroHitPoints(int32_t /*percent*/) {}
    virtual void MoveHeroToNearestRespawnPoint() {}
    virtual void MoveHeroToMarker(int32_t /*markerId*/) {}
    // A level that starts from a saved start point (a respawn point's id):
    // the hero at the respawn point nearest to it, the camera following and
    // that point his last safe position.
    virtual void PlaceHeroAtStartPoint(int32_t /*startPoint*/) {}

    // The HUD.
    virtual bool IsHudActiveAndIdle() { return true; }
    virtual void FadeHud(bool /*in*/, int32_t /*ms*/) {}
    virtual void ClearTouchControl() {}
    virtual void HideMissionWidgets() {}
    virtual void ResetMissionWidgets() {}
    virtual void ClearQuestDialog() {}
    virtual void ResetCamera() {}
    virtual void RefreshMiniMap() {}
    virtual void ShowSkipElement() {}
    virtual void HideWaitingPopup() {}
    // A mission text line; `shown` runs once it has been shown.
    virtual void ShowMissionTextThen(const std::string& /*text*/, int32_t /*mode*/, int32_t /*ms*/,
                                     std::function<void()> shown) {
        shown();
    }
    virtual void ShowCoinChange(int32_t /*amount*/, int32_t /*type*/, int32_t /*ms*/) {}
    // The progress gauge: its next marker and the progress added.
    virtual void SetProgressMarker(int32_t /*value*/) {}
    virtual void AddProgress(int32_t /*value*/) {}
    virtual void ShowChapterBanner(int32_t /*style*/) {}
    // The in-game HUD's chapter element, shown once a chapter is under way.
    virtual void ShowChapterElement() {}
    // The mission-failed screen with its three buttons' callbacks (retry,
    // skip, give up).
    virtual void ShowMissionFailedScreen(CQuest& /*quest*/, std::function<void()> /*retry*/,
                                         std::function<void()> /*skip*/,
                                         std::function<void()> /*giveUp*/) {}

    // Screen effects and sound.
    virtual void SetSaturation(float /*saturation*/) {}
    virtual void RestoreSaturation() {}
    virtual void StartFailureEffects(int32_t /*blendMs*/) {}
    virtual void ShowFinishEffect(float /*r*/, float /*g*/, float /*b*/, float /*strength*/) {}
    virtual void ResetScreenCompose() {}
    // The saved colours and the preset tone blended back over `ms` and the
    // normal compose restored; without timing, the plain restores.
    virtual void RestoreScreenTimed(int32_t /*ms*/) {
        RestoreSaturation();
        ResetScreenCompose();
    }
    virtual void PlaySound(const std::string& /*event*/) {}
    virtual void StopMusic() {}

    // The city: traffic and police requests.
    virtual void TrafficRequest(int32_t /*request*/, int32_t /*value*/) {}
    virtual void PoliceRequest(int32_t /*request*/, int32_t /*value*/) {}

    // A mission's tracking event, after its CRM pointcut: "unlock" (the
    // quest's name), "start", "finish" and "abort" (the server id as "%d");
    // `success` for "finish" only.
    virtual void TrackMission(const std::string& /*event*/, const std::string& /*value*/,
                              int32_t /*success*/) {}
    // The quest's tension ambience.
    virtual void StartTension(const std::string& /*quest*/) {}
    virtual void StopTension(const std::string& /*quest*/) {}

    // Trophies (id, amount, flag).
    virtual void ReportTrophy(int32_t /*id*/, int32_t /*amount*/, int32_t /*flag*/) {}
    // A finished mission's reply was booked: its trophies are owed until its
    // payout reports them. The game keeps the facts with the booking (in the
    // same save write), so that a payout a kill cut off is made at the next
    // load; the payout's end clears them (in the write of its own coins).
    virtual void OweMissionTrophies(const MissionTrophyFacts& /*facts*/) {}
    virtual void MissionTrophiesPaid() {}

    // The daily-quest manager's completion state.
    virtual int32_t DailyQuestCount() { return 0; }

    // The save game: the whole save, the skills section, the start point
    // (the nearest respawn point's id and position), the upload cooldown
    // and the rated flag.
    virtual void SaveGame() {}
    virtual void SaveSkills() {}
    virtual void SaveStartPoint() {}
    virtual void ResetUploadCooldown() {}
    virtual bool IsGameRated() { return false; }
    virtual void SetGameRated() {}
    // The platform's review prompt; false where it is not offered.
    virtual bool RequestAppReview() { return false; }
    // A confirm box of the "UI" section's texts.
    virtual void ShowConfirmBox(const std::string& /*text*/,
                                const std::vector<std::string>& /*buttons*/) {}
};
