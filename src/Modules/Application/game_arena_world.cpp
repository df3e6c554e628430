/*
 * Carries out the arena manager's requests on the running game: it loads tables, makes and places
 * enemies, reads and changes the hero, drives HUD widgets and posts scores. Nearly every call
 * fetches its global object anew and falls back to false, 0 or no action when that is absent.
 * Objects are known by the id CreateObject returns, which later calls resolve through
 * FindLiveObject. The one piece of state is the table of score values by id, filled by
 * SetCombatValues, read by ObjectScoreValue and cleared by ExpireObject. Revive answers and score
 * replies come back later through callbacks.
 */
#include "game_arena_world.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <string>

#include "application.h"
#include "combat.h"
#include "csv_table.h"
#include "enemy_objects.h"
#include "game_object.h"
#include "hud_boss_bar.h"
#include "hud_countdown.h"
#include "hud_manager.h"
#include "hud_popups.h"
#include "hud_score.h"
#include "item_manager.h"
#include "kqf/console.h"
#include "main_character.h"
#include "object_manager.h"
#include "online_manager.h"
#include "path_node.h"
#include "quest_manager.h"
#include "ruckvane_manager.h"
#include "text_manager.h"
#include "tutorial_manager.h"
#include "vertix/device.h"
#include "vertix/io/file_system.h"
#include "vertix/io/read_file.h"

namespace {

// An arena table is a few kilobytes; anything near this is damage.
constexpr int64_t kMaxTableBytes = int64_t{64} << 20;

// The leaderboard the arena's scores go to.
constexpr const char* kArenaLeaderboard = "Leaderboard_ABS";

// Null covers three cases: no hero, a hero without a combat component, and a component of another
// class. The hit point methods below rely on this single test.
CCharacterCombat* HeroCombat() {
    CMainCharacter* hero = CMainCharacter::Get();
    return hero != nullptr ? dynamic_cast<CCharacterCombat*>(hero->combat.get()) : nullptr;
}

// Returns the base class, which is enough for ShowHudWidget. Callers needing a particular widget
// cast the result themselves; dynamic_cast passes null through, so a missing widget and one of the
// wrong class end alike.
CHudWidget* HudWidget(int32_t index) {
    CHudManager* hud = CHudManager::GetInstance();
    return hud != nullptr ? hud->GetWidget(index) : nullptr;
}

CHudCountdown* Countdown() {
    return dynamic_cast<CHudCountdown*>(HudWidget(22));
}

// The arena's view of the game: the hero, the level's objects, the HUD's
// widgets, the texts, the tutorial and the online manager, each reached
// through its own global when it exists. What the game has no home for yet
// keeps the interface's harmless default.
class CGameArenaWorld final : public IArenaWorld {
public:
    // The tables come from the mounted archives, through the engine's file
    // system, as the other text tables do.
    bool LoadTable(const char* fileName, CCsvTable& table) override {
        // Each step is taken only if the one before it exists, so a call made before the device or
        // file system is there ends at the same test as a file that cannot be opened.
        CApplication* app = CApplication::PeekInstance();
        vertix::CKqfDevice* device = app != nullptr ? app->GetDevice() : nullptr;
        vertix::io::CFileSystem* files = device != nullptr ? device->getFileSystem() : nullptr;
        const vertix::Ref<vertix::io::IReadFile> file =
            files != nullptr ? files->createAndOpenFile(fileName) : nullptr;
        if (!file) {
            return false;
        }
        const int64_t size = file->getSize();
        // Checked before the casts below: a negative size would become a huge length as size_t.
        // The limit is 64 << 20 = 67108864 bytes, which also fits the uint32_t passed to read; a
        // file of exactly that size is accepted.
        if (size < 0 || size > kMaxTableBytes) {
            return false;
        }
        std::string text(static_cast<size_t>(size), '\0');
        // An empty file skips the read and is parsed as empty text, which counts as success. A
        // short read returns false before Parse, leaving the caller's table untouched.
        if (size > 0 && file->read(text.data(), static_cast<uint32_t>(size)) != size) {
            return false;
        }
        table.Parse(text);
        return true;
    }
    int32_t StoryChapter() override {
        const CQuestManager* quests = CQuestManager::GetInstance();
        return quests != nullptr ? quests->GetChapter() : 0;
    }

