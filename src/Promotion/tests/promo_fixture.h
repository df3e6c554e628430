// Shared set-up of the promotion tests: a sandbox, fixed device facts and
// clock, timers on a clock the test advances, scripted pages through the web
// view's load hook, and the server's side of the cipher (base64, DES).
#pragma once

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "GameDelegate/DeviceServices.h"
#include "platform/run_loop.h"
#include "platform/settings.h"
#include "platform/web_view.h"
#include "promo_common.h"
#include "temp_sandbox.h"
#include "tracking_cipher.h"

namespace promo_test {

// Timers fire only when the test moves the clock past them.
class ManualTimers final : public promo::IPromoTimers {
public:
    // Identifiers start at 1 and are not reused, so 0 is never handed out. The due time counts
    // from the manual clock.
    uint64_t Start(double seconds, std::function<void()> call) override {
        timers_[++next_] = {now_ + seconds, std::move(call)};
        return next_;
    }
    // Erasing an unknown identifier does nothing, so cancelling a timer that has already fired is
    // harmless.
    void Cancel(uint64_t id) override { timers_.erase(id); }
    // Moves the clock to its end first, then fires due timers one by one, earliest first and by
    // lower identifier on a tie. With timers due at 5 and 3, Advance(10) from 0 runs 3, then 5,
    // both at time 10; a 2-second timer started by either is due at 12 and waits.
    void Advance(double seconds) {
        now_ += seconds;
        // The map is searched again after each call, since a call may start or cancel timers.
        for (;;) {
            auto due = timers_.end();
            for (auto it = timers_.begin(); it != timers_.end(); ++it) {
                if (it->second.first <= now_ &&
                    (due == timers_.end() || it->second.first < due->second.first)) {
                    due = it;
                }
            }
            if (due == timers_.end()) {
                return;
            }
            // Taken out and erased before it runs, so the call may change the map freely and
            // cannot fire twice.
            std::function<void()> call = std::move(due->second.second);
            timers_.erase(due);
            call();
        }
    }
    size_t Pending() const { return timers_.size(); }

private:
    double now_ = 0.0;
    uint64_t next_ = 0;
    std::map<uint64_t, std::pair<double, std::function<void()>>> timers_;
};

inline double FixedWallClock() {
    return 1399050249.5;
}

inline std::string DecodeBase64(const std::string& text) {
    // Decoding yields 3 bytes for 4 characters, so a buffer of the text's length is large enough.
    std::string out(text.size(), '\0');
    const int size = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                     reinterpret_cast<const unsigned char*>(text.data()),
                                     static_cast<int>(text.size()));
    if (size < 0) {
        return std::string();
    }
    // EVP_DecodeBlock counts padding as decoded zero bytes. "QQ==" reports 3 bytes; taking off its
    // 2 padding signs leaves the single byte "A".
    size_t padding = 0;
    for (size_t i = text.size(); i > 0 && text[i - 1] == '='; --i) {
        ++padding;
    }
    out.resize(static_cast<size_t>(size) - padding);
    return out;
}

// The plain query of a link's "data=" value, as the server reads it.
inline std::string DecryptLinkData(const std::string& url, const std::string& key) {
    const size_t start = url.find("data=");
    if (start == std::string::npos) {
        return std::string();
    }
    const size_t end = url.find('&', start);
    // The 5 is the length of "data=". In "data=QUJD&enc=2" start is 0 and end is 9, which leaves 4
    // characters, "QUJD"; without a following field the rest of the address is taken.
    const std::string data =
        url.substr(start + 5, end == std::string::npos ? end : end - start - 5);
    const std::string bytes = DecodeBase64(data);
    auto plain = promo::DecryptTracking(key, std::vector<uint8_t>(bytes.begin(), bytes.end()));
    // A failed decryption gives the same empty string as a link without data.
    return plain ? std::string(plain->begin(), plain->end()) : std::string();
}

