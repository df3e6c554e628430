// The generator of random street missions: the pool of random quests read
// at level start, the start places with their use counters, the offers of
// three or four missions at once, the start dialogue when the hero comes
// near, and the gang-war trigger beside them. The quest manager owns it and
// runs its tick after its quests' updates; the pool's quests are the
// manager's, so the generator names them and looks each one up when it
// needs it (a quest deleted elsewhere is then simply gone from the pool).
// Main thread only.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "fixed_string.h"

class CQuestManager;
class CRandomQuest;
class IQuestRouteWorld;
class MemStream;

// What the generator asks of the game beyond the quest world (hero and
// object positions, texts). Every operation has a default that does
// nothing, so that a generator without one keeps its state only.
class IRandomQuestWorld {
public:
    virtual ~IRandomQuestWorld() = default;
    // A world object of the type through the object manager; -1 when none.
    virtual int32_t CreateObject(int32_t /*typeId*/) { return -1; }
    virtual void DestroyObject(int32_t /*id*/) {}
    // The object exists but its dead byte is set.
    virtual bool IsObjectDead(int32_t /*id*/) { return false; }
    // The cut-scene manager: play a scene, and whether it has ended.
    virtual void PlayCutscene(const std::string& /*name*/) {}
    virtual bool IsCutsceneDone(const std::string& /*name*/) { return true; }
    // The city manager holds a computed road route.
    virtual bool HasCityRoute() { return false; }
    // The economy's experience value of the hero.
    virtual int32_t HeroExperience() { return 0; }
    virtual void ClearHeroFlag8() {}
    // Turns the object to the forward vector (x, y, 0) with up (0, 0, 1) at
    // once and applies its movement.
    virtual void SetObjectFacing(int32_t /*id*/, float /*x*/, float /*y*/) {}
    // The in-game HUD: the minimap's new-mission light; a 2D sound; a voice
    // line at the hero's position.
    virtual void LightMiniMap() {}
    virtual void PlaySound2D(const std::string& /*event*/) {}
    virtual void PlayHeroVoice(const std::string& /*event*/) {}
    // The quest dialogue widget.
    virtual void KeepOnlySpeaker(int32_t /*speaker*/) {}
    virtual void AddDialogueLine(int32_t /*speaker*/, const std::string& /*section*/,
                                 const std::string& /*textId*/, int32_t /*showMs*/,
                                 int32_t /*pauseMs*/) {}
    virtual void ShowDialogue() {}
    // The text-id table "strID": the row of a name (-1 when missing) and
    // the name of a row ("" when none).
    virtual int32_t TextIdRow(const std::string& /*name*/) { return -1; }
    virtual std::string TextIdName(int32_t /*row*/) { return {}; }
    // The rows present strictly between two rows, in order.
    virtual std::vector<int32_t> TextIdRowsBetween(int32_t /*first*/, int32_t /*last*/) {
        return {};
    }
    // The CRM's "unlock_mission" pointcut with the quest's name.
    virtual void TrackUnlockMission(const std::string& /*quest*/) {}
    // The set-ups' spawns. An object is placed (MoveTo, then its movement
    // applied) and faced along (x, y); its quest tags are the first pair,
    // both pairs, and the third field on its own.
    virtual void PlaceObject(int32_t /*id*/, float /*x*/, float /*y*/, float /*z*/, float /*faceX*/,
                             float /*faceY*/) {}
    virtual void SetQuestTags(int32_t /*id*/, const std::string& /*quest*/,
                              const std::string& /*objective*/, bool /*bothPairs*/,
                              bool /*thirdField*/) {}
    virtual void SetCountsForQuest(int32_t /*id*/, int32_t /*value*/) {}
    virtual void SetScriptGraph(int32_t /*id*/, const std::string& /*graph*/) {}
    virtual void PlayAnimation(int32_t /*id*/, const std::string& /*clip*/) {}
    // `SetEnabled`, and the enabled byte too when `writeByte`.
    virtual void SetEnabled(int32_t /*id*/, bool /*on*/, bool /*writeByte*/) {}
    virtual void AttachEffect(int32_t /*id*/, const std::string& /*effect*/) {}
    virtual void SetMarkerValues(int32_t /*id*/, int32_t /*kind*/, const std::string& /*quest*/,
                                 const std::string& /*objective*/) {}
    // An enemy's camp side and a formation of its own; the leader's colour.
    virtual void SetUpCampEnemy(int32_t /*id*/, int32_t /*side*/) {}
    virtual void SetObjectColour(int32_t /*id*/, const std::string& /*colour*/) {}
    virtual void SetActiveState(int32_t /*id*/, int32_t /*state*/) {}
    // The HUD's countdown and the guide pointer.
    virtual void StartCountdown(int32_t /*ms*/) {}
    virtual void PointGuide(int32_t /*id*/, int32_t /*arrowKind*/) {}
    // An enemy's quest command (0 done, 1 take a place around the NPC, 2
    // attack the NPC, 3 turned on the hero); the hit bit of its combat
    // status, cleared as it is read; its combat target; a walk to a
    // destination (movement mode 1, the move target the same point) facing
    // (x, y); the NPC's formation reset or joined by an attacker.
    virtual int32_t EnemyQuestCommand(int32_t /*id*/) { return 0; }
    virtual void SetEnemyQuestCommand(int32_t /*id*/, int32_t /*command*/) {}
    virtual bool TakeEnemyHit(int32_t /*id*/) { return false; }
    virtual void SetCombatTarget(int32_t /*id*/, int32_t /*target*/) {}
    virtual void SendEnemyTo(int32_t /*id*/, float /*x*/, float /*y*/, float /*z*/, float /*faceX*/,
                             float /*faceY*/) {}
    virtual void ResetFormation(int32_t /*npc*/) {}
    virtual void JoinFormation(int32_t /*npc*/, int32_t /*enemy*/) {}
    virtual int32_t HeroId() { return -1; }
    // The camp group controller (80001): its squared trigger radius and
    // enemy types; a controller's member list (80001 and the gang fight's
    // 140000), the member's third tag copied along for the gang fight.
    virtual void SetUpGroupController(int32_t /*id*/, int64_t /*radiusSquared*/,
                                      const std::vector<int32_t>& /*types*/) {}
    virtual void AddControllerMember(int32_t /*controller*/, int32_t /*member*/,
                                     bool /*copyThirdTag*/) {}
    // A vehicle's grab zones marked; a looping sound on an object; the HUD's
    // target arrow shown animated on an object; a carry target of the hero
    // (mode 0); an object's motion stopped (speed and acceleration 0).
    virtual void MarkGrabZones(int32_t /*id*/) {}
    virtual void PlayObjectSound(int32_t /*id*/, const std::string& /*event*/, int32_t /*loop*/,
                                 int32_t /*parameter*/) {}
    virtual void PointTargetArrow(int32_t /*id*/) {}
    virtual void SetCarryTarget(int32_t /*id*/) {}
    virtual void StopMotion(int32_t /*id*/) {}
    virtual int32_t ObjectType(int32_t /*id*/) { return 0; }
    // The hero's facing in the ground plane; false without a hero.
    virtual bool HeroHeading(float& /*x*/, float& /*y*/) { return false; }
    // A ray from (x, y, z) along (dx, dy, dz) with the collision group and
    // mask of object `filter`; false when it hits nothing.
    virtual bool CastRay(int32_t /*filter*/, float /*x*/, float /*y*/, float /*z*/, float /*dx*/,
                         float /*dy*/, float /*dz*/, float& /*hitX*/, float& /*hitY*/,
                         float& /*hitZ*/) {
        return false;
    }
    // The object's enabled byte cleared (its `SetEnabled` left alone), and
    // object flags cleared.
    virtual void ClearEnabledByte(int32_t /*id*/) {}
    virtual void ClearObjectFlags(int32_t /*id*/, uint32_t /*flags*/) {}
    // The quest vehicles' routes; none without a city.
    virtual IQuestRouteWorld* RouteWorld() { return nullptr; }
    // The minimap: a search circle (its centre and radius), the guide
    // target (-1 clears it).
    virtual void ShowSearchArea(float /*x*/, float /*y*/, int32_t /*radius*/) {}
    virtual void HideSearchArea() {}
    // The kill counter panel hides with its animation.
    virtual void HideKillCounter() {}
    virtual void SetGuideTarget(int32_t /*id*/) {}
    // A "[random]" line of the run's trace.
    virtual void Trace(const std::string& /*line*/) {}
    // The game clock in seconds (seeds the generator's draws).
    virtual uint32_t ClockSeconds() { return 0; }
};

