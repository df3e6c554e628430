// The random-quest giver: a world object whose graph offers the player one
// of two side quests (disarm a bomb, beat a camp's enemy wave) by in-game
// mail, reads the player's answer from the mail widget and starts the
// accepted quest. A registry knows every giver by its object id.
#pragma once

#include <cstdint>
#include <set>
#include <string>

#include "quest_objects.h"

class CQuest;

// The mail widget and the texts as the giver sees them.
class IRandomQuestGiverHost {
public:
    virtual ~IRandomQuestGiverHost() = default;
    // The mail widget's answer text, empty when there is none.
    virtual std::string MailAnswer() = 0;
    virtual void AddMail(int32_t sender, int32_t value, int32_t flag, int32_t kind,
                         const std::string& title, const std::string& extra,
                         const std::string& body) = 0;
    // The text of the "strID" enumeration entry with that name.
    virtual std::string TextByName(const std::string& name) = 0;
};

void SetRandomQuestGiverHost(IRandomQuestGiverHost* host);

// The answer text "id|value|flag": 2 when it is empty or names another
// object; else `variant` takes the value and the answer is 1 when the flag
// is non-zero, 0 when it is zero. Missing fields and non-numbers read 0.
int32_t ReadGiverAnswer(const std::string& text, int32_t objectId, int32_t& variant);

class CRandomQuestGiver : public CQuestObject {
public:
    static constexpr int32_t kTypeId = 140015;
    static constexpr int32_t kSecondTypeId = 140024;
    static constexpr int32_t kOfferKind = 510108;
    static constexpr const char* kBombQuest = "RandomQuest9_DisarmBomb";
    static constexpr const char* kCampQuest = "RandomQuest8_DefeatCampEnemyWave";
    static constexpr const char* kBombOffer = "RandomQuest23_DisarmBomb";
    static constexpr const char* kCampOffer = "RandomQuest27_DefeatCampEnemyWave";

    explicit CRandomQuestGiver(int32_t typeId);
    ~CRandomQuestGiver() override;

    // Registers the giver once it has its id.
    void Init() override;
    int32_t EvaluateCondition(CGraphState& state, int32_t conditionId,
                              const std::vector<CVariant>& arguments) override;
    void ExecuteAction(CGraphState* state, int32_t actionId, int32_t param1, int32_t param2,
                       int32_t param3, const std::string& text) override;
    // Starts the accepted quest (action 611); nothing for variant 0.
    void StartQuest();
    // Sends the offer of action 612 with its numeric parameter.
    void SendOffer(int32_t parameter);

    // 0 none yet, 1 the bomb, 2 the camp's wave.
    int32_t variant = 0;
};

// The quest's choice of target: a random quest answers the place its
// near-half-point rule takes (-1 for none), any other its target object.
int32_t ChooseQuestTarget(CQuest& quest);

// Every giver by its object id. It keeps ids only and looks the givers up in
// the object manager, so a giver destroyed without unregistering leaves
// nothing dangling.
class CRandomQuestGiverRegistry {
public:
    // Becomes the global registry and creates the first giver (type 140015)
    // through the object manager, when there is one.
    CRandomQuestGiverRegistry();
    ~CRandomQuestGiverRegistry();
    CRandomQuestGiverRegistry(const CRandomQuestGiverRegistry&) = delete;
    CRandomQuestGiverRegistry& operator=(const CRandomQuestGiverRegistry&) = delete;

    static CRandomQuestGiverRegistry* Get();

    // The first giver's id: the live one, else a new object of type 140015
    // (each level's object manager gets its own); -1 when none can be made.
    int32_t MakeFirstGiver();

    // A later object with the same id replaces the earlier entry.
    void Register(const CGameObject& object);
    void Unregister(int32_t id);
    // The live giver registered under the id, null when none.
    CRandomQuestGiver* Find(int32_t id) const;
    bool IsRegistered(int32_t id) const { return givers.count(id) != 0; }
    size_t Size() const { return givers.size(); }

    int32_t firstGiverId = -1;

private:
    std::set<int32_t> givers;
};
