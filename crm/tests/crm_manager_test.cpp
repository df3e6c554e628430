// The CRM manager: its listener table and recorded calls, configuration,
// pointcuts, dispatch, and secured gifts across a crash and a repeated
// answer.
#include "crm/crm_manager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <thread>

#include "crm_test_services.h"

namespace {

// Drives the manager through its public calls and checks answer codes, listener calls and saved
// files. The first two tests use plain handlers and the record hook; the fixture tests run a
// registered manager on scripted services with a fixed clock and random source. Their usual path
// is Initialize with a JSON text, Trigger for a pointcut, then Update, which delivers the
// announcements to Listen and so into heard_. Initialize announces the configuration itself, so
// code 17 comes first in heard_ before any Update. The scripted services outlive a manager, which
// lets a test drop one, put back an older file and start the next as if the process had died.
std::vector<std::pair<int32_t, void*>> gCalls;

void First(int32_t type, const Json::Value&, void* user) {
    gCalls.emplace_back(type, user);
}

// Adds 1000 to the type so a recorded call shows which function ran: type 6 appears as 6 from
// First and as 1006 from here.
void Second(int32_t type, const Json::Value&, void* user) {
    gCalls.emplace_back(type + 1000, user);
}

// An entry is identified by type, function and user pointer together. Of the five real additions
// the second repeats the first, so type 6 holds First with a, First with b and Second with a,
// while type 7 has its own entry.
TEST(CrmManager, APairIsListedOnceAndDisablingReachesEveryType) {
    gCalls.clear();
    CrmManager crm;
    int a = 0;
    int b = 0;
    crm.AddActionHandler(6, nullptr, &a);  // registers nothing
    EXPECT_TRUE(crm.HandlersOf(6).empty());
    crm.AddActionHandler(6, First, &a);
    crm.AddActionHandler(6, First, &a);
    crm.AddActionHandler(6, First, &b);
    crm.AddActionHandler(6, Second, &a);
    crm.AddActionHandler(7, First, &a);
    EXPECT_EQ(crm.HandlersOf(6).size(), 3u);
    EXPECT_EQ(crm.DispatchAction(6, Json::Value()), 3);

    // No type is passed, so the pair is switched off under 6 and 7 alike. The entries stay listed
    // but are skipped, and DispatchAction counts just the handlers it calls: 3 becomes 2 for type
    // 6, and 1 becomes 0 for type 7.
    crm.DisableActionHandler(First, &a);
    gCalls.clear();
    EXPECT_EQ(crm.DispatchAction(6, Json::Value()), 2);
    EXPECT_EQ(crm.DispatchAction(7, Json::Value()), 0);
    const std::vector<std::pair<int32_t, void*>> expected = {{6, &b}, {1006, &a}};
    EXPECT_EQ(gCalls, expected);
    // Adding the pair again enables its entry in place.
    crm.AddActionHandler(6, First, &a);
    // The size stays 3 and the entry keeps index 0, so its place in the calling order survives
    // being disabled. Enabling works per type, unlike disabling: the same pair under 7 stays off.
    ASSERT_EQ(crm.HandlersOf(6).size(), 3u);
    EXPECT_TRUE(crm.HandlersOf(6)[0].enabled);
    EXPECT_FALSE(crm.HandlersOf(7)[0].enabled);
    // Nobody listens to 9: nothing is called, an empty list stays.
    crm.Notify(9, 1, Json::Value());
    EXPECT_TRUE(crm.HandlersOf(9).empty());
}

// The registered instance lives as long as its owner holds it. While crm exists a second
// CreateInstance answers null, and once crm is released GetInstance answers null and the place is
// free again.
TEST(CrmManager, ResetAndInitializeAreRecordedAndToldToTheHook) {
    auto crm = CrmManager::CreateInstance({});
    ASSERT_NE(crm, nullptr);
    EXPECT_EQ(CrmManager::CreateInstance({}), nullptr);  // one at a time
    EXPECT_EQ(CrmManager::GetInstance(), crm);
    std::vector<std::string> told;
    // The hook holds told by reference, so the manager must not record anything after told is
    // gone; crm.reset() further down ends the manager while told still exists.
    crm->SetRecordHook([&](const std::string& text) { told.push_back(text); });
    Json::Value config(Json::objectValue);
    // A configuration that is no JSON object is refused with -44 and leaves the manager ready for
    // another attempt. The failed call is recorded too, with its code after the name, whereas a
    // success is recorded by name alone.
    EXPECT_EQ(crm->Initialize(Json::Value("no object")), -44);
    EXPECT_FALSE(crm->IsInitialized());
    EXPECT_EQ(crm->Initialize(config), 0);
    EXPECT_TRUE(crm->IsInitialized());
    // Initializing twice answers 0 but leaves no trace: the expected list below holds one
    // successful Initialize, not two.
    EXPECT_EQ(crm->Initialize(config), 0);  // no-op
    crm->Reset();
    EXPECT_FALSE(crm->IsInitialized());
    const std::vector<std::string> expected = {"CrmManager.Initialize -44", "CrmManager.Initialize",
                                               "CrmManager.Reset"};
    EXPECT_EQ(told, expected);
    EXPECT_EQ(crm->Record(), expected);
    crm.reset();
    EXPECT_EQ(CrmManager::GetInstance(), nullptr);
    EXPECT_NE(CrmManager::CreateInstance({}), nullptr);
}

// A registered manager on scripted services, with the clock in hand.
class CrmManagerFlow : public ::testing::Test {
protected:
    // The clock and random source are in place before Start creates a manager. The clock reads
    // now_ at each call, so a test moves time simply by changing that field.
    void SetUp() override {
        services_ = std::make_shared<ScriptedCrmServices>();
        SetCrmClock([this] { return now_; });
        SetCrmRandom([] { return 0; });
        Start();
    }
    // The manager goes first, because it saves when it is destroyed and may still need the clock.
    // The clock must then be cleared, since its lambda holds a pointer to this fixture, which is
    // about to disappear.
    void TearDown() override {
        manager_.reset();
        SetCrmClock(nullptr);
        SetCrmRandom(nullptr);
    }
    // Serves as a process restart: the manager is new while services_ and its files remain. The
    // old manager has to be released in a statement of its own, because the right side of the
    // assignment runs first and CreateInstance answers null while another instance lives.
    // Listeners belong to the manager, so they are added again each time, before Initialize can
    // announce anything.
    void Start() {
        manager_.reset();
        manager_ = CrmManager::CreateInstance({}, services_);
        ASSERT_NE(manager_, nullptr);
        for (int32_t code : {6, 7, 8, 9, 10, 11, 12, 16, 17})
            manager_->AddListener(code, Listen, this);
    }
    // Static so that it can be passed as a plain function; the user pointer brings the fixture
    // back. The action is stored before anything else happens, so heard_ keeps the order of the
    // announcements.
    static int Listen(void* user, int32_t status, const Json::Value& action) {
        auto* self = static_cast<CrmManagerFlow*>(user);
        self->heard_.push_back({status, action});
        // The manager only announces a pop-up; showing it is the listener's part. Without this
        // call nothing would reach the services' shown list and no impression would be counted. It
        // also means LaunchPopup runs from inside a listener call.
        if (action["crm_action_type"].asInt() == kCrmPopup)
            (void)self->manager_->LaunchPopup(action);
        return 0;
    }
    // Gives the action codes in the order heard, leaving out the status, so that one comparison
    // checks kind, number and order of the announcements.
    std::vector<int32_t> HeardCodes() const {
        std::vector<int32_t> codes;
        for (const auto& [status, action] : heard_)
            codes.push_back(action["crm_action_type"].asInt());
        return codes;
    }
    // A text that does not parse marks the test as failed and prints the text, but the test goes
    // on with whatever value was left.
    static Json::Value Config(const std::string& text) {
        Json::Value value;
        EXPECT_TRUE(ParseCrmJson(text.data(), text.data() + text.size(), value)) << text;
        return value;
    }

