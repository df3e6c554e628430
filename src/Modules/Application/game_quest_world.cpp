/*
 * Connects the quest manager to the running game through one world object and a handful of
 * callbacks. Quests pass object ids and receive plain values, while the hero, objects, texts,
 * arena and guide arrow are looked up afresh on each call. No object pointer is therefore kept
 * between calls, and a lookup that finds nothing ends in a false, zero or null result or in no
 * action. The one state held here is which markers were last asked to show their effect.
 */
#include "game_quest_world.h"

#include <map>

#include "game_object.h"
#include "game_trace.h"
#include "hud_panel_hooks.h"
#include "later_managers.h"
#include "main_character.h"
#include "object_manager.h"
#include "quest_guide_arrow.h"
#include "quest_manager.h"
#include "quest_objects.h"
#include "text_manager.h"
#include "path_node.h"

namespace {

// The guide arrow's marker kinds: a story quest's marker and a side
// mission's.
constexpr int32_t kArrowQuest = 1;
constexpr int32_t kArrowSideMission = 2;

class CGameQuestWorld final : public IQuestWorld {
public:
    // On false the three outputs are left unwritten, so the caller must test the result before
    // using them.
    bool HeroPosition(float& x, float& y, float& z) override {
        const CMainCharacter* hero = CMainCharacter::Get();
        if (hero == nullptr) {
            return false;
        }
        x = hero->position.x;
        y = hero->position.y;
        z = hero->position.z;
        return true;
    }
    bool ObjectPosition(int32_t id, float& x, float& y, float& z) override {
        const CGameObject* object = FindLiveObject(id);
        if (object == nullptr) {
            return false;
        }
        x = object->position.x;
        y = object->position.y;
        z = object->position.z;
        return true;
    }
    int32_t ObjectTraits(int32_t id) override {
        const CGameObject* object = FindLiveObject(id);
        if (object == nullptr) {
            return 0;
        }
        // Zero is the answer for an id with no live object; a live one starts from the exists bit
        // and gains the others. The giver test asks IsQuestObject first because the static_cast
        // after it is valid only for that type.
        int32_t traits = kObjectExists;
        if (object->HasFlags(1)) {
            traits |= kObjectFlag1;
        }
        // The quest object's third value is its giver flag.
        if (object->IsQuestObject() && static_cast<const CQuestObject*>(object)->values[2] == 1) {
            traits |= kObjectGiver;
        }
        return traits;
    }
    // Quests ask every frame; the effect starts and stops only on a change.
    void SetMarkerEffect(int32_t markerId, bool shown) override {
        // A marker seen for the first time is recorded as the opposite of the request, so its
        // first call always counts as a change. For example, a first call with shown false stores
        // true, differs, and goes on to remove the effect.
        auto [state, added] = mMarkerShown.try_emplace(markerId, !shown);
        (void)added;
        if (state->second == shown) {
            return;
        }
        state->second = shown;
        if (CGameObject* marker = FindLiveObject(markerId)) {
            if (shown) {
                marker->PlayOwnEffect(true);
            } else {
                marker->RemoveEffectB(marker->OwnEffectFile());
            }
        }
    }
    // The hero comes back at the respawn point nearest to where it fell.
    void RespawnHero(int32_t fadeMs, float hitPointShare) override {
        CMainCharacter* hero = CMainCharacter::Get();
        CGameObject* point =
            hero != nullptr ? RespawnPointList::FindNearest(hero->position) : nullptr;
        // One test covers both a missing hero and a missing respawn point, since point stays null
        // without a hero.
        if (point == nullptr) {
            return;
        }
        GameTrace("[quest] respawn at %d (fade %d ms, %d %% of the hit points)", point->id, fadeMs,
                  static_cast<int32_t>(hitPointShare * 100.0f));
        hero->MoveTo(point->position);
    }
    void FlagMissionObject(int32_t id) override { GameTrace("[quest] mission object %d", id); }
    void MissionObjectsChanged() override {}
    void ShowMissionText(const std::string& text, int32_t mode, int32_t ms) override {
        // The panel takes the duration before the mode, the reverse of this method's own order;
        // both are int32_t, so the compiler would not catch a swap.
        HudPanelShowMissionText(text, ms, mode);
    }
    // Null when there is no text manager, so callers must be ready for it.
    const char* LocalisedText(const std::string& section, const std::string& id) override {
        const CTextManager* texts = CTextManager::GetInstance();
        return texts != nullptr ? texts->GetString(section.c_str(), id.c_str()) : nullptr;
    }

private:
    std::map<int32_t, bool> mMarkerShown;
};

}  // namespace

void InstallQuestWorld(CQuestManager& quests) {
    // The manager is handed the address of this object, so it must outlive the call; being static,
    // it also keeps its marker states if the installation runs again.
    static CGameQuestWorld world;
    quests.SetWorld(&world);
    // The callbacks capture nothing and fetch their manager when called, so the arena or arrow may
    // be created after this installation. With no arena manager the arena counts as inactive.
    quests.arenaActive = [] {
        const CRuckvaneManager* arena = CRuckvaneManager::GetInstance();
        return arena != nullptr && arena->IsActive();
    };
    quests.arenaHeroDefeated = [] {
        if (CRuckvaneManager* arena = CRuckvaneManager::GetInstance()) {
            arena->OnHeroDown();
        }
    };
    quests.dailyProgress = [](int32_t count) {
        GameTrace("CDailyQuestManager.AddProgress(%d)", count);
    };
    quests.guideArrow = [](int32_t marker, bool sideStyle) {
        CQuestGuideArrow* arrow = CQuestGuideArrow::GetInstance();
        if (arrow == nullptr) {
            return;
        }
        // Marker -1 means no target. Any other id is pointed at, with kind 2 when sideStyle is
        // true and kind 1 otherwise.
        if (marker == -1) {
            arrow->ClearTarget();
        } else {
            arrow->SetTarget(marker, sideStyle ? kArrowSideMission : kArrowQuest, 0);
        }
    };
}
