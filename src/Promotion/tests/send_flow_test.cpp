// The tracking request's send: the posted failure log, the first outcome of
// load, timer and reachability watch, the entries each failure leaves, and
// the profile fetched through the auto-login link.
#include <fstream>
#include <sstream>

#include "platform/bundle.h"
#include "platform/reachability.h"
#include "promo_fixture.h"
#include "send_info.h"

namespace {

std::time_t gSendNow = 1399050249;  // 2014-05-02 17:04:09 UTC
// Handed to the promotion code as its clock, so each entry written in these tests carries the time
// 2014-05-02_17:04:09.
std::time_t SendClock() {
    return gSendNow;
}

// A missing document reads as "", so a comparison with "" holds for a log never written as well as
// for an emptied one.
std::string ReadDocument(const char* name) {
    std::ifstream in(platform::DocumentsPath() + "/" + name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Drives one send by hand: requests collect in `requests_`, their callbacks in `pending_`, and
// time moves only through `timers_`. The time zone is fixed to UTC so that the dates written to
// the log do not depend on the machine.
class SendFlowTest : public promo_test::PromoTest {
protected:
    void SetUp() override {
        PromoTest::SetUp();
        ::setenv("TZ", "UTC", 1);
        ::tzset();
        promo::SetTrackingClock(&SendClock);
        promo::sendInfoInterface::ResetForTests();
        // The network state is shared by the process, so it is reset both here and in TearDown.
        platform::ResetNetwork();
        facts_.country = "FR";
        facts_.deviceModel = "iPhone4,1";
        facts_.osVersion = "7.1";
        facts_.mac = "A4:5E:60:C1:22:0F";
    }
    void TearDown() override {
        promo::sendInfoInterface::ResetForTests();
        promo::SetTrackingClock(nullptr);
        platform::ResetNetwork();
        PromoTest::TearDown();
    }
    // Prepares and queues a send from an instance that is released at once.
    void StartSend(bool resume) {
        // `sender` is gone when this method returns, while the request itself starts later from
        // the main loop.
        promo::sendInfoInterface sender;
        ASSERT_TRUE(sender.QVXSendGameInfo(0, "1.3.1e", "QRD2", resume, 70215, &facts_));
    }
    // Turns the main loop until `done` holds (the reachability watch reports
    // from its own thread), for at most two seconds.
    static void Settle(const std::function<bool()>& done) {
        for (int i = 0; i < 200 && !done(); ++i) {
            platform::RunLoop::Main().RunOnce(0.01);
        }
        // Runs what is still queued after the condition was met, so the checks that follow see the
        // finished state.
        Drain();
    }
    std::function<bool()> Requested() {
        return [this] { return !requests_.empty(); };
    }
    void WriteLog(const std::string& text) {
        std::ofstream(platform::DocumentsPath() + "/dateS", std::ios::binary) << text;
    }

    promo::STrackingFacts facts_;
};

TEST_F(SendFlowTest, TheSendPostsTheFailureLogAndSuccessEmptiesIt) {
    WriteLog("2014-05-01_10:00:00#2014-05-01_11:00:00F#");
    // Leaves the request unanswered, so the test itself chooses the moment and the kind of
    // outcome.
    answer_ = nullptr;
    StartSend(false);
    EXPECT_TRUE(requests_.empty());  // queued for the main loop
    Settle(Requested());
    ASSERT_EQ(requests_.size(), 1u);
    EXPECT_EQ(requests_[0].url, promo::sendInfoInterface::LinkToSend());
    EXPECT_EQ(requests_[0].method, "POST");
    // The log goes out exactly as stored, both entries with their "#", behind "&data=".
    EXPECT_EQ(requests_[0].body, "&data=2014-05-01_10:00:00#2014-05-01_11:00:00F#");
    EXPECT_EQ(requests_[0].timeoutSeconds, 5.0);
    EXPECT_TRUE(requests_[0].ignoreLocalCache);
    platform::WebResponse ok;
    ok.status = 200;
    // Answers the held request by hand; success is what empties the log.
    pending_.at(0)(ok);
    Drain();
    EXPECT_EQ(ReadDocument("dateS"), "");
    // The timer of an ended send does nothing.
    timers_.Advance(20.0);
    EXPECT_EQ(ReadDocument("dateS"), "");
}

TEST_F(SendFlowTest, TheFirstFailureWinsAndMarksResumeSends) {
    struct Case {
        bool resume;
        const char* how;  // "timer", "answer", "unreachable"
    } cases[] = {{false, "timer"}, {true, "timer"}, {false, "answer"}, {true, "unreachable"}};
    // Rows share the fixture, so the log, the requests and the callbacks are cleared first.
    // Otherwise the second row would find two pending callbacks.
    for (const Case& c : cases) {
        std::remove((platform::DocumentsPath() + "/dateS").c_str());
        requests_.clear();
        pending_.clear();
        answer_ = nullptr;
        if (std::string(c.how) == "unreachable") {
            // Flags of 0 mean that no network is reachable. It is set before the send starts, so
            // the watch finds it that way from the beginning.
            platform::NetworkState none;
            none.flags = 0;
            platform::SetNetwork(none);
        }
        StartSend(c.resume);
        Settle(Requested());
        ASSERT_EQ(pending_.size(), 1u) << c.how;
        if (std::string(c.how) == "timer") {
            // Brackets the 15-second timer: nothing is logged at 14.9 seconds, and the entry is
            // there at 15.1.
            timers_.Advance(14.9);
            EXPECT_EQ(ReadDocument("dateS"), "") << c.how;
            timers_.Advance(0.2);
        } else if (std::string(c.how) == "answer") {
            platform::WebResponse missing;
            missing.status = 404;
            pending_[0](missing);
            Drain();
        } else {
            // The report comes from the watch's own thread, so the log is the thing to wait for.
            Settle([] { return !ReadDocument("dateS").empty(); });
        }
        // A normal send leaves "2014-05-02_17:04:09#"; a resume send has an F before the "#".
        const std::string entry = std::string("2014-05-02_17:04:09") + (c.resume ? "F#" : "#");
        EXPECT_EQ(ReadDocument("dateS"), entry) << c.how;
        // Later outcomes of the same send record nothing more.
        platform::WebResponse late;
        late.error = "late";
        // Delivers a second failure and then lets the timer run out. A repeated record would
        // double the entry, so equality proves that the first outcome closed the send.
        pending_[0](late);
        timers_.Advance(30.0);
        Drain();
        EXPECT_EQ(ReadDocument("dateS"), entry) << c.how;
        // Undoes the unreachable state, so it cannot decide the outcome of a later row.
        platform::ResetNetwork();
    }
}

TEST_F(SendFlowTest, TheProfileComesFromAThreeWordAnswer) {
    // The third word is the flag. With "a b 1" both words are kept; with "a b 0" the profile is
    // written, but its second word stays empty.
    struct Case {
        int32_t status;
        const char* body;
        bool written;
        char flag;
        const char* second;
    } cases[] = {
        {200, "a b 1", true, 1, "b"},   {200, "a b 0", true, 0, ""},  {200, "a b", false, 0, ""},
        {200, "a  b 1", false, 0, ""},  // split at single spaces: four parts
        {200, "a b 1 c", false, 0, ""}, {404, "a b 1", false, 0, ""},
    };
    for (const Case& c : cases) {
        std::remove((platform::DocumentsPath() + "/profile.sav").c_str());
        answer_ = [&c](const platform::WebRequest& request) {
            EXPECT_NE(request.url.find("/scripts/autologin.php?udid=A4:5E:60:C1:22:0F&idfa="),
                      std::string::npos);
            platform::WebResponse response;
            response.status = c.status;
            response.body = c.body;
            return response;
        };
        // Needed in each row, because getProfile uses up the link. The check after it shows that
        // the link is cleared on failure as well.
        StartSend(false);
        EXPECT_EQ(promo::sendInfoInterface::getProfile(), c.written) << c.body;
        EXPECT_EQ(promo::sendInfoInterface::AutoLoginLink(), "") << c.body;
        const std::string profile = ReadDocument("profile.sav");
        if (!c.written) {
            EXPECT_EQ(profile, "") << c.body;
            continue;
        }
        ASSERT_EQ(profile.size(), 64u);
        EXPECT_EQ(profile[31], c.flag);
        // The length is given because a plain literal would end at its first zero byte, and that
        // byte is part of what is checked.
        EXPECT_EQ(profile.substr(32, 2), std::string("a\0", 2));
        EXPECT_EQ(std::string(profile.c_str() + 48), c.second);
        // The second word is one letter at most, so the other 15 bytes of its field must be zero.
        EXPECT_EQ(profile.substr(49), std::string(15, '\0'));
    }
    // Without a link (cleared above) nothing is fetched.
    requests_.clear();
    // A refusal has to come before any request is made, which the empty list confirms.
    EXPECT_FALSE(promo::sendInfoInterface::getProfile());
    EXPECT_TRUE(requests_.empty());
}

}  // namespace