    std::shared_ptr<ScriptedCrmServices> services_;
    std::shared_ptr<CrmManager> manager_;
    uint32_t now_ = 1700000000;
    std::vector<std::pair<int32_t, Json::Value>> heard_;
};

// Three usable campaigns among deliberate irregularities: a tag that is a number, a fatigue group
// defined twice and a list entry that is a plain string. The id demo_offer occurs both as a pop-up
// and as the target of an icon, which tests that it is downloaded once.
const char* kTwoCampaigns = R"({
    "tags": ["beta", "Alpha", "gamma", 5],
    "fatigue_groups": [{"name": "fg", "limit": [{"max": 3, "interval": 60}]},
                       {"name": "fg", "limit": []}],
    "pointcut_actions": [
        {"id": "gift", "priority": 2, "type": "give_object", "item": "coins", "quantity": 50,
         "frequency": 1, "pointcuts": [{"name": "launch"}], "fatigue_group": "fg"},
        {"id": "offer", "type": "popup", "popup_id": "demo_offer", "frequency": 1,
         "limit": [{"max": 1, "interval": 3600}],
         "pointcuts": [{"name": "enter_section", "conditions": ["section == shop"]}]},
        {"id": "icon", "type": "show_notification_icon", "icon": "i", "redirect_type": "popup",
         "redirect_content": "demo_offer", "frequency": 1},
        "not a campaign"]})";

