/*
 * Sends the chosen clients' requests side by side and turns their different ways of answering into
 * one Outcome per family. UseServers() must come before Run(), because the clients take their
 * addresses from the settings it fills, and ForgetServers() belongs after the last run. The family
 * number ties everything together: it indexes the servers, the names, the request flags and the
 * outcomes. Fault() then judges a finished Outcome by the name of the answer that was served.
 */
#include "hostile_families.h"

#include <mutex>
#include <thread>
#include <vector>

#include "KQSocialLib/SocialLibUtils.h"
#include "platform/run_loop.h"
#include "platform/settings.h"
#include "platform/social/facebook_client.h"
#include "platform/social/twitter_client.h"
#include "platform/social/weibo_client.h"

namespace social_hostile {

const char* const kFamilyNames[kFamilies] = {"picture download", "Graph", "Twitter", "Weibo"};

void UseServers(fake_services::RawTlsServer (&servers)[kFamilies], const std::string& caFile) {
    platform::SetSetting("http.caFile", caFile);
    // Graph and Weibo get a trailing slash because Run() gives them paths without a leading one;
    // the Twitter path starts with its own.
    platform::SetSetting("facebook.graphBaseUrl", servers[1].BaseUrl() + "/");
    platform::SetSetting("twitter.apiBaseUrl", servers[2].BaseUrl());
    platform::SetSetting("weibo.apiBaseUrl", servers[3].BaseUrl() + "/");
    platform::social::TwitterClient::SetCurrentSession(std::nullopt);
    platform::social::TwitterClient::SetCurrentSession(
        platform::social::TwitterSession{"7", "rook", "token", "secret"});
}

void ForgetServers() {
    platform::social::TwitterClient::SetCurrentSession(std::nullopt);
    for (const char* key :
         {"http.caFile", "facebook.graphBaseUrl", "twitter.apiBaseUrl", "weibo.apiBaseUrl"})
        platform::ClearSetting(key);
}

void Run(fake_services::RawTlsServer (&servers)[kFamilies], const bool (&which)[kFamilies],
         Outcome (&outcomes)[kFamilies]) {
    // Guards outcomes, which the download thread writes while this thread polls them. The
    // callbacks hold references to this frame's locals, so Run() must not return before each
    // requested family has called finish.
    std::mutex lock;
    auto finish = [&](int family, Outcome outcome) {
        std::lock_guard<std::mutex> guard(lock);
        outcome.done = true;
        outcomes[family] = std::move(outcome);
    };
    // Families not asked for count as done from the start, or the wait below would never end.
    // Requested ones are reset to false, which matters when the caller reuses the array from an
    // earlier run.
    for (int family = 0; family < kFamilies; ++family)
        outcomes[family].done = !which[family];
    std::thread download;
    if (which[0]) {
        // The download hands back its result as a return value instead of through a callback, so
        // it gets a thread of its own and the main loop can go on running.
        download = std::thread([&] {
            const sociallib::CDynamicMemoryStream stream = sociallib::SocialLibDownloadUrl(
                (servers[0].BaseUrl() + "/pictures/100001.jpg").c_str());
            const std::vector<uint8_t> bytes = stream.bytes();
            Outcome outcome;
            // An empty stream leaves body unset, which is how a failed download shows.
            if (!bytes.empty())
                outcome.body = std::string(bytes.begin(), bytes.end());
            finish(0, outcome);
        });
    }
    if (which[1]) {
        platform::social::FacebookClient::StartGraphRequest(
            "me/friends", {}, "GET",
            [&](const Json::Value& answer,
                const std::optional<platform::social::FacebookError>& e) {
                Outcome outcome;
                if (e) {
                    outcome.error = e->code;
                    outcome.text = e->localizedDescription;
                } else {
                    outcome.body = answer.toStyledString();
                }
                finish(1, outcome);
            });
    }
    if (which[2]) {
        platform::social::TwitterClient::SendSigned(
            "GET", "/1.1/friends/ids.json", {},
            [&](const std::optional<std::string>& body,
                const std::optional<platform::social::TwitterError>& e) {
                Outcome outcome;
                // Copied even when an error comes along, so Fault() can catch a client that
                // reports both.
                outcome.body = body;
                if (e) {
                    outcome.error = e->code;
                    outcome.text = e->localizedDescription;
                }
                finish(2, outcome);
            });
    }
    if (which[3]) {
        platform::social::WeiboClient::SendRequest(
            "2/friendships/friends.json", "GET", {{"uid", "7"}},
            [&](const std::string& text) {
                Outcome outcome;
                outcome.body = text;
                finish(3, outcome);
            },
            [&](const platform::social::WeiboError& e) {
                Outcome outcome;
                outcome.error = e.code;
                outcome.text = e.localizedDescription;
                finish(3, outcome);
            });
    }
    for (;;) {
        {
            // Held only for the look at the flags. A callback run by RunOnce() below locks the
            // same mutex in finish, and since it is not recursive, keeping it here would deadlock.
            std::lock_guard<std::mutex> guard(lock);
            bool all = true;
            for (const Outcome& outcome : outcomes)
                all = all && outcome.done;
            if (all)
                break;
        }
        platform::RunLoop::Main().RunOnce(0.002);
    }
    // The done flag is set while the thread is still finishing, and destroying a std::thread that
    // is still joinable terminates the program.
    if (download.joinable())
        download.join();
}

std::string Fault(int family, const fake_services::HostileAnswer& hostile, const Outcome& outcome) {
    // Comes first, so a body counts as a success even beside an error code, and even when it is an
    // empty string.
    if (outcome.body.has_value())
        return "a success holding " + std::to_string(outcome.body->size()) + " bytes";
    if (family == 0)
        return "";  // the download answers an empty stream, no code
    // libcurl's own bound on a header block may come before ours; the other
    // answers pass libcurl and meet the shared bounds.
    const std::string name = hostile.name;
    // Zero here means that any error code will do. A dripping body that ends with 23 instead of 28
    // is reported as "error 23 (...), not 28".
    const long long expected = name == "a dripping body"            ? kTimedOut
                               : name == "header lines without end" ? 0
                                                                    : kWriteError;
    if (expected != 0 && outcome.error != expected)
        return "error " + std::to_string(outcome.error) + " (" + outcome.text + "), not " +
               std::to_string(expected);
    // Reached with a zero error only where no particular code was expected; elsewhere the
    // comparison above has already returned.
    if (outcome.error == 0)
        return "a failure without an error";
    if (outcome.text.empty())
        return "a failure without its text";
    return "";
}

}  // namespace social_hostile
