/*
 * Exercises a whole instance through its public handle and, where that shows too little, through
 * the implementation behind it: settings, life cycle, update passes, log texts and the update
 * thread. Most tests switch the thread off and call Update themselves, which makes the moment of
 * each pass known. Several install process-wide hooks for the clock, OpenSSL locking or thread
 * start; these are set before the step they influence and cleared with nullptr at the end, so that
 * later tests don't inherit them.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "impl.h"
#include "kqf/thread.h"
#include "kqwebtools/kqwebtools.h"
#include "kqwebtools/test_hooks.h"
#include "test_util.h"

namespace {

using kqwebtools::KqWebTools;
using kqwebtools_test::CapturingSink;

// Leaves the other settings at their constructed values; without the thread, passes happen just
// where a test calls Update.
KqWebTools::CreationSettings ManualSettings() {
    KqWebTools::CreationSettings settings;
    settings.ownUpdateThread = false;
    return settings;
}

TEST(KqWebToolsInstance, UserAgentFollowsTheSettings) {
    KqWebTools::CreationSettings settings = ManualSettings();
    settings.appName = "MyApp";
    settings.appVersion = "1.2";
    settings.osName = "iOS";
    settings.osVersion = "8.1";
    settings.machine = "iPhone7,2";
    EXPECT_EQ(kqwebtools::BuildUserAgent(settings), "MyApp/1.2 KqWebTools/2.0 iOS/8.1 (iPhone7,2)");
    KqWebTools tools;
    ASSERT_EQ(tools.Initialize(settings), 0);
    EXPECT_EQ(tools.GetUserAgent(), "MyApp/1.2 KqWebTools/2.0 iOS/8.1 (iPhone7,2)");

    // An empty name drops the version along with it: "1.2" is still set but does not appear, and
    // the separating space stays in front.
    settings.appName.clear();
    EXPECT_EQ(kqwebtools::BuildUserAgent(settings), " KqWebTools/2.0 iOS/8.1 (iPhone7,2)");
}

TEST(KqWebToolsInstance, PlatformStringsComeFromTheBundleAndDevice) {
    KqWebTools::CreationSettings settings;
    // The stand-in bundle's name; the OS name is fixed.
    EXPECT_EQ(settings.appName, "VELD2");
    EXPECT_EQ(settings.osName, "iOS");
    // These two values depend on the device, so the test can't name them and checks just that they
    // are filled.
    EXPECT_FALSE(settings.osVersion.empty());
    EXPECT_FALSE(settings.machine.empty());
    EXPECT_LE(settings.machine.size(), 256u);
}

TEST(KqWebToolsInstance, InstanceIdIsTheImplementationAddressInHex) {
    KqWebTools first;
    KqWebTools second;
    ASSERT_EQ(first.Initialize(ManualSettings()), 0);
    ASSERT_EQ(second.Initialize(ManualSettings()), 0);
    char expected[32];
    // Lower-case hex without a "0x" prefix or padding. Both instances are alive at the same time,
    // so their addresses, and with them their ids, must differ.
    std::snprintf(expected, sizeof expected, "%llx",
                  static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(first.GetImpl())));
    EXPECT_EQ(first.GetInstanceId(), expected);
    EXPECT_NE(first.GetInstanceId(), second.GetInstanceId());

    KqWebTools named;
    KqWebTools::CreationSettings settings = ManualSettings();
    // A name given in the settings takes the place of the address.
    settings.instanceId = "store";
    ASSERT_EQ(named.Initialize(settings), 0);
    EXPECT_EQ(named.GetInstanceId(), "store");
}

TEST(KqWebToolsInstance, GroupsGetTheirPoolSettings) {
    // A group made on its own shows the constructor's values; the instance then replaces some of
    // them, such as 3 workers by 100 in the default group.
    kqwebtools::TaskGroup fresh;
    const kqwebtools::TaskGroupSettings constructed = fresh.GetSettings();
    EXPECT_EQ(constructed.minimumWorkers, 0);
    EXPECT_EQ(constructed.maximumWorkers, 3);
    EXPECT_EQ(constructed.workerPriority, 2);
    EXPECT_EQ(constructed.shrinkDelayMs, 1000);
    EXPECT_EQ(constructed.workerStartLimitMs, 1000);

    KqWebTools tools;
    ASSERT_EQ(tools.Initialize(ManualSettings()), 0);
    kqwebtools::KqWebToolsImpl* impl = tools.GetImpl();
    // Has to be asserted before the indexing below, which would insert an empty entry for a
    // missing key and then dereference it.
    ASSERT_EQ(impl->groups.count(KqWebTools::kDefaultGroupName), 1u);
    const kqwebtools::TaskGroupSettings pool =
        impl->groups[KqWebTools::kDefaultGroupName]->GetSettings();
    EXPECT_EQ(pool.minimumWorkers, 0);
    EXPECT_EQ(pool.maximumWorkers, 100);
    EXPECT_EQ(pool.workerPriority, 1);
    EXPECT_EQ(pool.shrinkDelayMs, 0);
    EXPECT_EQ(pool.workerStartLimitMs, 1000);
    const kqwebtools::TaskGroupSettings events = impl->eventGroup.GetSettings();
    EXPECT_EQ(events.minimumWorkers, 0);
    // The cast compares bit patterns, so a signed field holding -1 matches as well.
    EXPECT_EQ(static_cast<uint32_t>(events.maximumWorkers), UINT32_MAX);
    EXPECT_EQ(events.workerPriority, 2);
    EXPECT_EQ(events.shrinkDelayMs, 0);
    EXPECT_EQ(events.workerStartLimitMs, 1000);
}

TEST(KqWebToolsInstance, HandleLifecycle) {
    // A handle without an instance answers -100001 to these calls, while Reset counts as success
    // and the create calls return invalid handles.
    KqWebTools empty;
    EXPECT_FALSE(empty.IsInitialized());
    EXPECT_EQ(empty.Update(), -100001);
    EXPECT_EQ(empty.CancelAll(), -100001);
    EXPECT_EQ(empty.Terminate(), -100001);
    EXPECT_EQ(empty.Reset(), 0);
    EXPECT_FALSE(empty.CreateUrlConnection().IsHandleValid());
    EXPECT_FALSE(empty.CreateUrlRequest().IsHandleValid());

    KqWebTools tools;
    ASSERT_EQ(tools.Initialize(ManualSettings()), 0);
    EXPECT_EQ(tools.Initialize(ManualSettings()), -100003);
    KqWebTools shared;
    shared = tools;
    const KqWebTools& alias = shared;
    shared = alias;  // self-assignment keeps the count
    EXPECT_EQ(tools.GetImpl()->GetRefCount(), 2);
    // Two handles share the instance, so Terminate is refused and leaves it running. Once the
    // other handle is reset the count is 1 and the same call succeeds, emptying this handle.
    EXPECT_EQ(tools.Terminate(), -100003);
    EXPECT_TRUE(tools.IsInitialized());
    EXPECT_EQ(shared.Reset(), 0);
    EXPECT_EQ(tools.Terminate(), 0);
    EXPECT_FALSE(tools.IsInitialized());
    EXPECT_EQ(tools.GetImpl(), nullptr);
}

TEST(KqWebToolsInstance, CancellingInstanceCreatesNothing) {
    KqWebTools tools;
    ASSERT_EQ(tools.Initialize(ManualSettings()), 0);
    EXPECT_TRUE(tools.CreateUrlRequest().IsHandleValid());
    EXPECT_EQ(tools.CancelAll(), 0);
    // Cancelling lasts: the same call that worked before CancelAll now yields an invalid handle.
    EXPECT_FALSE(tools.CreateUrlRequest().IsHandleValid());
    EXPECT_FALSE(tools.CreateUrlConnection().IsHandleValid());
    kqwebtools::UrlConnection::CreationSettings unknownGroup;
    unknownGroup.taskGroupName = "no such group";
    // A second instance is needed because the cancelled one refuses creation anyway, which would
    // hide the effect of the unknown group.
    KqWebTools other;
    ASSERT_EQ(other.Initialize(ManualSettings()), 0);
    EXPECT_FALSE(other.CreateUrlConnection(unknownGroup).IsHandleValid());
}

TEST(KqWebToolsInstance, UpdatePassesRetireUnreferencedObjects) {
    KqWebTools tools;
    ASSERT_EQ(tools.Initialize(ManualSettings()), 0);
    kqwebtools::UrlConnection connection = tools.CreateUrlConnection();
    kqwebtools::UrlRequest request = tools.CreateUrlRequest();
    ASSERT_TRUE(connection.IsHandleValid());
    ASSERT_TRUE(request.IsHandleValid());
    // A pass keeps a connection that a handle still refers to.
    EXPECT_EQ(tools.Update(), 0);
    EXPECT_EQ(tools.GetImpl()->connections.size(), 1u);
    EXPECT_EQ(connection.Release(), 0);
    // The first Release emptied the handle, so the second has nothing to let go of.
    EXPECT_EQ(connection.Release(), -100001);
    // Assigning an empty handle drops the reference just as Release does; both objects then leave
    // their lists in the next pass.
    request = kqwebtools::UrlRequest();
    EXPECT_EQ(tools.Update(), 0);
    EXPECT_TRUE(tools.GetImpl()->connections.empty());
    EXPECT_TRUE(tools.GetImpl()->requests.empty());
}

// Kept outside the test so that a lambda without captures can read it.
int64_t g_testClockMs = 0;

TEST(KqWebToolsInstance, PassesMeasureTheTimeBetweenThem) {
    KqWebTools tools;
    ASSERT_EQ(tools.Initialize(ManualSettings()), 0);
    kqwebtools::KqWebToolsImpl* impl = tools.GetImpl();
    // The passes see 5000, 5040 and 5040. The first has no predecessor and records 0, the second
    // 5040 - 5000 = 40, the third 0 again.
    g_testClockMs = 5000;
    kqwebtools::testing::SetClockForTesting([] { return g_testClockMs; });
    EXPECT_EQ(tools.Update(), 0);
    EXPECT_EQ(impl->lastElapsedMs.load(), 0);  // the first pass
    g_testClockMs += 40;
    EXPECT_EQ(tools.Update(), 0);
    EXPECT_EQ(impl->lastElapsedMs.load(), 40);
    EXPECT_EQ(tools.Update(), 0);
    EXPECT_EQ(impl->lastElapsedMs.load(), 0);  // the same millisecond
    kqwebtools::testing::SetClockForTesting(nullptr);
}

TEST(KqWebToolsLog, SetUpAndTearDownTextsInInstanceOrder) {
    CapturingSink sink;
    {
        KqWebTools first;
        ASSERT_EQ(first.Initialize(ManualSettings()), 0);
        KqWebTools second;
        ASSERT_EQ(second.Initialize(ManualSettings()), 0);
        // Resetting the first instance while the second lives leaves the count at 1, so the
        // libraries stay up; the end of the block destroys the second and brings the count to 0.
        first.Reset();
    }
    const std::vector<std::string> expected = {
        "5 Initialize Curl (1 instances).", "5 Skip Curl initialization (2 instances).",
        "5 Skip Curl destruction (1 instances).", "5 Destroy Curl (0 instances).",
        "5 Curl destroyed (0 instances)."};
    EXPECT_EQ(sink.Matching("Curl"), expected);
    // The whole list is compared, so the first set-up must add no line containing "OpenSSL"; the
    // first entry comes from the second instance.
    const std::vector<std::string> ssl = {
        "5 Skip OpenSSL initialization (2 instances)", "5 Skip OpenSSL destruction (1 instances).",
        "5 Destroy OpenSSL (0 instances).", "5 OpenSSL destroyed (0 instances)."};
    EXPECT_EQ(sink.Matching("OpenSSL"), ssl);
}

TEST(KqWebToolsLog, ForeignOpenSSLLockingIsLeftAlone) {
    CapturingSink sink;
    // Stays in place until the inner block has closed, so that set-up and tear-down both see the
    // foreign locking.
    kqwebtools::testing::SetForeignLockingQuery([] { return true; });
    {
        KqWebTools tools;
        EXPECT_EQ(tools.Initialize(ManualSettings()), 0);
    }
    kqwebtools::testing::SetForeignLockingQuery(nullptr);
    const std::vector<std::string> expected = {
        "5 Skip OpenSSL initialization (1 instances), initialized outside kqwebtools.",
        "5 Destroy OpenSSL (0 instances).",
        "5 Skip OpenSSL destruction (0 instances), initialized outside kqwebtools."};
    EXPECT_EQ(sink.Matching("OpenSSL"), expected);
}

TEST(KqWebToolsLog, ChannelPrintsUpToTheMaximumLevel) {
    EXPECT_STREQ(kqwebtools::LogLevelName(0), "");
    EXPECT_STREQ(kqwebtools::LogLevelName(2), "MAJOR");
    EXPECT_STREQ(kqwebtools::LogLevelName(5), "VERBOSE");
    // Levels above 5 share its name.
    EXPECT_STREQ(kqwebtools::LogLevelName(7), "VERBOSE");
    EXPECT_EQ(kqwebtools::GetMaxLogLevel(), 0);
    ::testing::internal::CaptureStdout();
    // With the maximum at 0 this is dropped. Output is already being captured, so a stray line
    // would break the comparison below.
    kqwebtools::Log(2, "hidden %d", 1);
    kqwebtools::SetMaxLogLevel(7);
    kqwebtools::Log(7, "shown %s", "now");
    kqwebtools::Log(1, "fatal");
    // Puts back the level that this test expects at its start.
    kqwebtools::SetMaxLogLevel(0);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "[KQWEBTOOLS_VERBOSE] shown now\n[KQWEBTOOLS_FATAL] fatal\n");
}

TEST(KqWebToolsInstance, UpdateThreadRunsAndStops) {
    KqWebTools::CreationSettings settings;
    settings.updateIntervalMs = 5;
    KqWebTools tools;
    ASSERT_EQ(tools.Initialize(settings), 0);
    kqwebtools::KqWebToolsImpl* impl = tools.GetImpl();
    // Update has not been called yet, so a pass counted here was made by the instance's own
    // thread.
    EXPECT_TRUE(kqwebtools_test::WaitFor([impl] { return impl->passCount.load() != 0; }));
    EXPECT_EQ(tools.Update(), 0);  // allowed beside the thread
    tools.Reset();
}

// With no connection running the update thread sleeps until one is made or
// starts, whatever its interval: made, it is looked at once; released, it is
// freed at the next pass.
TEST(KqWebToolsInstance, IdleUpdateThreadSleepsUntilThereIsWork) {
    KqWebTools::CreationSettings settings;
    settings.updateIntervalMs = 2;
    KqWebTools tools;
    ASSERT_EQ(tools.Initialize(settings), 0);
    kqwebtools::KqWebToolsImpl* impl = tools.GetImpl();
    // Counting may start only after the thread has gone quiet, or the passes that follow set-up
    // would be included.
    ASSERT_TRUE(kqwebtools_test::WaitFor([impl] { return impl->quiet.load(); }));
    const auto idleFor = [impl] {
        const uint64_t before = impl->passCount.load();
        kqf::Thread::Sleep(300);  // 150 passes at the interval
        return impl->passCount.load() - before;
    };
    // One pass is tolerated, since the thread may be finishing one when the count is first read.
    EXPECT_LE(idleFor(), uint64_t{1});
    // Read before the creation, so that the pass it triggers can't be missed.
    const uint64_t before = impl->passCount.load();
    kqwebtools::UrlConnection connection = tools.CreateUrlConnection({});
    ASSERT_TRUE(connection.IsHandleValid());
    EXPECT_TRUE(kqwebtools_test::WaitFor([&] { return impl->passCount.load() > before; }));
    EXPECT_LE(idleFor(), uint64_t{1});
    connection.Release();
    // This pass frees the released connection, and with no connection left the instance is quiet
    // again.
    EXPECT_EQ(tools.Update(), 0);
    EXPECT_TRUE(impl->quiet.load());
    EXPECT_LE(idleFor(), uint64_t{1});
    tools.Reset();
}

TEST(KqWebToolsInstance, UpdateThreadThatCannotStartFailsTheSetUp) {
    // Refuses a thread by its name. The default settings below ask for that thread, so Initialize
    // fails and the handle stays empty.
    kqwebtools::testing::SetThreadStartFilter(
        [](const char* name) { return std::string(name) != "KqWebToolsThread"; });
    KqWebTools tools;
    EXPECT_EQ(tools.Initialize(KqWebTools::CreationSettings()), -100007);
    EXPECT_FALSE(tools.IsInitialized());
    kqwebtools::testing::SetThreadStartFilter(nullptr);
}

}  // namespace