TEST_F(CrmManagerFlow, InitializeLoadsCampaignsAndAnnouncesTheConfiguration) {
    ASSERT_EQ(manager_->Initialize(Config(kTwoCampaigns)), 0);
    // The number 5 is left out here and the strings are sorted, yet the announced config_object
    // below still carries all four tags, because it passes on the configuration as it was given.
    EXPECT_EQ(manager_->Tags(), "Alpha, beta, gamma");
    ASSERT_EQ(manager_->Campaigns().size(), 3u);
    // The order is ascending: gift is written first, but its priority 2 puts it behind the two
    // campaigns that name none.
    EXPECT_EQ(manager_->Campaigns()[2]->GetId(), "gift");  // sorted by priority
    // One pop-up, listed and downloaded once.
    EXPECT_EQ(services_->downloads, std::vector<std::string>{"demo_offer"});
    EXPECT_EQ(services_->Read("CRMPopup.dat"), "demo_offer\n");
    ASSERT_EQ(heard_.size(), 1u);
    EXPECT_EQ(heard_[0].second["crm_action_type"].asInt(), 17);
    EXPECT_EQ(heard_[0].second["config_object"]["tags"].size(), 4u);
    // The first definition of a group wins: three impressions within 60 s.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(manager_->Trigger("launch", true, Json::Value()), 0);
    // The clock stood still, so all four triggers fall within the same 60 s. Impressions are
    // counted in Trigger, not here: the fourth call already finds three and queues nothing, though
    // it still answers 0. A 0 therefore does not mean that a campaign fired.
    manager_->Update();
    EXPECT_EQ(HeardCodes(), (std::vector<int32_t>{17, 7, 7, 7}));
    // Three gifts, three ids.
    EXPECT_NE(heard_[1].second["pending_id"], heard_[2].second["pending_id"]);
    EXPECT_NE(heard_[2].second["pending_id"], heard_[3].second["pending_id"]);
}

// Trigger answers -47 until an Initialize succeeds. A campaign object without a type makes the
// whole configuration fail with -34, unlike the plain string in kTwoCampaigns, which is passed
// over. The same manager can be initialized after such failures, and the failed attempts announce
// nothing: one 17 is heard at the end.
TEST_F(CrmManagerFlow, AConfigurationThatFailsLeavesTheManagerUninitialised) {
    EXPECT_EQ(manager_->Trigger("launch", true, Json::Value()), -47);
    EXPECT_EQ(manager_->Initialize(Config(R"({"pointcut_actions": [{"id": "x", "frequency": 1}]})")),
              -34);
    EXPECT_EQ(manager_->Trigger("launch", true, Json::Value()), -47);
    EXPECT_EQ(manager_->Initialize(Config(R"({"pointcut_actions": {}})")), -34);
    // Without campaigns: saved state restored, the configuration announced.
    EXPECT_EQ(manager_->Initialize(Config(R"({"tags": ["t"]})")), 0);
    EXPECT_TRUE(services_->Read("CRMPopup.dat").empty());
    EXPECT_EQ(HeardCodes(), std::vector<int32_t>{17});
}

