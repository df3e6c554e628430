// The probe's run of the makers' network: our fake KQWT service on
// 127.0.0.1 over HTTPS, then INIT (the configuration fetched and saved),
// LOGIN, a keep-alive, FRIENDS DATA, a leaderboard, a score, a message and
// LOGOUT; then a second start whose configuration request times out and is
// served by the saved copy. Each request is printed with the text the fake
// unpacked for it (passwords masked).
#include "social_probe_kqlive.h"

#include <cstdio>
#include <regex>
#include <thread>

#include "KQSocialLib/KQLiveKQSocialLib.h"
#include "KQSocialLib/SNSRequestState.h"
#include "KQSocialLib/SocialLibUtils.h"
#include "fake_https.h"
#include "fake_kqwt.h"
#include "kqwebtools/result.h"

namespace sociallib {

namespace {

// Fake time in seconds. It moves only where the probe adds to it, so waits of 91 and 181 seconds
// cost no real time. It is not set back, so a second run in the same process would begin 272
// seconds later.
int64_t gProbeSeconds = 2000000000;

// The log-in and the registration carry the password as "p".
std::string Masked(const std::string& text) {
    // rfind with position 0 matches only at the start of the text. Any other request is returned
    // unchanged, so a new kind that carries a password needs its prefix added here.
    if (text.rfind("f|15|", 0) != 0 && text.rfind("f|11|", 0) != 0)
        return text;
    // The value runs up to the next bar: "f|11|p|pw|" becomes "f|11|p|***|". An empty value is
    // masked too.
    static const std::regex password("\\|p\\|[^|]*\\|");
    return std::regex_replace(text, password, "|p|***|");
}

}  // namespace

// Returns true only if the server started and hooks.finish succeeded for every step. The
// keep-alive and the configured flag are only written to the trace, so the caller has to check
// them there.
bool RunKqliveProbe(const KqliveProbeHooks& hooks, const std::string& sandbox,
                    const std::string& oconf, std::string& trace) {
    fake_services::FakeHttpsServer server;
    if (!server.Start()) {
        trace += "the fake KQWT service did not start\n";
        return false;
    }
    const std::string ca = sandbox + "/kqwt_ca.pem";
    server.WriteCaFile(ca);
    kqwebtools::SetDefaultCaFile(ca.c_str());
    fake_services::FakeKqwt fake(server);
    fake.AddAccount("ann", "pw");
    SetSocialLibClockForTesting([] { return gProbeSeconds; });
    // The text is captured by copy. An empty oconf makes the reader report every name as not
    // found.
    KQWTServerConfig::SetResourceReader([oconf](const char* name, std::string& text) {
        if (std::string(name) != KQWTServerConfig::kOconfFile || oconf.empty())
            return false;
        text = oconf;
        return true;
    });
    // Both starts share this path, which is how the second can find what the first saved.
    KQWTServerConfig::SetSavedFilePath(sandbox + "/serverConfig.sav");
    RegisterKQLiveBackend();
    size_t seen = 0;
    // Prints only what arrived since the last call. The wait loops below also use seen as their
    // baseline, so it must be up to date before they run.
    auto sent = [&]() {
        const std::vector<std::string> texts = fake.Texts();
        for (; seen < texts.size(); ++seen)
            trace += "  sent " + Masked(texts[seen]) + "\n";
    };
    auto start = [&]() {
        KQLiveKQSocialLib::setConfigServerBaseUrl(server.BaseUrl());
        KQLiveKQSocialLib* lib = KQLiveKQSocialLib::getInstance();
        lib->setUserName("ann");
        lib->setPassword("pw");
    };
    bool finished = true;
    auto step = [&](const std::function<void(ClientSNSInterface*)>& queue) {
        ClientSNSInterface* facade = hooks.facade();
        queue(facade);
        // &= does not short-circuit, so later steps still run and are traced after one has failed.
        finished &= hooks.finish(facade, trace);
        sent();
    };

    trace += "# first start\n";
    start();
    const int32_t net = CLIENT_SNS_KQLIVE;
    step([&](ClientSNSInterface* f) { f->initSNS(net, 0, true); });
    step([&](ClientSNSInterface* f) { f->login(net); });
    // Ninety-one seconds later the login keeps itself alive.
    gProbeSeconds += 91;
    // Ends at the first text not yet printed, or after 1000 rounds, roughly two seconds.
    for (int i = 0; i < 1000 && fake.Texts().size() == seen; ++i) {
        hooks.facade()->update();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // A text reaching the fake does not mean the client has handled the reply, so updates go on
    // until the manager is idle or 200 rounds have passed.
    for (int i = 0; i < 200; ++i) {
        hooks.facade()->update();
        if (!KQWTManager::GetInstance()->IsBusy())
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    const KQWTLogin* login = KQLiveKQSocialLib::getInstance()->loginComponent();
    trace += "KEEP-ALIVE\n  t " + (login != nullptr ? std::to_string(login->GetT()) : "none") + "\n";
    sent();
    step([&](ClientSNSInterface* f) { f->getFriendsData(net, 2, 0, 10, false, 0); });
    step([&](ClientSNSInterface* f) {
        hooks.queue(f, net, SNS_REQUEST_TYPE_GET_LEADERBOARD_ROWS,
                    &SNSWrapperBase::getLeaderboardRows, [](SNSRequestState& r) {
                        // The count must match the writes that follow: one string, four integers
                        // and one flag make 6.
                        r.writeParamCount(6);
                        r.writeStringParam("4");
                        for (int value : {0, 10, 0, 0})
                            r.writeIntParam(value);
                        r.writeBoolParam(false);
                    });
    });
    step([&](ClientSNSInterface* f) { f->postLeaderboardScore(net, "4", 1250, false, 0); });
    step([&](ClientSNSInterface* f) {
        hooks.queue(f, net, SNS_REQUEST_TYPE_SEND_MESSAGE_TO, &SNSWrapperBase::sendMessageTo,
                    [](SNSRequestState& r) {
                        r.writeParamCount(5);
                        r.writeStringParam("Come and race");
                        r.writeStringListParam({"bob"});
                        r.writeStringParam("A new track");
                        r.writeBoolParam(false);
                        r.writeIntParam(1);
                    });
    });
    step([&](ClientSNSInterface* f) { f->logout(net); });

    trace += "# second start: the configuration script is silent\n";
    // In-memory state is dropped but the saved file stays, leaving it as the source for the second
    // start.
    KQLiveKQSocialLib::destroyInstanceForTesting();
    hooks.reset();
    KQWTManager::DestroyInstance();
    KQWTConfigStore::Reset();
    fake.SetSilent(1, true);
    start();
    step([&](ClientSNSInterface* f) {
        f->initSNS(net, 0, true);
        // Three minutes pass once the request has reached the service.
        for (int i = 0; i < 1000 && fake.Texts().size() == seen; ++i) {
            f->update();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        // Moving the clock before the request was under way would not age it. The jump also has to
        // precede hooks.finish, which step calls after this callback.
        gProbeSeconds += 181;
    });
    trace += "  configured " + std::to_string(KQLiveKQSocialLib::getInstance()->isConfigured()) +
             "\n";

    // The objects go first, then the reader, path and clock they may use, and the server last.
    KQLiveKQSocialLib::destroyInstanceForTesting();
    hooks.reset();
    KQWTManager::DestroyInstance();
    KQWTConfigStore::Reset();
    KQWTServerConfig::SetResourceReader(nullptr);
    KQWTServerConfig::SetSavedFilePath("");
    SetSocialLibClockForTesting(nullptr);
    server.Stop();
    return finished;
}

}  // namespace sociallib