    // On false, out keeps whatever it held, so the result must be tested before the position is
    // used. HeroPosition follows the same rule.
    bool ObjectPosition(int32_t id, SArenaVec& out) override {
        const CGameObject* object = FindLiveObject(id);
        if (object == nullptr) {
            return false;
        }
        out = {object->position.x, object->position.y, object->position.z};
        return true;
    }
    bool ObjectExists(int32_t id) override { return FindLiveObject(id) != nullptr; }
    int32_t CreateObject(int32_t typeId) override {
        CGameObjectManager* objects = CGameObjectManager::GetInstance();
        // An id of 0 is the failure value returned to the arena, both without an object manager
        // and when the type cannot be made.
        int32_t id = 0;
        if (objects == nullptr || objects->CreateObject(typeId, &id) == nullptr) {
            kqf::Console::Println("[arena] no object of type %d could be made", typeId);
            return 0;
        }
        return id;
    }
    // A wave's enemy takes the wave's hit points (its maximum with them);
    // its score value is the arena's to keep, as enemies have none of their
    // own to set.
    void SetCombatValues(int32_t id, int32_t hitPoints, int32_t /*damage*/,
                         int32_t points) override {
        CGameObject* object = FindLiveObject(id);
        if (object == nullptr) {
            return;
        }
        // Stored for a live object even if it has no CCharacterCombat, so score values do not
        // depend on the cast below. A second call for the same id replaces the value.
        mPoints[id] = points;
        if (auto* combat = dynamic_cast<CCharacterCombat*>(object->combat.get())) {
            // The maximum is raised before the hit points are set, so they never exceed it, and it
            // is never lowered. With maxHp 100, a wave value of 250 gives 250 of 250, while 60
            // gives 60 of 100.
            combat->maxHp = std::max(combat->maxHp, static_cast<float>(hitPoints));
            combat->SetHp(static_cast<float>(hitPoints));
        }
    }
    // Does not ask whether the object is still alive, so a defeated enemy's score can be read
    // until ExpireObject erases it. Using find instead of operator[] keeps a query for an unknown
    // id from adding an entry.
    int32_t ObjectScoreValue(int32_t id) override {
        auto found = mPoints.find(id);
        return found != mPoints.end() ? found->second : 0;
    }
    // The parameter named range sets the enemy's detectHeight, and radius sets detectRange. Both
    // lose their fraction, so 12.9 becomes 12; objects that are not a CEnemy are left alone.
    void SetDetection(int32_t id, float radius, float range) override {
        if (auto* enemy = dynamic_cast<CEnemy*>(FindLiveObject(id))) {
            enemy->detectRange = static_cast<int32_t>(radius);
            enemy->detectHeight = static_cast<int32_t>(range);
        }
    }
    // As the level's spawn groups place what they make: the body goes along
    // (the next physics step would otherwise carry the object back to where
    // its class placed it), and the object shows and wakes.
    void PlaceObject(int32_t id, const SArenaVec& at) override {
        if (CGameObject* object = FindLiveObject(id)) {
            object->PlaceAt({at.x, at.y, at.z});
            object->ApplyMovement();
            object->SetVisible(true);
            // Only an object still in state 0 is moved to state 1; one that has already entered
            // another state keeps it when placed again.
            if (object->stateId == 0) {
                object->SetActiveState(1);
            }
        }
    }
    void SetObjectVisible(int32_t id, bool visible) override {
        if (CGameObject* object = FindLiveObject(id)) {
            object->SetVisible(visible);
        }
    }
    void ExpireObject(int32_t id) override {
        // The score goes first, and even when the object is no longer live, so read
        // ObjectScoreValue before this call. Erasing it also keeps an old score from being handed
        // out should the id be used again.
        mPoints.erase(id);
        if (CGameObject* object = FindLiveObject(id)) {
            object->SetLifetime(0);
        }
    }