TEST_F(CrmManagerFlow, APopupIsShownByTheListenerAndCountedWhenShown) {
    ASSERT_EQ(manager_->Initialize(Config(kTwoCampaigns)), 0);
    Json::Value section(Json::objectValue);
    section["section"] = "shop";
    ASSERT_EQ(manager_->Trigger("enter_section", true, section), 0);
    // Time passes between trigger and frame so the two moments can be told apart. A pop-up's
    // impression carries the time it was shown, 1700000030, not the 1700000000 of the trigger.
    now_ += 30;
    manager_->Update();
    ASSERT_EQ(services_->shown, std::vector<std::string>{"demo_offer"});
    EXPECT_NE(services_->shownJson[0].find("\"pointcut_arguments\":\"section == shop\""),
              std::string::npos);
    std::shared_ptr<Actions> offer;
    // The list is ordered by priority, so the campaign is looked up by id rather than by position.
    // The loop keeps the earlier find when an entry does not match.
    for (const auto& campaign : manager_->Campaigns())
        offer = campaign->GetId() == "offer" ? campaign : offer;
    ASSERT_NE(offer, nullptr);
    EXPECT_EQ(offer->impressions.back(), now_);  // trigger + 30 s
    // Within the hour the limit holds.
    ASSERT_EQ(manager_->Trigger("enter_section", true, section), 0);
    // The campaign allows 1 impression in 3600 s and the clock has not moved since the first show,
    // so the trigger answers 0 but nothing new is shown.
    manager_->Update();
    EXPECT_EQ(services_->shown.size(), 1u);
    // A refused show counts nothing and passes the answer on.
    services_->showResult = -1;
    Json::Value action = offer->GetActionData();
    // The limit is used up at this point, yet the answer is the scripted -1: LaunchPopup itself
    // does not check limits, that happens when the pointcut is evaluated. The one impression left
    // is from the first show.
    EXPECT_EQ(manager_->LaunchPopup(action), -1);
    EXPECT_EQ(offer->impressions.size(), 1u);
    services_->popupsAlive = false;
    // With the pop-up library gone the answer is -39 and no longer the scripted show result.
    EXPECT_EQ(manager_->LaunchPopup(action), -39);
}

TEST_F(CrmManagerFlow, ABusyTriggerIsEvaluatedAtTheNextUpdate) {
    ASSERT_EQ(manager_->Initialize(Config(kTwoCampaigns)), 0);
    // Another thread saves under the campaign-list lock and is held there.
    services_->blockPath = true;
    std::thread saver([&] { (void)manager_->AddImpressionForCampaign("offer"); });
    // Waits until the other thread is really inside the blocked service call and so holds the
    // lock. Triggering earlier would leave it to chance whether the list is busy.
    while (!services_->insidePath.load())
        std::this_thread::yield();
    // Trigger does not wait for the lock. It answers -49 and keeps the report, so the caller need
    // not repeat it: the gift is heard after the next Update.
    EXPECT_EQ(manager_->Trigger("launch", true, Json::Value()), -49);
    // Has to come before the join, as the saver cannot finish while its path request is held.
    services_->blockPath = false;
    saver.join();
    manager_->Update();
    EXPECT_EQ(HeardCodes(), (std::vector<int32_t>{17, 7}));
}

