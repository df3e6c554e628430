// The download server: its queue's order of checks, held-back downloads,
// removal, and the worker against the assets fake over HTTPS, also when the
// fake answers wrongly.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "Nimbra/Nimbra.h"
#include "Nimbra/ServiceManagers/RetryPolicy.h"
#include "PlatformBaseInterface/PlatformBase.h"
#include "PopUpsLib/PopUpsView.h"
#include "PopUpsLib/internal/AssetPackage.h"
#include "PopUpsLib/internal/PopUpsServer.h"
#include "fake_accounts.h"
#include "fake_assets.h"
#include "fake_server_suite.h"
#include "popup_test_support.h"
#include "support/temp_sandbox.h"

namespace {

using popup_tests::PopUpLog;
using popups::PopUpsServer;

// Runs the download server against a fake host that says which pop-up is showing and where assets
// are unpacked. The queue tests start it with a last argument of false and count jobs that stay
// queued, while the download tests leave that argument out and wait for jobs to be fetched,
// unpacked and dropped from the queue. Between the two, package installation is called directly
// with zips built by Python. Most checks look at three places: the job and pending lists, the
// folders on disk, and the captured log, which is emptied by every read.
struct FakeHost : popups::PopUpsServerHost {
    // Holds the id of the asset on screen; empty means that nothing is showing, so setting or
    // clearing this one string switches both answers below.
    std::string showing;
    // Must end in a slash, because ids are appended to it directly, as in folder +
    // "late/index.html".
    std::string folder;
    bool IsShowing() override { return !showing.empty(); }
    bool IsShowingAsset(const std::string& id) override { return showing == id; }
    std::string WorkDirectory() const override { return folder; }
};

TEST(PopUpsServerQueue, HashesIdsAsSignedBytes) {
    // Starting from 5381, each step multiplies by 33 and adds the byte: 177670 after 'a', 5863208
    // after 'b', 193485963 after 'c'.
    EXPECT_EQ(popups::AssetIdHash("abc"), 193485963u);
    EXPECT_EQ(popups::AssetIdHash(""), 5381u);
    // A byte above 127 counts as negative: 5381 * 33 - 1.
    EXPECT_EQ(popups::AssetIdHash("\xff"), 177572u);
    // Both pairs add the same amount: 65 * 33 + 97 and 66 * 33 + 64 are each 2242. The queue test
    // below uses this collision.
    EXPECT_EQ(popups::AssetIdHash("Aa"), popups::AssetIdHash("B@"));
}

class PopUpsServerQueueTest : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = platform::testing::MakeTempFolder("popup-queue");
        host_ = std::make_shared<FakeHost>();
        host_->folder = root_ + "/";
        services_ = platformbase::PlatformServices::GetInstance();
        log_ = PopUpLog::Install();
    }
    void TearDown() override {
        // One test creates the manager, and it also releases it halfway, so this call has to be
        // harmless when there is no instance left.
        popups::PopUpsManager::releaseInstance();
        PopUpLog::Remove();
        std::filesystem::remove_all(root_);
    }
    void Initialize(PopUpsServer& server) {
        // The empty client pointer is enough here, since these tests look at queueing and removal
        // and fetch nothing.
        server.Initialize(host_, std::weak_ptr<Nimbra>(), services_, false);
    }
    std::string root_;
    std::shared_ptr<FakeHost> host_;
    std::shared_ptr<platformbase::PlatformServices> services_;
    std::shared_ptr<PopUpLog> log_;
};

TEST_F(PopUpsServerQueueTest, RefusesUninitialisedDuplicateAndUnsafeRequests) {
    PopUpsServer server;
    // Three tries must give three log lines, so the error is repeated for each refused call and
    // not reported just once.
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(server.DownloadAsset("a"));
    EXPECT_EQ(log_->Take(),
              std::vector<std::string>(
                  3, "3 PopUpsServer::DownloadAsset failed because class not initialized"));
    Initialize(server);
    EXPECT_TRUE(server.DownloadAsset("a"));
    EXPECT_EQ(log_->Take(),
              (std::vector<std::string>{"1 PopUpsServer::DownloadAsset a added to queue"}));
    // A duplicate that is still waiting is refused silently: the result is false, but no line is
    // logged and the count stays at 1.
    EXPECT_FALSE(server.DownloadAsset("a"));
    EXPECT_TRUE(log_->Take().empty());
    EXPECT_EQ(server.JobCount(), 1u);
    // Same hash, other text: both queued. A finished job no longer blocks.
    EXPECT_TRUE(server.DownloadAsset("Aa"));
    EXPECT_TRUE(server.DownloadAsset("B@"));
    // Marking a job finished does not take it out of the list. The four jobs counted below are the
    // finished "a", "Aa", "B@" and the new "a".
    server.MarkFinishedForTesting("a");
    EXPECT_TRUE(server.DownloadAsset("a"));
    EXPECT_EQ(server.JobCount(), 4u);
    // Ids become folder names, so empty ones, both kinds of slash and a lone dot are refused.
    // "x..y" shows that a double dot is refused anywhere in the id, even where it would not climb
    // out of the folder.
    for (const char* id : {"", "..", "a/b", "a\\b", "../x", ".", "x..y"})
        EXPECT_FALSE(server.DownloadAsset(id)) << id;
    EXPECT_EQ(server.JobCount(), 4u);
    server.Stop();
    EXPECT_EQ(server.JobCount(), 0u);
    // A second stop must be harmless once the queue is empty and the server has already stopped.
    server.Stop();
}