    bool HasHero() override { return CMainCharacter::Get() != nullptr; }
    bool HeroPosition(SArenaVec& out) override {
        const CMainCharacter* hero = CMainCharacter::Get();
        if (hero == nullptr) {
            return false;
        }
        out = {hero->position.x, hero->position.y, hero->position.z};
        return true;
    }
    void HeroForward(float& x, float& y) override {
        const CMainCharacter* hero = CMainCharacter::Get();
        x = hero != nullptr ? hero->forward.x : 1.0f;
        y = hero != nullptr ? hero->forward.y : 0.0f;
        // Guarantees that x and y are never both zero, so the caller has a direction on the ground
        // plane. A hero facing (0, 0, 1) gives (1, 0), the same answer as no hero; other values
        // pass through without being normalised.
        if (x == 0.0f && y == 0.0f) {
            x = 1.0f;
        }
    }
    void PlaceHero(const SArenaVec& at) override {
        if (CMainCharacter* hero = CMainCharacter::Get()) {
            hero->PlaceAt({at.x, at.y, at.z});
            hero->ApplyMovement();
        }
    }
    // The casts here and in the setter keep the 32 bits, so a mask that is read and later written
    // back is unchanged, even if its top bit makes the int32_t negative.
    int32_t HeroAbilityFlags() override {
        const CMainCharacter* hero = CMainCharacter::Get();
        return hero != nullptr ? static_cast<int32_t>(hero->abilityMask) : 0;
    }
    void SetHeroAbilityFlags(int32_t flags) override {
        if (CMainCharacter* hero = CMainCharacter::Get()) {
            // Replaces the whole mask. To add one ability, read the flags first and combine them,
            // or the others are lost.
            hero->abilityMask = static_cast<uint32_t>(flags);
        }
    }
    int32_t HeroMaxHitPoints() override {
        const CCharacterCombat* combat = HeroCombat();
        return combat != nullptr ? static_cast<int32_t>(combat->maxHp) : 0;
    }
    void RecomputeHeroMaxHitPoints() override {
        if (CCharacterCombat* combat = HeroCombat()) {
            combat->RecomputeMaxHp();
        }
    }
    void SetHeroHitPoints(int32_t hitPoints) override {
        if (CCharacterCombat* combat = HeroCombat()) {
            combat->SetHp(static_cast<float>(hitPoints));
        }
    }
    void AddHeroHitPoints(int32_t hitPoints) override {
        if (CCharacterCombat* combat = HeroCombat()) {
            combat->AddHp(static_cast<float>(hitPoints));
        }
    }
    bool IsHeroEffectActive(int32_t effect) override {
        const CMainCharacter* hero = CMainCharacter::Get();
        return hero != nullptr && hero->IsItemEffectActive(effect);
    }
    // A boost lasts the match: its effect runs until the match end removes it.
    void SetHeroEffect(int32_t effect, int32_t value) override {
        if (CMainCharacter* hero = CMainCharacter::Get()) {
            hero->StartItemEffect(effect, INT32_MAX, value);
        }
    }
    void RemoveHeroEffect(int32_t effect) override {
        CMainCharacter* hero = CMainCharacter::Get();
        // Only a running effect is ended, so removing one that was never started, or removing it
        // twice, does nothing.
        if (hero != nullptr && hero->IsItemEffectActive(effect)) {
            hero->EndItemEffect(effect);
        }
    }