TEST_F(CrmManagerFlow, AGiftCountedAtTriggerTimeSurvivesACrashAndIsAnnouncedOnce) {
    ASSERT_EQ(manager_->Initialize(Config(kTwoCampaigns)), 0);
    ASSERT_EQ(manager_->Trigger("launch", true, Json::Value()), 0);
    // The process dies before its next frame: the file is what remains.
    const std::string crashed = services_->Read("CRMActionData.dat");
    // No Update has run yet, so Trigger itself must have written the pending gift. Were it saved
    // only with the announcement, a crash in between would lose a gift already counted as an
    // impression.
    ASSERT_FALSE(crashed.empty());
    manager_->Update();
    ASSERT_EQ(HeardCodes(), (std::vector<int32_t>{17, 7}));
    // A copy, because heard_ is cleared in the loop below while this id is still needed for
    // comparison.
    const Json::Value announced = heard_[1].second["pending_id"];
    EXPECT_TRUE(announced.isString());

    // The same crashed file is replayed twice to show that the restored gift brings its id from
    // the file: a newly made id would differ from the announced one.
    for (int run = 0; run < 2; ++run) {
        manager_.reset();  // its own save would cover the crashed file
        services_->Write("CRMActionData.dat", crashed);
        heard_.clear();
        Start();
        ASSERT_EQ(manager_->Initialize(Config(kTwoCampaigns)), 0);
        manager_->Update();
        // Nothing is triggered in this run, so the 7 can only come from the restored file.
        ASSERT_EQ(HeardCodes(), (std::vector<int32_t>{17, 7})) << run;
        EXPECT_EQ(heard_[1].second["item"].asString(), "coins");
        EXPECT_EQ(heard_[1].second["pending_id"], announced);
        // The announcement rewrote the file: a later run announces nothing.
        heard_.clear();
        Start();
        ASSERT_EQ(manager_->Initialize(Config(kTwoCampaigns)), 0);
        manager_->Update();
        EXPECT_EQ(HeardCodes(), std::vector<int32_t>{17});
    }
}

// The quantity is written as 5.0 on purpose, to check that the request carries the integer 5. The
// limit of 5 leaves room for a second impression, so a repeated answer counted twice would show.
const char* kSecured = R"({"pointcut_actions": [
    {"id": "sg", "type": "give_object_secured", "item": "gems", "quantity": 5.0,
     "frequency": 1, "limit": [{"max": 5, "interval": 3600}],
     "pointcuts": [{"name": "launch"}]}]})";

TEST_F(CrmManagerFlow, ASecuredGiftIsGrantedOnceAcrossACrashAndARepeatedAnswer) {
    ASSERT_EQ(manager_->Initialize(Config(kSecured)), 0);
    ASSERT_EQ(manager_->Trigger("launch", true, Json::Value()), 0);
    manager_->Update();
    ASSERT_EQ(services_->sent.size(), 1u);
    const Json::Value& request = services_->sent[0].second;
    EXPECT_EQ(services_->sent[0].first, 8);
    EXPECT_EQ(request["accountType"].asInt(), 20);
    EXPECT_TRUE(request["quantity"].isInt());
    EXPECT_EQ(request["quantity"].asInt(), 5);
    EXPECT_EQ(request["delivery_type"].asString(), "profile_inventory");
    EXPECT_EQ(request["pointcut_action_id"].asString(), "sg");
    EXPECT_EQ(request["data"]["campaign_id"].asString(), "sg");
    // A request counts as in flight from sending until its answer has been handled; the
    // announcement further down brings this back to 0.
    EXPECT_EQ(manager_->SecuredInFlight(), 1u);
    // Crash while the server has not answered: the delivery is in the file.
    const std::string inFlight = services_->Read("CRMActionData.dat");

    // The answer arrives on a worker, twice; the frame announces it once.
    std::thread worker([&] {
        services_->answers[0](0, "");
        services_->answers[0](0, "");
    });
    worker.join();
    // The answer only records the result on the thread it arrives on. Listeners are called from
    // Update, so they need not expect calls from a network thread.
    EXPECT_EQ(HeardCodes(), std::vector<int32_t>{17});  // not on the worker
    // The first Update announces the result; the second shows that the repeated answer left
    // nothing behind to announce.
    manager_->Update();
    manager_->Update();
    ASSERT_EQ(HeardCodes(), (std::vector<int32_t>{17, 8}));
    // Listeners get status 1 for a granted gift and 0 for a failed one, with the server's own code
    // in error_code.
    EXPECT_EQ(heard_[1].first, 1);
    EXPECT_EQ(heard_[1].second["error_code"].asInt(), 0);
    EXPECT_EQ(manager_->Campaigns()[0]->impressions.size(), 1u);
    EXPECT_EQ(manager_->SecuredInFlight(), 0u);

    // After a crash that came later, nothing is sent or announced again.
    heard_.clear();
    services_->sent.clear();
    // The file now dates from after the grant, so the finished delivery must not come back from
    // it.
    Start();
    ASSERT_EQ(manager_->Initialize(Config(kSecured)), 0);
    manager_->Update();
    EXPECT_TRUE(services_->sent.empty());
    EXPECT_EQ(HeardCodes(), std::vector<int32_t>{17});

    // After the crash while in flight, it is asked again with its own id
    // and granted once.
    manager_.reset();
    services_->Write("CRMActionData.dat", inFlight);
    heard_.clear();
    services_->sent.clear();
    // Clearing the old callbacks makes answers[0] the one that belongs to the request sent after
    // the restart.
    services_->answers.clear();
    Start();
    ASSERT_EQ(manager_->Initialize(Config(kSecured)), 0);
    manager_->Update();
    ASSERT_EQ(services_->sent.size(), 1u);
    EXPECT_EQ(services_->sent[0].second["data"]["pending_id"], request["data"]["pending_id"]);
    services_->answers[0](0, "");
    services_->answers[0](0, "");
    manager_->Update();
    EXPECT_EQ(HeardCodes(), (std::vector<int32_t>{17, 8}));
}