TEST_F(PopUpsServerQueueTest, HoldsRequestsBackWhileAPopUpIsShowing) {
    PopUpsServer server;
    Initialize(server);
    // The pop-up on screen is not the one requested: any showing pop-up holds back downloads, not
    // just one that uses the same asset.
    host_->showing = "other";
    EXPECT_FALSE(server.DownloadAsset("n"));
    // The pending list keeps duplicates, and a held-back request reports false even though it is
    // remembered.
    EXPECT_FALSE(server.DownloadAsset("n"));
    EXPECT_EQ(server.PendingAssets(), (std::list<std::string>{"n", "n"}));
    server.FlushPending();  // still showing: back into the list
    EXPECT_EQ(server.PendingAssets(), (std::list<std::string>{"n", "n"}));
    host_->showing.clear();
    // Both pending "n" entries go through the normal checks again. The first is queued and the
    // second is refused as its duplicate, which leaves one job.
    server.FlushPending();
    EXPECT_TRUE(server.PendingAssets().empty());
    EXPECT_EQ(server.JobCount(), 1u);
}

TEST_F(PopUpsServerQueueTest, RemovesOnlyFoldersThatExistAndAreNotShowing) {
    PopUpsServer server;
    Initialize(server);
    // Removal needs this instance to delete anything, so it has to exist before the calls below;
    // otherwise their refusals would prove nothing about the ids.
    popups::PopUpsManager::createInstance();
    std::filesystem::create_directories(root_ + "/shown");
    std::filesystem::create_directories(root_ + "/old/sub");
    // This folder really exists beside the root, so the refusal below must come from the path
    // check and not from a missing folder. It is deleted by hand because TearDown clears only the
    // root.
    std::filesystem::create_directories(root_ + "/../popup-queue-outside");
    host_->showing = "shown";
    EXPECT_FALSE(server.RemoveAsset(""));
    EXPECT_FALSE(server.RemoveAsset("missing"));
    EXPECT_FALSE(server.RemoveAsset("shown"));
    EXPECT_TRUE(std::filesystem::exists(root_ + "/shown"));
    EXPECT_FALSE(server.RemoveAsset("../popup-queue-outside"));
    EXPECT_TRUE(std::filesystem::exists(root_ + "/../popup-queue-outside"));
    std::filesystem::remove_all(root_ + "/../popup-queue-outside");
    EXPECT_TRUE(server.RemoveAsset("old"));
    EXPECT_FALSE(std::filesystem::exists(root_ + "/old"));
    // Without a view core nothing can be deleted, and nothing is.
    std::filesystem::create_directories(root_ + "/kept");
    popups::PopUpsManager::releaseInstance();
    EXPECT_FALSE(server.RemoveAsset("kept"));
    EXPECT_TRUE(std::filesystem::exists(root_ + "/kept"));
    // Library and platform gone: logged, nothing removed.
    std::weak_ptr<platformbase::PlatformServices> noPlatform;
    PopUpsServer orphan;
    orphan.Initialize(host_, std::weak_ptr<Nimbra>(), noPlatform, false);
    EXPECT_FALSE(orphan.RemoveAsset("kept"));
    PopUpsServer noLibrary;
    noLibrary.Initialize(std::weak_ptr<popups::PopUpsServerHost>(), std::weak_ptr<Nimbra>(),
                         services_, false);
    EXPECT_FALSE(noLibrary.RemoveAsset("kept"));
    EXPECT_FALSE(noLibrary.DownloadAsset("kept"));
    // The whole log of this test is compared: one line for the lost platform, then one each for
    // the removal and the download without a host. The earlier refusals therefore logged nothing.
    EXPECT_EQ(log_->Take(),
              (std::vector<std::string>{"3 platform instanced expired", "3 PopUp instanced expired",
                                        "3 PopUp instanced expired"}));
}

