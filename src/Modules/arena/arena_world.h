// What an arena match asks of the rest of the game: the hero, the world's
// objects, the HUD, the camera, the city, quests, tutorials, the online
// session, the save game and the texts. The game gives one implementation;
// every operation has a harmless default so that tests and fuzz targets
// override only what they look at.
#pragma once

#include <json/value.h>

#include <cstdint>
#include <functional>
#include <string>

#include "csv_table.h"

struct SArenaVec {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
};

class IArenaWorld {
public:
    // (result, request type, the reply document).
    using ScoreReply =
        std::function<void(int32_t result, int32_t requestType, const Json::Value& reply)>;

    virtual ~IArenaWorld() = default;

    // --- Tables ---
    // Loads a table by its file name; false when it cannot be read (the
    // table then stays empty).
    virtual bool LoadTable(const char* fileName, CCsvTable& table) { return table.Load(fileName); }
    virtual int32_t StoryChapter() { return 0; }

    // --- World objects (ids of the object manager) ---
    virtual bool ObjectPosition(int32_t /*id*/, SArenaVec& /*out*/) { return false; }
    virtual bool ObjectExists(int32_t /*id*/) { return false; }
    // The enemy's score value: its set points, else its table's default.
    virtual int32_t ObjectScoreValue(int32_t /*id*/) { return 0; }
    // Makes an object of the type; its id, or 0 when none could be made.
    virtual int32_t CreateObject(int32_t /*typeId*/) { return 0; }
    // Hit points, damage and score value of a made enemy; a negative damage
    // keeps the object's own.
    virtual void SetCombatValues(int32_t /*id*/, int32_t /*hitPoints*/, int32_t /*damage*/,
                                 int32_t /*points*/) {}
    virtual void MarkScriptedSpawn(int32_t /*id*/) {}
    virtual void SetDetection(int32_t /*id*/, float /*radius*/, float /*range*/) {}
    virtual void PlaceObject(int32_t /*id*/, const SArenaVec& /*position*/) {}
    virtual void SetObjectVisible(int32_t /*id*/, bool /*visible*/) {}
    virtual void SetObjectBehaviour(int32_t /*id*/, bool /*on*/) {}
    virtual void UpdateObject(int32_t /*id*/, int32_t /*ms*/) {}
    // Sets its remaining lifetime to 0, so that the object manager deletes it.
    virtual void ExpireObject(int32_t /*id*/) {}
    virtual void TurnTowardHero(int32_t /*id*/) {}
    // The guest boss's fight-start switch.
    virtual void StartGuestFight(int32_t /*id*/) {}
    // The enabled flag of the world object of that type.
    virtual void SetTypeEnabled(int32_t /*typeId*/, bool /*enabled*/) {}

    // --- Hero ---
    virtual bool HasHero() { return false; }
    virtual bool HeroPosition(SArenaVec& /*out*/) { return false; }
    // The hero's forward vector in the ground plane.
    virtual void HeroForward(float& x, float& y) {
        x = 1.0f;
        y = 0.0f;
    }
    // Places the hero and applies a zero movement step.
    virtual void PlaceHero(const SArenaVec& /*position*/) {}
    virtual int32_t HeroAbilityFlags() { return 0; }
    virtual void SetHeroAbilityFlags(int32_t /*flags*/) {}
    virtual void SetHeroArenaByte(bool /*on*/) {}
    virtual void SetHeroOutsideArenaByte(bool /*on*/) {}
    virtual void StopHeroBehaviour() {}
    // Clears the seven target references and status flag 8 (owner -1).
    virtual void ClearHeroTargets() {}
    virtual int32_t HeroMaxHitPoints() { return 0; }
    virtual void RecomputeHeroMaxHitPoints() {}
    virtual void SetHeroHitPoints(int32_t /*hitPoints*/) {}
    virtual void AddHeroHitPoints(int32_t /*hitPoints*/) {}
    virtual int32_t HeroCutsceneState() { return 0; }
    virtual void SetHeroCutsceneState(int32_t /*state*/) {}
    virtual bool IsHeroEffectActive(int32_t /*effect*/) { return false; }
    virtual void SetHeroEffect(int32_t /*effect*/, int32_t /*value*/) {}
    virtual void RemoveHeroEffect(int32_t /*effect*/) {}
    virtual void RemoveHeroNamedValue(const char* /*name*/) {}
    // The node type of the hero's current behaviour-graph state; -1 without
    // a running graph.
    virtual int32_t HeroStateNodeType() { return -1; }
    virtual void SetAttackerLists(const int32_t (&/*first*/)[6], const int32_t (&/*second*/)[6]) {}
    // The visual manager's screen effect at a position.
    virtual void StartScreenEffect(const SArenaVec& /*at*/, float /*a*/, float /*b*/, float /*c*/,
                                   int32_t /*durationMs*/) {}