    // Tells only that the manager exists. A single widget may still be absent, which is why the
    // calls below test their own.
    bool HasHud() override { return CHudManager::GetInstance() != nullptr; }
    void ShowHudWidget(int32_t index, bool shown) override {
        if (CHudWidget* widget = HudWidget(index)) {
            if (shown) {
                widget->Show();
            } else {
                widget->Hide();
            }
        }
    }
    void SetScore(int32_t score) override {
        if (auto* widget = dynamic_cast<CHudArenaScoreWidget*>(HudWidget(50))) {
            widget->SetValue(score, true);
        }
    }
    void ShowBanner(const std::string& text) override {
        kqf::Console::Println("[arena] banner \"%s\"", text.c_str());
        if (auto* widget = dynamic_cast<CHudArenaBannerWidget*>(HudWidget(48))) {
            widget->ShowText(text.c_str());
        }
    }
    void ShowLevel(int32_t cycle, int32_t level) override {
        if (auto* widget = dynamic_cast<CHudArenaLevelWidget*>(HudWidget(49))) {
            widget->ShowLevel(cycle, level);
        }
    }
    int32_t CountdownRemaining() override {
        const CHudCountdown* countdown = Countdown();
        return countdown != nullptr ? countdown->GetRemaining() : 0;
    }
    void StartCountdown(int32_t ms) override {
        if (CHudCountdown* countdown = Countdown()) {
            // The second argument is time to be added, so 0 starts a plain countdown; AddCountdown
            // is the call that uses it.
            countdown->Start(ms, 0);
        }
    }
    // The added time pours in with the countdown's own add-time display.
    void AddCountdown(int32_t ms) override {
        if (CHudCountdown* countdown = Countdown()) {
            // The time left and the addition stay separate so that the widget can show the gain:
            // with 12000 left and 5000 added this is Start(12000, 5000), not Start(17000, 0).
            countdown->Start(countdown->GetRemaining(), ms);
        }
    }
    void HideCountdown() override {
        if (CHudCountdown* countdown = Countdown()) {
            countdown->Hide();
        }
    }
    // Its decline submits the score, its revive brings the hero back.
    void ShowReviveOffer(int32_t owned, int32_t ms) override {
        kqf::Console::Println("[arena] revive offer: %d owned, %d ms", owned, ms);
        if (auto* revive = dynamic_cast<CReviveWidget*>(HudWidget(38))) {
            // Both callbacks capture nothing and look the arena manager up when they run, since
            // the answer comes after this call has returned. If the manager is gone by then, the
            // answer is dropped.
            revive->Show(
                owned,
                [](CReviveWidget*) {
                    if (CRuckvaneManager* arena = CRuckvaneManager::GetInstance()) {
                        arena->SubmitScore();
                    }
                },
                [] {
                    if (CRuckvaneManager* arena = CRuckvaneManager::GetInstance()) {
                        arena->OnReviveAccepted();
                    }
                },
                nullptr);
        }
    }
    void ShowRetryQuestion(const std::string& text, const std::string& yes,
                           const std::string& no) override {
        kqf::Console::Println("[arena] question \"%s\" (%s, %s)", text.c_str(), yes.c_str(),
                              no.c_str());
    }
    void ShowResult(const std::string& stage, const std::string& kills, const std::string& previous,
                    const std::string& score) override {
        kqf::Console::Println("[arena] result screen: stage %s, kills %s, previous %s, score %s",
                              stage.c_str(), kills.c_str(), previous.c_str(), score.c_str());
    }

    // The text is a translation's: the checked formatter lets it through
    // only with the one int it is given.
    std::string WaveText(int32_t wave) override { return ArenaWaveText(wave); }
    std::string Text(const char* section, const char* id) override {
        const CTextManager* texts = CTextManager::GetInstance();
        const char* text = texts != nullptr ? texts->GetString(section, id) : nullptr;
        // A text that is not found comes back as its own id, so the caller still has something to
        // show. This makes a non-null id a precondition, as std::string cannot be built from a
        // null pointer.
        return text != nullptr ? text : id;
    }

    void SetTutorialStep(int32_t step) override {
        if (CTutorialManager* tutorial = CTutorialManager::GetInstance()) {
            tutorial->SetStep(static_cast<uint32_t>(step));
        }
    }
    bool TutorialTipShowing() override {
        const CTutorialManager* tutorial = CTutorialManager::GetInstance();
        return tutorial != nullptr && tutorial->IsActive();
    }

    int32_t OwnedItems(const char* name) override {
        const CItemManager* items = CItemManager::GetInstance();
        return items != nullptr ? items->GetOwnedCount(FixedString128(name)) : 0;
    }
    void PostLeaderboardScore(int32_t score, ScoreReply reply) override {
        COnlineManager* online = COnlineManager::GetInstance();
        if (online == nullptr) {
            // This reply runs before the function returns, whereas the online one comes through
            // the manager's callback. The caller must therefore have its own state ready before
            // posting.
            reply(ONLINE_RESULT_OFFLINE, kArenaScoreRequest, Json::Value());
            return;
        }
        online->PostLeaderboardScore(
            score, "Player", "", kArenaLeaderboard,
            [reply = std::move(reply)](int32_t result, const Json::Value& response) {
                reply(result, kArenaScoreRequest, response);
            });
    }

    void Log(const std::string& line) override {
        kqf::Console::Println("[arena] %s", line.c_str());
    }

private:
    // The score value of each enemy the arena made, by id.
    std::map<int32_t, int32_t> mPoints;
};

}  // namespace

// Every caller gets the same object, built on first use, and so shares one table of score values.
IArenaWorld& GameArenaWorld() {
    static CGameArenaWorld world;
    return world;
}