TEST(PopUpAssetPackage, RefusesEntriesThatLeaveTheirFolderAndOversizedPackages) {
    const std::string root = platform::testing::MakeTempFolder("popup-package");
    struct Case {
        // Name and text of each entry, in the order in which they are written to the zip.
        std::vector<std::pair<std::string, std::string>> entries;
        bool installs;
    };
    const Case cases[] = {
        {{{"index.html", "<p>hi</p>"}, {"config.json", "{}"}, {"img/a.txt", "a"}}, true},
        {{{"config.json", "{}"}}, false},
        {{{"index.html", "x"}, {"../escape.txt", "x"}}, false},
        {{{"index.html", "x"}, {"/abs.txt", "x"}}, false},
        {{{"index.html", "x"}, {"a/../../b.txt", "x"}}, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        // The zip is read into memory, so each round may overwrite the same package.zip in the
        // root.
        const std::string bytes = popup_tests::PythonZip(c.entries, root);
        const std::string id = "asset" + std::to_string(n++);
        std::string error;
        EXPECT_EQ(popups::InstallAssetPackage(bytes, root + "/", id, error), c.installs) << error;
        // In the escaping cases a valid index.html comes before the bad entry, so this also proves
        // that a refused package leaves no half-installed folder.
        EXPECT_EQ(std::filesystem::exists(root + "/" + id + "/index.html"), c.installs);
        EXPECT_FALSE(std::filesystem::exists(root + "/" + id + ".part"));
    }
    // Unpacking "../escape.txt" inside a folder directly under the root would have put the file
    // here.
    EXPECT_FALSE(std::filesystem::exists(root + "/escape.txt"));
    std::ifstream page(root + "/asset0/img/a.txt");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(page), {}), "a");
    std::string error;
    EXPECT_FALSE(popups::InstallAssetPackage("garbage, not a zip", root + "/", "g", error));
    EXPECT_FALSE(popups::InstallAssetPackage("", root + "/", "g", error));
    // More than 16 MB once unpacked, though the zip itself is small.
    const std::string big = popup_tests::RunPython(
        "import zipfile\nz = zipfile.ZipFile('" + root +
            "/big.zip', 'w', zipfile.ZIP_DEFLATED)\nz.writestr('index.html', 'x')\n"
            "z.writestr('pad.bin', b'\\0' * (16 * 1024 * 1024))\nz.close()\n",
        root);
    // The script prints nothing when it succeeds; error output is captured too, so any text here
    // means that the zip was not made properly.
    EXPECT_EQ(big, "");
    std::ifstream in(root + "/big.zip", std::ios::binary);
    const std::string bigBytes((std::istreambuf_iterator<char>(in)), {});
    EXPECT_FALSE(popups::InstallAssetPackage(bigBytes, root + "/", "big", error));
    EXPECT_EQ(error, "package too large");
    // A newer package replaces the older one whole.
    const std::string v2 = popup_tests::PythonZip({{"index.html", "v2"}}, root);
    // The new package has no config.json, so finding the old one afterwards would mean that the
    // folders were merged.
    ASSERT_TRUE(popups::InstallAssetPackage(v2, root + "/", "asset0", error)) << error;
    EXPECT_FALSE(std::filesystem::exists(root + "/asset0/config.json"));
    std::filesystem::remove_all(root);
}

// Also part of the asset address: the download test builds its route from this id.
constexpr const char* kServerClientId = "1234:game:1.0";

class PopUpsServerDownloadTest : public FakeClientSuite<PopUpsServerDownloadTest> {
protected:
    static void SetUpTestSuite() { StartFake("popup_server_ca.pem"); }
    static void TearDownTestSuite() { StopFake(); }
    void SetUp() override {
        OpenSandbox("popup-server");
        // The fake's answers have to be in place before the client initialises, as SetUp stops
        // unless that call returns 0.
        AnswerConfig(kServerClientId, {"auth", "asset"});
        accounts_ = std::make_unique<fake_services::FakeAccounts>(*server_, "lobby");
        assets_ = std::make_unique<fake_services::FakeAssets>(*server_);
        services_ = platformbase::PlatformServices::GetInstance();
        client_ = Nimbra::CreateInstance(kServerClientId, services_);
        ASSERT_TRUE(client_);
        client_->RefreshDeviceRecords();
        client_->StartThread();
        std::string response;
        ASSERT_EQ(client_->InitializeWithDataCenter("", &response, false, {}, nullptr), 0);
        // A wrong answer fails at once instead of after the field's retries.
        ASSERT_EQ(RetryPolicy::GetInstance()->Load(R"({"retries": {}})"), 0);
        host_ = std::make_shared<FakeHost>();
        host_->folder = root_ + "/work/";
        std::filesystem::create_directories(host_->folder);
        // Installed last, so the captured lines start with the test itself and not with the
        // client's start.
        log_ = PopUpLog::Install();
    }
    void TearDown() override {
        PopUpLog::Remove();
        // The client stops before the platform services and the fakes it talks to are released,
        // and the fakes go before the sandbox closes because they were built on its server.
        StopClient();
        services_.reset();
        assets_.reset();
        accounts_.reset();
        CloseSandbox();
    }
    std::unique_ptr<fake_services::FakeAccounts> accounts_;
    std::unique_ptr<fake_services::FakeAssets> assets_;
    std::shared_ptr<platformbase::PlatformServices> services_;
    std::shared_ptr<FakeHost> host_;
    std::shared_ptr<PopUpLog> log_;
};