    // --- Camera ---
    // Frames an object (the wave's first enemy): duration and blend.
    virtual void FocusCameraOnObject(int32_t /*id*/, int32_t /*ms*/, float /*blend*/) {}
    // Looks at a point: duration, distance and blend time.
    virtual void LookAt(const SArenaVec& /*at*/, int32_t /*ms*/, int32_t /*distance*/,
                        int32_t /*blendMs*/) {}

    // --- HUD (widgets by their number) ---
    virtual bool HasHud() { return false; }
    virtual void ShowHudWidget(int32_t /*widget*/, bool /*shown*/) {}
    virtual void SetScore(int32_t /*score*/) {}
    virtual void ShowBanner(const std::string& /*text*/) {}
    virtual void ShowLevel(int32_t /*cycle*/, int32_t /*level*/) {}
    virtual void SetBarPercent(int32_t /*widget*/, int32_t /*percent*/) {}
    virtual int32_t CountdownRemaining() { return 0; }
    virtual void StartCountdown(int32_t /*ms*/) {}
    virtual void AddCountdown(int32_t /*ms*/) {}
    virtual void HideCountdown() {}
    // The revive offer: shown for `ms` with the owned count; its decline
    // runs the manager's SubmitScore, its revive OnReviveAccepted.
    virtual void ShowReviveOffer(int32_t /*owned*/, int32_t /*ms*/) {}
    virtual void ShowWaiting(bool /*shown*/) {}
    // The time-out question; its answer reaches OnTimeoutChoice.
    virtual void ShowRetryQuestion(const std::string& /*text*/, const std::string& /*yes*/,
                                   const std::string& /*no*/) {}
    // The result screen; its close sets the HUD's pending command 11.
    virtual void ShowResult(const std::string& /*stage*/, const std::string& /*kills*/,
                            const std::string& /*previous*/, const std::string& /*score*/) {}

    // --- Texts ---
    virtual std::string Text(const char* /*section*/, const char* id) { return id; }
    // "UI_Arena_Wave" filled in with the wave through the checked formatter.
    virtual std::string WaveText(int32_t wave) { return "UI_Arena_Wave " + std::to_string(wave); }

    // --- Sound, city, quests, tutorials ---
    virtual void SetArenaAmbience(bool /*on*/) {}
    virtual void CityRequest(int32_t /*vehicles*/, int32_t /*pedestrians*/) {}
    virtual void SetQuestArenaFlag(bool /*on*/) {}
    virtual bool AnyQuestBlocksArena() { return false; }
    virtual void SetTutorialStep(int32_t /*step*/) {}
    virtual bool TutorialTipShowing() { return false; }

    // --- Progress, save, items, online ---
    virtual void AddTrophyProgress(int32_t /*trophy*/, int32_t /*amount*/) {}
    virtual int32_t OwnedItems(const char* /*name*/) { return 0; }
    virtual void SetArenaPlayedFlag() {}
    virtual void ResetUploadCooldown() {}
    // Request 17; the reply arrives through `reply` on the main thread.
    virtual void PostLeaderboardScore(int32_t /*score*/, ScoreReply /*reply*/) {}
    virtual bool IsGameCenterLoggedIn() { return false; }
    // Request 88 to "Leaderboard_ABS".
    virtual void SnsPostScore(int32_t /*score*/, ScoreReply /*reply*/) {}
    virtual void QueueGifts(const Json::Value& /*document*/) {}

    // An "[arena]" line of the run's log.
    virtual void Log(const std::string& /*line*/) {}
};