TEST_F(CrmManagerFlow, SecuredRefusalsRetryOrFail) {
    ASSERT_EQ(manager_->Initialize(Config(kSecured)), 0);
    ASSERT_EQ(manager_->Trigger("launch", true, Json::Value()), 0);
    // This code is taken as temporary: the gift stays queued, each Update tries again, and
    // listeners hear nothing.
    services_->sendResult = -21;  // the client is not ready yet
    manager_->Update();
    manager_->Update();
    EXPECT_EQ(services_->sent.size(), 2u);
    EXPECT_EQ(HeardCodes(), std::vector<int32_t>{17});
    services_->sendResult = 0;
    manager_->Update();
    // The sent list counts refused attempts too, but a callback is kept only for the accepted one:
    // three tries, one answer to come.
    ASSERT_EQ(services_->answers.size(), 1u);
    services_->answers[0](503, "busy server");
    manager_->Update();
    ASSERT_EQ(HeardCodes(), (std::vector<int32_t>{17, 8}));
    EXPECT_EQ(heard_[1].first, 0);
    EXPECT_EQ(heard_[1].second["error_code"].asInt(), 503);
    EXPECT_EQ(heard_[1].second["error_message"].asString(), "busy server");
    // A failed delivery leaves no impression, so it does not use up the limit and the next Trigger
    // can queue the gift again.
    EXPECT_TRUE(manager_->Campaigns()[0]->impressions.empty());  // may fire again
    // A member the service refuses fails at once.
    ASSERT_EQ(manager_->Trigger("launch", true, Json::Value()), 0);
    services_->sendResult = -22;
    manager_->Update();
    // Unlike -21, -22 ends the delivery. The first Update reports the failure with status 0 and
    // the second adds nothing, which leaves three entries: the configuration, the 503 and this
    // one.
    manager_->Update();
    ASSERT_EQ(heard_.size(), 3u);
    EXPECT_EQ(heard_[2].first, 0);
    EXPECT_EQ(heard_[2].second["error_code"].asInt(), -22);
    EXPECT_EQ(manager_->SecuredInFlight(), 0u);
}