// The idle worker sleeps until a job comes: a job queued while it sleeps is
// fetched, and a stop while it sleeps ends it at once.
TEST_F(PopUpsServerDownloadTest, TheIdleWorkerWakesForAJobAndForTheStop) {
    const std::string package =
        popup_tests::PythonZip({{"index.html", "<p>late</p>"}, {"config.json", "{}"}}, root_);
    assets_->Put("late", package);
    PopUpsServer server;
    server.Initialize(host_, client_, services_);
    // Gives the worker time to fall asleep with an empty queue, so that the next request has to
    // wake it.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_TRUE(server.DownloadAsset("late"));
    ASSERT_TRUE(server.WaitUntilIdle(60.0));
    EXPECT_TRUE(std::filesystem::exists(host_->folder + "late/index.html"));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const auto before = std::chrono::steady_clock::now();
    server.Stop();
    // The limit is generous to allow for slow machines; it is there to catch a worker that misses
    // the wake-up and keeps the stop waiting.
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(5));
    EXPECT_EQ(server.JobCount(), 0u);
}

TEST_F(PopUpsServerDownloadTest, InstallsThePackageAndSurvivesWrongAnswers) {
    const std::string package =
        popup_tests::PythonZip({{"index.html", "<a href=\"xpromo:https://x\">x</a>"},
                                {"config.json", "{\"is_banner\": true}"}},
                               root_);
    assets_->Put("offer", package);
    struct Case {
        const char* name;
        int status;
        std::string body;
        // Number of body bytes sent before the connection is cut: 20 leaves a truncated zip, 0
        // sends none of it, and -1 sends the body whole.
        int64_t cutAfter;
        int stallMs;
    };
    // Four of the five answers carry status 200, so a good status alone must not lead to an
    // installed asset.
    const Case wrong[] = {
        {"garbage", 200, "this is no zip package at all", -1, 0},
        {"cut", 200, package, 20, 0},
        {"closed", 200, package, 0, 0},
        {"slow and cut", 200, package, 30, 300},
        {"server error", 500, "{}", -1, 0},
    };
    PopUpsServer server;
    server.Initialize(host_, client_, services_);
    for (const Case& c : wrong) {
        SCOPED_TRACE(c.name);
        fake_services::Route route;
        route.method = "GET";
        route.path = std::string("/assets/") + kServerClientId + "/broken";
        route.status = c.status;
        route.body = c.body;
        route.cutAfter = c.cutAfter;
        route.stallMs = c.stallMs;
        server_->AddRoute(route);
        // The same id is used in every round, so this succeeds only if the failed job before it
        // has left the queue instead of blocking as a duplicate.
        ASSERT_TRUE(server.DownloadAsset("broken"));
        ASSERT_TRUE(server.WaitUntilIdle(60.0));
        EXPECT_FALSE(std::filesystem::exists(host_->folder + "broken"));
        EXPECT_FALSE(std::filesystem::exists(host_->folder + "broken.part"));
    }
    // Uses the same server object as the failures above, which proves that its worker outlived
    // them.
    ASSERT_TRUE(server.DownloadAsset("offer"));
    ASSERT_TRUE(server.WaitUntilIdle(60.0));
    EXPECT_TRUE(std::filesystem::exists(host_->folder + "offer/index.html"));
    EXPECT_TRUE(std::filesystem::exists(host_->folder + "offer/config.json"));
    EXPECT_EQ(server.JobCount(), 0u);
    // The finished job left the queue, so the asset may be fetched again.
    EXPECT_TRUE(server.DownloadAsset("offer"));
    server.Stop();
    const std::vector<std::string> lines = log_->Take();
    // Searches for one line instead of comparing the whole log, since the failed rounds and the
    // repeated request may add lines of their own.
    EXPECT_NE(std::find(lines.begin(), lines.end(), "1 PopUpsServer installed asset offer"),
              lines.end())
        << ::testing::PrintToString(lines);
}

}  // namespace