// The settings of "QuestConfig" and "RandomQuestConfig" the generator reads
// at level start (times already in milliseconds).
struct RandomQuestSettings {
    int32_t finishWaitTime = 0;
    int32_t show3DInstructionMin = 0;
    int32_t show3DInstructionMax = 0;
    int32_t lightningXpMin = 0;
    int32_t lightningXpMax = 0;
    int32_t lightningProbability = 0;
    int32_t questWaitTime = 0;
    int32_t randomQuestNumber = 0;
    int32_t gangWarWaitTime = 0;
    int32_t questCountGangWar = 0;
    int32_t repeatNeed = 0;
    int32_t deleteDistance = 5000;
    int32_t activeMinRadius = 5000;
    float dialogueDistance = 0.0f;
};

class CRandomQuestGenerator {
public:
    static constexpr int32_t kGangWarType = 140024;
    static constexpr const char* kCampWaveQuest = "RandomQuest8_DefeatCampEnemyWave";

    explicit CRandomQuestGenerator(CQuestManager& manager) : mManager(manager) {}
    CRandomQuestGenerator(const CRandomQuestGenerator&) = delete;
    CRandomQuestGenerator& operator=(const CRandomQuestGenerator&) = delete;

    void SetWorld(IRandomQuestWorld* world) { mWorld = world; }
    // The game's, or one that does nothing.
    IRandomQuestWorld& World();
    CQuestManager& Manager() const { return mManager; }

