/*
 * Runs the mail offer of two side quests and keeps the set of givers that send it. The giver's
 * graph drives it: action 612 sends a mail through the host, condition 257 reads the answer and
 * stores the chosen quest in `variant`, and action 611 starts the quest that `variant` names, so
 * 257 has to come before 611. Mail and texts go through the host pointer set at start-up, givers
 * through the global registry pointer; both may be null, and the code then does nothing or falls
 * back to a default.
 */
#include "random_quest_giver.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "object_manager.h"
#include "quest.h"
#include "quest_manager.h"
#include "random_quest.h"

namespace {

IRandomQuestGiverHost* gGiverHost = nullptr;
CRandomQuestGiverRegistry* gRegistry = nullptr;

// atoi's reading, in 64 bits and clamped: leading blanks, a sign and
// digits; anything else ends the number (none reads 0).
int32_t ReadInt(const std::string& field) {
    size_t i = 0;
    while (i < field.size() && (field[i] == ' ' || field[i] == '\t' || field[i] == '\n' ||
                                field[i] == '\r' || field[i] == '\f' || field[i] == '\v')) {
        ++i;
    }
    bool negative = false;
    if (i < field.size() && (field[i] == '+' || field[i] == '-')) {
        negative = field[i] == '-';
        ++i;
    }
    int64_t value = 0;
    for (; i < field.size() && field[i] >= '0' && field[i] <= '9'; ++i) {
        value = value * 10 + (field[i] - '0');
        // Stopping at 2147483648 keeps the next multiplication inside 64 bits however long the
        // digit string is. The limit is one above INT32_MAX so that "-2147483648" still reads
        // exactly, while the positive form is clamped to 2147483647 at the end.
        if (value > static_cast<int64_t>(INT32_MAX) + 1) {
            value = static_cast<int64_t>(INT32_MAX) + 1;
        }
    }
    value = negative ? -value : value;
    return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

// The format must hold exactly one %s. "UI_%s_Mail_Name" with kBombOffer gives
// "UI_RandomQuest23_DisarmBomb_Mail_Name"; a result over 255 characters is cut.
std::string MailTextName(const char* format, const char* questName) {
    char text[256];
    std::snprintf(text, sizeof text, format, questName);
    return text;
}

}  // namespace

void SetRandomQuestGiverHost(IRandomQuestGiverHost* host) {
    gGiverHost = host;
}

int32_t ReadGiverAnswer(const std::string& text, int32_t objectId, int32_t& variant) {
    if (text.empty()) {
        return 2;
    }
    std::vector<std::string> fields;
    size_t start = 0;
    for (;;) {
        const size_t bar = text.find('|', start);
        fields.push_back(text.substr(start, bar == std::string::npos ? std::string::npos
                                                                     : bar - start));
        if (bar == std::string::npos) {
            break;
        }
        start = bar + 1;
    }
    // Padding to three fields lets the reads below index without checks. For object 42, "42|2"
    // becomes 42, 2 and an empty flag: `variant` is set to 2 and the answer is 0. With the results
    // of 2, `variant` keeps its earlier value.
    fields.resize(std::max<size_t>(fields.size(), 3));
    if (ReadInt(fields[0]) != objectId) {
        return 2;
    }
    variant = ReadInt(fields[1]);
    return ReadInt(fields[2]) != 0 ? 1 : 0;
}

int32_t ChooseQuestTarget(CQuest& quest) {
    if (auto* random = dynamic_cast<CRandomQuest*>(&quest)) {
        return random->PickNearHalfPoint(random->candidatePlaces);
    }
    return quest.GetTargetObjectId();
}

CRandomQuestGiver::CRandomQuestGiver(int32_t typeId) : CQuestObject(typeId) {}

CRandomQuestGiver::~CRandomQuestGiver() = default;

void CRandomQuestGiver::Init() {
    CQuestObject::Init();
    if (CRandomQuestGiverRegistry* registry = CRandomQuestGiverRegistry::Get()) {
        registry->Register(*this);
    }
}

int32_t CRandomQuestGiver::EvaluateCondition(CGraphState& state, int32_t conditionId,
                                             const std::vector<CVariant>& arguments) {
    switch (conditionId) {
        // Reading the answer also writes the member `variant`, which StartQuest uses later.
        // Without a host the text is empty, so the condition answers 2.
        case 257: {
            // A copy: the widget may change its answer while it is read.
            const std::string answer = gGiverHost != nullptr ? gGiverHost->MailAnswer() : "";
            return ReadGiverAnswer(answer, id, variant);
        }
        case 258: {
            CQuestManager* quests = CQuestManager::GetInstance();
            return quests != nullptr && quests->mailCounter == 0 ? 1 : 0;
        }
        case 259:
            return 0;
        default:
            return CQuestObject::EvaluateCondition(state, conditionId, arguments);
    }
}

void CRandomQuestGiver::ExecuteAction(CGraphState* state, int32_t actionId, int32_t param1,
                                      int32_t param2, int32_t param3, const std::string& text) {
    switch (actionId) {
        case 611:
            StartQuest();
            return;
        case 612:
            SendOffer(param1);
            return;
        case 615:
            if (CRandomQuestGiverRegistry* registry = CRandomQuestGiverRegistry::Get()) {
                registry->Unregister(id);
            }
            return;
        default:
            CQuestObject::ExecuteAction(state, actionId, param1, param2, param3, text);
    }
}

// A parameter below 1 offers the bomb with value 1 and flag 1; a parameter of 3 offers the camp
// with value 3 and flag 0. The offer names serve for the text lookup alone: StartQuest looks its
// quests up under kBombQuest and kCampQuest, which are different names.
void CRandomQuestGiver::SendOffer(int32_t parameter) {
    const bool bomb = parameter < 1;
    const char* questName = bomb ? kBombOffer : kCampOffer;
    const int32_t value = bomb ? 1 : parameter;
    const int32_t flag = bomb ? 1 : 0;
    if (gGiverHost == nullptr) {
        return;
    }
    const std::string title = gGiverHost->TextByName(MailTextName("UI_%s_Mail_Name", questName));
    const std::string body = gGiverHost->TextByName(MailTextName("UI_%s_Mail_Text_01", questName));
    gGiverHost->AddMail(id, value, flag, kOfferKind, title, "", body);
}

void CRandomQuestGiver::StartQuest() {
    if (variant != 1 && variant != 2) {
        return;
    }
    CQuestManager* quests = CQuestManager::GetInstance();
    CQuest* quest = quests != nullptr ? quests->GetQuest(variant == 1 ? kBombQuest : kCampQuest)
                                      : nullptr;
    if (quest == nullptr) {
        return;
    }
    // For the bomb the giver itself moves to the chosen target and takes over the quest's name;
    // for the camp it stays where it is. A target of -1, or one that no longer exists, skips the
    // move but the quest is still started.
    if (variant == 1) {
        last = quest->GetQuestValue();
        quest->targetId = ChooseQuestTarget(*quest);
        CGameObjectManager* manager = CGameObjectManager::GetInstance();
        if (CGameObject* target =
                manager != nullptr && quest->targetId != -1 ? manager->GetObject(quest->targetId)
                                                            : nullptr) {
            SetPosition(target->position);
        }
        questName = quest->GetNameRef();
    } else {
        quest->targetId = ChooseQuestTarget(*quest);
    }
    // The target is already written here, so unlocking and starting both run with the new choice
    // in place.
    quest->TryUnlock();
    quest->Start();
}

CRandomQuestGiverRegistry::CRandomQuestGiverRegistry() {
    // The global pointer is set before the first giver is made, so a giver whose Init runs during
    // creation already finds this registry.
    gRegistry = this;
    MakeFirstGiver();
}

int32_t CRandomQuestGiverRegistry::MakeFirstGiver() {
    // The stored id counts only while it is registered and still resolves to a living giver;
    // otherwise a new object is made.
    if (firstGiverId != -1 && Find(firstGiverId) != nullptr) {
        return firstGiverId;
    }
    firstGiverId = -1;
    if (CGameObjectManager* manager = CGameObjectManager::GetInstance()) {
        if (CGameObject* first = manager->CreateObject(CRandomQuestGiver::kTypeId)) {
            firstGiverId = first->id;
            Register(*first);
        }
    }
    return firstGiverId;
}

CRandomQuestGiverRegistry::~CRandomQuestGiverRegistry() {
    // A registry made later has taken over the pointer, and the end of an older one must not clear
    // it.
    if (gRegistry == this) {
        gRegistry = nullptr;
    }
}

CRandomQuestGiverRegistry* CRandomQuestGiverRegistry::Get() {
    return gRegistry;
}

void CRandomQuestGiverRegistry::Register(const CGameObject& object) {
    givers.insert(object.id);
}

void CRandomQuestGiverRegistry::Unregister(int32_t id) {
    givers.erase(id);
}

CRandomQuestGiver* CRandomQuestGiverRegistry::Find(int32_t id) const {
    if (givers.count(id) == 0) {
        return nullptr;
    }
    CGameObjectManager* manager = CGameObjectManager::GetInstance();
    // The cast gives null when the id now belongs to an object that is not a giver.
    return manager != nullptr ? dynamic_cast<CRandomQuestGiver*>(manager->GetObject(id)) : nullptr;
}