TEST_F(CrmManagerFlow, DispatchAnnouncesInListOrderAndIconsGetTheirId) {
    ASSERT_EQ(manager_->Initialize(Config(R"({"pointcut_actions": [
        {"id": "u", "priority": -4, "type": "launch_url", "url": "https://example.invalid/", "frequency": 1,
         "pointcuts": [{"name": "purchase"}]},
        {"id": "s", "priority": -3, "type": "launch_store", "frequency": 1, "pointcuts": [{"name": "purchase"}]},
        {"id": 12, "priority": -2, "type": "show_notification_icon", "icon": "i", "redirect_type": "url",
         "redirect_content": "x", "frequency": 1, "pointcuts": [{"name": "purchase"}]},
        {"id": "n", "priority": -1, "type": "show_notification_icon", "icon": "i", "redirect_type": "url",
         "redirect_content": "x", "frequency": 1, "pointcuts": [{"name": "purchase"}]},
        {"id": "l", "type": "log_stats", "stats_name": "st", "frequency": 1,
         "pointcuts": [{"name": "purchase"}]}]})")),
              0);
    // One report fires all five campaigns. The priorities -4 to -1 give the order 11, 12, 16, 16.
    // The log_stats campaign matches as well but reaches none of the codes the fixture listens to.
    ASSERT_EQ(manager_->Trigger("purchase", true, Json::Value()), 0);
    manager_->Update();
    ASSERT_EQ(HeardCodes(), (std::vector<int32_t>{17, 11, 12, 16, 16}));
    EXPECT_EQ(heard_[3].second["action_id"].asString(), "12");  // ids are read as text
    EXPECT_EQ(heard_[4].second["action_id"].asString(), "n");
    EXPECT_EQ(heard_[1].second["pointcut_id"].asString(), "purchase");
}

TEST_F(CrmManagerFlow, TheDemoConfigurationRunsEveryActionType) {
    std::ifstream file(KQ_CRM_DEMO_CONFIG, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(file)), {});
    ASSERT_EQ(manager_->Initialize(Config(text)), 0);
    ASSERT_EQ(manager_->Campaigns().size(), 11u);
    // Sorting ignores case: by byte value the capital D would put Demo in front of beta.
    EXPECT_EQ(manager_->Tags(), "beta, Demo, veld2");
    EXPECT_EQ(manager_->PopupDownloadList(), std::vector<std::string>{"demo_offer"});
    const char* kReports[][2] = {
        {"launch", R"({"first_time": false, "resumed": false})"},
        {"enter_section", R"({"section": "shop"})"},
        {"finish_mission", R"({"mission": "m1", "success": true})"},
        {"unlock_achievement", R"({"trophy": 3, "first_time": true})"},
        {"not_enough_resources", R"({"item": "sword", "tobuy": "coins"})"},
        {"purchase", R"({"item": "coins", "quantity": 1, "store": "online"})"},
        {"start_mission", R"({"mission": "m2"})"},
    };
    // Each report is followed by its own Update, so what it queued is handled before the next
    // pointcut is reported.
    for (const auto& report : kReports) {
        ASSERT_EQ(manager_->Trigger(report[0], true, Config(report[1])), 0) << report[0];
        manager_->Update();
    }
    ASSERT_EQ(services_->answers.size(), 2u);  // the secured gift and bundle
    // The secured gift and bundle are announced only after an answer, so both are answered before
    // the last Update; otherwise two codes would be missing below.
    for (auto& answer : services_->answers)
        answer(0, "");
    manager_->Update();
    std::vector<int32_t> codes = HeardCodes();
    // The first entry stays out of the sort, which still proves that 17 was heard first. The
    // others are sorted because their order depends on the demo file, and only the set of codes
    // matters here.
    std::sort(codes.begin() + 1, codes.end());
    EXPECT_EQ(codes, (std::vector<int32_t>{17, 6, 7, 8, 9, 10, 11, 12, 16}));
    EXPECT_EQ(services_->shown, std::vector<std::string>{"demo_offer"});
}

TEST_F(CrmManagerFlow, DownloadsSplitAtCommasAndStopWithoutTheLibrary) {
    manager_->DownloadPopups("a,,b,");
    // An empty piece between two commas is passed on as an empty id, while the comma at the end
    // adds none: three requests, not four.
    EXPECT_EQ(services_->downloads, (std::vector<std::string>{"a", "", "b"}));
    services_->popupsAlive = false;
    manager_->DownloadPopups("c");
    // Without the library the request for c is dropped and the count stays at 3.
    EXPECT_EQ(services_->downloads.size(), 3u);
}

}  // namespace