// The value of `name` in an "a=b&c=d" query; empty when absent.
inline std::string QueryValue(const std::string& query, const std::string& name) {
    size_t at = 0;
    while (at <= query.size()) {
        // The last pair has no '&' after it, so its end is capped at the query's size; `at` then
        // passes the size and the loop stops.
        const size_t end = std::min(query.find('&', at), query.size());
        const std::string pair = query.substr(at, end - at);
        // The '=' is part of the comparison, so "ctg" does not match "ctg_source=test". The first
        // match wins.
        if (pair.compare(0, name.size() + 1, name + "=") == 0) {
            return pair.substr(name.size() + 1);
        }
        at = end + 1;
    }
    return std::string();
}

class PromoTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Comes before the settings below, which it would otherwise erase.
        platform::ResetSettings();
        device_services::ResetCaches();
        platform::SetSetting("promo.linkKey", "L1nkK3y!");
        platform::SetSetting("promo.welcomeHost", "127.0.0.1:4433");
        platform::SetSetting("promo.redirectHost", "127.0.0.1:4433");
        device_.tablet = false;
        device_.country = "FR";
        device_.machine = "iPhone4,1";
        device_.systemVersion = "7.1";
        device_.mac = "A4:5E:60:C1:22:0F";
        device_.advertisingId = "11111111-2222-3333-4444-555555555555";
        device_.vendorId = "66666666-7777-8888-9999-AAAAAAAAAAAA";
        promo::SetPromoDeviceForTests(&device_);
        promo::SetPromoWallClock(&FixedWallClock);
        promo::SetPromoTimers(&timers_);
        // Every request is recorded before it is answered. With answer_ set, `done` runs inside
        // the hook itself; otherwise it is kept for the test to call.
        platform::SetWebLoadHook([this](const platform::WebRequest& request,
                                        std::function<void(platform::WebResponse)> done) {
            requests_.push_back(request);
            if (answer_) {
                done(answer_(request));
            } else {
                pending_.push_back(std::move(done));
            }
        });
    }
    void TearDown() override {
        // Queued work runs first, while the hook, timers, clock and device are still in place.
        // They are then removed because they point into this fixture.
        Drain();
        platform::SetWebLoadHook(nullptr);
        promo::SetPromoTimers(nullptr);
        promo::SetPromoWallClock(nullptr);
        promo::SetPromoDeviceForTests(nullptr);
        platform::ResetSettings();
        device_services::ResetCaches();
    }
    void SetDevice(const promo::SPromoDevice& device) {
        device_ = device;
        promo::SetPromoDeviceForTests(&device_);
    }
    // Runs queued sources without waiting, including those they queue in turn, and stops at the
    // first pass that handles none.
    static void Drain() {
        while (platform::RunLoop::Main().RunOnce(0.0) ==
               platform::RunLoop::Result::kHandledSource) {
        }
    }
    // A page that proves itself for the token of its link.
    static std::string GenuinePage(const std::string& url) {
        // The page's value is the MD5 of the token followed by the link key, so it fits just the
        // link it was built from. A link without "tk" gives an empty token, and the key alone is
        // hashed.
        const std::string token = QueryValue(DecryptLinkData(url, "L1nkK3y!"), "tk");
        return "<script>var kqPromoCheckVal1 = \"" + promo::Md5Lower(token + "L1nkK3y!") +
               "\";</script>";
    }

    // Declared first, so it is created before the members below and destroyed after them.
    platform::testing::TempSandbox sandbox_{"promo"};
    promo::SPromoDevice device_;
    ManualTimers timers_;
    std::vector<platform::WebRequest> requests_;
    // Null: requests wait in `pending_` for the test to answer them.
    std::function<platform::WebResponse(const platform::WebRequest&)> answer_;
    std::vector<std::function<void(platform::WebResponse)>> pending_;
};

}  // namespace promo_test
