// The daily goal from arbitrary bytes: the first byte chooses the goal table
// ("DailyQuestConfig.csv"), a request-40 answer (JSON, read as the online
// session reads answers) or the saved daily values; then
// the goal counts, pays, saves, reloads and builds its panel.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "daily_quest_manager.h"
#include "item_manager.h"
#include "online_json.h"

namespace {

// Acts as the quest manager's host and the item stock at once. Replies run before the request
// returns, with code 0 and a null answer, so the manager handles them inside its own call.
class CFuzzDailyHost final : public IDailyQuestHost, public IItemStock {
public:
    int64_t GetServerTime() override { return now; }
    int32_t GetChapter() override { return 1; }
    void RefreshEventsButton() override {}
    void RequestDailyGoals(int32_t, Reply reply) override { reply(0, Json::Value()); }
    void ReportDailyGoalStage(Reply reply) override { reply(0, Json::Value()); }
    void AddTrophyProgress(int32_t, int32_t, bool) override {}
    std::string GetText(const std::string&, const std::string& id) override {
        return id.empty() ? id : "%d " + id;
    }
    void ShowMissionText(const std::string& text, int32_t, int32_t) override {
        if (text.size() >= 256) {
            __builtin_trap();
        }
    }
    // Suit 6 brings in the daily drop boost, so paid stages run that path too.
    int32_t GetCurrentSuit() override { return 6; }
    void ShowRewardPanel(const DailyRewardNotice&) override {}
    void SaveDaily(const DailySaveFields& fields) override { saved = fields; }
    Json::Value GetKeyMap() override { return keyMap; }
    void ReplaceKeyMap(const Json::Value& map) override { keyMap = map; }

    int64_t now = 0;
    DailySaveFields saved;
    Json::Value keyMap{Json::objectValue};
};

const char kFuzzCatalogue[] = R"(<Items>
  <Item name="Iron_Shard"><category name="OffLine"/><id name="12"/>
    <effect name="Collectable"/><ui icon="i" title="t" desc="d"/></Item>
  <Item name="Daily_Crate"><category name="DailyDrop"/><id name="90"/>
    <effect name="RareItem"/><ui icon="i" title="t" desc="d"/></Item>
</Items>)";

// The ranges hold for whatever was loaded: fill is a percentage, and the time left runs from 1 to
// 86400, because midnight itself counts as a full day ahead and not as 0.
void CheckPanel(const CDailyQuestManager& daily) {
    const DailyGoalPanel panel = daily.GetPanel();
    if (panel.fill < 0 || panel.fill > 100 || panel.secondsToMidnight <= 0 ||
        panel.secondsToMidnight > 86400) {
        __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Built once and kept for later inputs; only the stock it points to changes with each input.
    static CItemManager* items = [] {
        auto* manager = new CItemManager();
        manager->LoadItemXml(kFuzzCatalogue, sizeof kFuzzCatalogue - 1);
        return manager;
    }();
    if (size < 9) {
        return 0;
    }
    CFuzzDailyHost host;
    items->SetStock(&host);
    int64_t now = 0;
    std::memcpy(&now, data + 1, sizeof now);
    // The remainder keeps the sign, so clocks before the epoch are tried too, and a size below
    // 2^40 leaves room for day arithmetic.
    host.now = now % (int64_t{1} << 40);
    const std::string text(reinterpret_cast<const char*>(data + 9), size - 9);
    auto daily = std::make_unique<CDailyQuestManager>();
    daily->SetHost(&host);
    switch (data[0] % 3) {
        case 0:
            daily->ParseConfig(text);
            daily->OnDailyGoalsAnswer(0, Json::Value());
            break;
        case 1: {
            Json::Value answer;
            if (ParseOnlineJson(text, answer, false)) {
                // With this one row, an answer whose id is e12 finds its texts and other ids find
                // none.
                daily->ParseConfig("id,k,a,b,c,d\r\ne12,x,p,t,r,l\r\n");
                daily->OnDailyGoalsAnswer(0, answer);
            }
            break;
        }
        default: {
            DailySaveFields fields;
            // Whole integers, at most 29: five single values and three groups of eight. Ten bytes
            // of text fill values[0] and values[1] and leave the rest 0.
            const size_t count = std::min(text.size() / 4, size_t{29});
            int32_t values[29] = {};
            std::memcpy(values, text.data(), count * 4);
            // values[0] serves twice: 13 means accepted on day 13, 12 means not accepted on day
            // 12.
            fields.accepted = (values[0] & 1) != 0;
            fields.dayOfYear = values[0];
            fields.goalNumber = values[1];
            fields.progress = values[2];
            fields.rqi = values[3];
            fields.rrm = values[4];
            for (size_t i = 0; i < DailySaveFields::kStageSlots; ++i) {
                fields.thresholds[i] = values[5 + i];
                fields.rewardIds[i] = values[13 + i];
                fields.amounts[i] = values[21 + i];
            }
            daily->LoadFromSave(fields);
            break;
        }
    }
    CheckPanel(*daily);
    daily->SetAccepted(true);
    daily->AddProgress(1);
    daily->AddProgress(static_cast<int32_t>(size));
    daily->SetBarMarks(90, 95, 99);
    CheckPanel(*daily);
    // A saved goal reloads to what it saves again.
    daily->LoadFromSave(host.saved);
    // A step of 0 adds nothing to the count; it is here for the save it causes.
    daily->AddProgress(0);
    const DailySaveFields saved = host.saved;
    daily->LoadFromSave(saved);
    daily->AddProgress(0);
    if (!(host.saved == saved)) {
        __builtin_trap();
    }
    daily->CheckMidnightReset();
    daily->GetProgress();
    // The manager holds the host's address, so it goes while the host still lives. The catalogue
    // outlives this call and must not keep a pointer to the local host.
    daily.reset();
    items->SetStock(nullptr);
    return 0;
}
