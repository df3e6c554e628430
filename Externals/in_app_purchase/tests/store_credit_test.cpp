// A purchase is credited exactly once across a crash between any two steps of
// its path and across a transaction that the platform reports twice. The
// platform's queue of unfinished transactions and the game's ledger of
// credited ids live in files, as on a device; each crash is a real abort in a
// child process, and the restart is a new store in the parent.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/store_fixture.h"

namespace {

using iap::Store;
using iap::testing::Script;
using iap::testing::ScriptedService;

std::vector<std::string> ReadLines(const std::string& path) {
    std::vector<std::string> lines;
    std::ifstream file(path);
    for (std::string line; std::getline(file, line);)
        if (!line.empty())
            lines.push_back(line);
    return lines;
}

// Written beside the target and renamed: a crash leaves the old or the new.
void WriteLines(const std::string& path, const std::vector<std::string>& lines) {
    const std::string partial = path + ".part";
    {
        std::ofstream file(partial, std::ios::trunc);
        for (const std::string& line : lines)
            file << line << "\n";
    }
    std::rename(partial.c_str(), path.c_str());
}

std::string IdOf(const std::string& json) {
    std::string id;
    kqwebtools::JsonReader(json)["transaction_id"].ReadString(id);
    return id;
}

// The platform's billing queue: get_transaction reports the oldest unfinished
// transaction, finish_transaction removes the transaction it is given.
std::string g_platformQueue;

class FileBilling : public ScriptedService {
public:
    int32_t StartRequest(const char* name, const char* data, int32_t commandId,
                         int32_t& requestId) override {
        const std::string request = name != nullptr ? name : "";
        if (request == "get_transaction") {
            const std::vector<std::string> queue = ReadLines(g_platformQueue);
            Script& script = scripts["get_transaction"];
            script.result = queue.empty() ? -10003 : 0;
            script.data = queue.empty() ? "" : queue.front();
        } else if (request == "finish_transaction") {
            std::vector<std::string> queue = ReadLines(g_platformQueue);
            const std::string id = IdOf(data != nullptr ? data : "");
            for (auto it = queue.begin(); it != queue.end(); ++it) {
                if (IdOf(*it) == id) {
                    queue.erase(it);
                    break;
                }
            }
            WriteLines(g_platformQueue, queue);
        }
        return ScriptedService::StartRequest(name, data, commandId, requestId);
    }
};

class BillingFactory : public iap::ServiceFactory {
public:
    int32_t Create(iap::Service*& out) override {
        auto* service = iap::New<FileBilling>();
        service->scripts = iap::testing::Services().scripts["IOSBilling"];
        out = service;
        return 0;
    }
};

// Where the game's side of the path may stop.
enum class Stop { kNone, kAfterPop, kAfterCredit };

class StoreCredit : public iap::testing::StoreFixture,
                    public ::testing::WithParamInterface<const char*> {
protected:
    void SetUp() override {
        StoreFixture::SetUp();
        g_platformQueue = root + "/platform_queue.txt";
        ledger = root + "/ledger.txt";
        At("KQEcommCRMService", "verify_transaction").echo = true;
        At("KQEcommCRMService", "end_transaction").echo = true;
        iap::Store::SetServiceFactoryHookForTest(
            [](const std::string& name) -> iap::ServiceFactory* {
                if (name == "IOSBilling")
                    return iap::New<BillingFactory>();
                return iap::New<iap::testing::ScriptedFactory>(name);
            });
    }

    // The game's part: credit an id not yet in the ledger (one atomic write
    // of credit and id), then complete; an id already there is only closed.
    void RunGame(Stop stop, int frames) {
        for (int frame = 0; frame < frames; ++frame) {
            store->Update(30001);
            std::string json;
            while (store->PopTransaction(json) == 0) {
                if (stop == Stop::kAfterPop)
                    std::abort();
                std::vector<std::string> credited = ReadLines(ledger);
                const std::string id = IdOf(json);
                if (std::find(credited.begin(), credited.end(), id) == credited.end()) {
                    credited.push_back(id);
                    WriteLines(ledger, credited);
                }
                if (stop == Stop::kAfterCredit)
                    std::abort();
                store->CompleteTransaction(json);
            }
        }
    }
    // Runs the game in a child that is expected to die at `marker` or `stop`.
    void CrashOnce(const std::string& marker, Stop stop) {
        std::fflush(stdout);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            if (!marker.empty())
                Touch(savePath + marker);
            // The child dies mid-run: its lines go nowhere rather than to a
            // capture file it would never remove.
            if (std::freopen("/dev/null", "w", stdout) == nullptr)
                _exit(1);
            if (Start() == 0)
                RunGame(stop, 20);
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGABRT)
            << "the run did not stop at " << marker << " (status " << status << ")";
    }

    std::string ledger;
};

TEST_P(StoreCredit, CreditsOnceAcrossACrashAtEachStep) {
    const std::string point = GetParam();
    WriteLines(g_platformQueue, {R"({"transaction_id":"t1","content_id":"gems"})"});
    if (point == "after_pop")
        CrashOnce("", Stop::kAfterPop);
    else if (point == "after_credit")
        CrashOnce("", Stop::kAfterCredit);
    else
        CrashOnce(point, Stop::kNone);
    // The restart: a new store, the markers gone.
    ASSERT_EQ(Start(), 0);
    RunGame(Stop::kNone, 20);
    EXPECT_EQ(ReadLines(ledger), (std::vector<std::string>{"t1"}));
    EXPECT_TRUE(ReadLines(g_platformQueue).empty()) << "the transaction was finished";
}

INSTANTIATE_TEST_SUITE_P(Steps, StoreCredit,
                         ::testing::Values("crash_after_validation.txt", "after_pop",
                                           "after_credit", "crash_before_finish.txt",
                                           "crash_after_end.txt"));

TEST_F(StoreCredit, CreditsATransactionReportedTwiceOnce) {
    const std::string record = R"({"transaction_id":"t2","content_id":"gems"})";
    WriteLines(g_platformQueue, {record, record, R"({"transaction_id":"t3"})"});
    ASSERT_EQ(Start(), 0);
    RunGame(Stop::kNone, 30);
    EXPECT_EQ(ReadLines(ledger), (std::vector<std::string>{"t2", "t3"}));
    EXPECT_TRUE(ReadLines(g_platformQueue).empty());
}

}  // namespace