    // Reads the settings (a missing key is named and its initial value kept).
    void ReadSettings();
    // The pool from the definition file; false when it is missing or
    // damaged (the records before the damage are kept).
    bool LoadRandomQuests();
    bool LoadRandomQuests(MemStream& in, const char* name);
    // Forgets the pool and every place (the manager deletes the quests).
    void Clear();

    // The pool's quests that are not active (the manager updates those).
    void UpdatePool(int32_t dt);
    // The generator's tick: story latch, gang war, finish wait, pass.
    void UpdateRandomQuests(int32_t dt);
    void UpdateGangWar(int32_t dt);
    bool UpdateRandomQuestsEnabled();
    void GenerateRandomQuests();
    void AnnounceNearbyQuests();
    void ChoosePlace(CRandomQuest& quest);
    void OfferQuests();
    bool Activate(CRandomQuest& quest);
    // The number of variants of the objective's start dialogue: the first
    // missing one of 1..9 less one, and 0 when all nine exist.
    int32_t CountDialogueVariants(const CRandomQuest& quest, const std::string& objective);

    // The place bookkeeping when a random quest ends.
    void MarkPlaceUsed(int32_t place);
    // The quest leaves the active random quests; an offer it was counted
    // for leaves the active count with it.
    void RemoveActiveRandomQuest(const std::string& name);
    // An offered quest stops counting against the limit of four: the active
    // count falls by one, once per offer, however many of the quest's ends,
    // withdrawals and releases follow.
    void ReleaseOffer(const std::string& name);
    void AddPlace(int32_t place);

    // The pool's quest of the name; null when none.
    CRandomQuest* FindRandomQuest(const std::string& name) const;
    CRandomQuest* FindRandomQuest(FixedString name) const { return FindRandomQuest(name.c_str()); }
    bool IsActiveRandomQuest(const std::string& name) const {
        return activeRandomQuests.count(name) != 0;
    }
    // The active random quest whose object codes an object's references go
    // through: the code's id, -1 when the code is not recorded.
    int32_t TranslateReference(const std::string& quest, int32_t reference) const;
    // A quest ended successfully (the gang war counts them).
    void CountCompleted() { ++questsCompleted; }
    void Trace(const char* format, ...) __attribute__((format(printf, 2, 3)));

    RandomQuestSettings settings;
    // The pool's names in map order, and the active random quests.
    std::set<std::string> pool;
    std::set<std::string> activeRandomQuests;
    std::vector<std::string> offerList;
    // The random quests the active count holds: those the last offer step
    // activated and that have not ended, been withdrawn or released since.
    std::set<std::string> countedOffers;
    // Place id -> use counter (-1 free, 0.. counting since its quest ended).
    std::map<int32_t, int32_t> placeUse;
    std::set<int32_t> placesTaken;
    int32_t lastKindNumber = -1;
    int32_t lastPlace = -1;
    // Kind 3 waits for two other successes between its runs (-1: never run).
    int32_t specialGate = -1;
    std::string specialQuest;
    bool withdrawn = false;
    bool storyLatch = false;
    bool storyCutsceneAsked = false;
    bool enabled = false;
    int32_t finishWaitTimer = 0;
    int32_t gangWarTimer = 0;
    int32_t questsCompleted = 0;

private:
    void withdrawWaitingQuests();

    CQuestManager& mManager;
    IRandomQuestWorld* mWorld = nullptr;
};
