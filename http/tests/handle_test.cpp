/*
 * Checks the numeric ids behind the library's handles: their bit layout, the reuse of slots,
 * reference counting, the limit on type numbers and lookups under threads. The tests drive update
 * passes by hand, so a released object stays in place until Update is called. Type numbers belong
 * to the whole process, not to one instance, so the tests that use them up either register the
 * library's types first or run in a child process.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <thread>
#include <vector>

#include "kqwebtools/handle.h"
#include "kqwebtools/kqwebtools.h"
#include "test_util.h"

namespace {

using kqwebtools::HandleManager;
using kqwebtools::KqWebTools;

KqWebTools::CreationSettings Manual() {
    KqWebTools::CreationSettings settings;
    settings.ownUpdateThread = false;
    return settings;
}

TEST(HandleIds, CarryTypeSlotAndSerial) {
    KqWebTools tools;
    ASSERT_EQ(tools.Initialize(Manual()), 0);
    // The library registered its types first in this process.
    EXPECT_EQ(HandleManager::ConnectionType(), 1u);
    // The type sits in the low 7 bits, the slot in the next 16 and the serial in the top 9.
    EXPECT_EQ(HandleManager::RequestType(), 2u);
    kqwebtools::UrlConnection connection = tools.CreateUrlConnection();
    kqwebtools::UrlRequest request = tools.CreateUrlRequest();
    EXPECT_EQ(connection.GetId() & 0x7F, 1u);
    EXPECT_EQ(request.GetId() & 0x7F, 2u);
    const uint32_t serial = connection.GetId() >> 23;
    // Serials run on across types, and the mask covers the wrap: after 511 comes 512 & 0x1FF,
    // which is 0.
    EXPECT_EQ(request.GetId() >> 23, (serial + 1) & 0x1FF);
    EXPECT_NE((connection.GetId() >> 7) & 0xFFFF, (request.GetId() >> 7) & 0xFFFF);
    EXPECT_EQ(HandleManager::Get().Lookup(0), nullptr);
}

TEST(HandleIds, StaleIdFailsAfterItsSlotIsReused) {
    KqWebTools tools;
    ASSERT_EQ(tools.Initialize(Manual()), 0);
    kqwebtools::UrlConnection connection = tools.CreateUrlConnection();
    const uint32_t oldId = connection.GetId();
    connection.Release();
    // The pass retires the object and frees its slot for the next creation.
    tools.Update();
    EXPECT_EQ(HandleManager::Get().Lookup(oldId), nullptr);
    kqwebtools::UrlConnection reused = tools.CreateUrlConnection();
    EXPECT_EQ((reused.GetId() >> 7) & 0xFFFF, (oldId >> 7) & 0xFFFF);  // the same slot
    // Type and slot are equal here, so the difference can come from the serial alone.
    EXPECT_NE(reused.GetId(), oldId);
    EXPECT_EQ(HandleManager::Get().Lookup(oldId), nullptr);
    EXPECT_NE(HandleManager::Get().Lookup(reused.GetId()), nullptr);
}

TEST(HandleIds, CopiesShareOneObjectAndSelfAssignmentKeepsTheCount) {
    KqWebTools tools;
    ASSERT_EQ(tools.Initialize(Manual()), 0);
    kqwebtools::UrlRequest request = tools.CreateUrlRequest();
    kqwebtools::RefCountedObject* object = HandleManager::Get().Lookup(request.GetId());
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->GetRefCount(), 1);
    const kqwebtools::UrlRequest& alias = request;
    // Assigns the handle to itself; the single reference must survive, neither dropped to 0 nor
    // raised to 2.
    request = alias;
    EXPECT_EQ(object->GetRefCount(), 1);
    kqwebtools::UrlRequest copy;
    copy = request;
    EXPECT_EQ(object->GetRefCount(), 2);
    copy = kqwebtools::UrlRequest();
    EXPECT_EQ(object->GetRefCount(), 1);
    EXPECT_FALSE(copy.IsHandleValid());
    // Releasing past zero leaves the count at zero.
    object->Release();
    // The first call takes the count from 1 to 0 and this one finds it at 0. No pass runs in
    // between, so the raw pointer is still good for the check below.
    object->Release();
    EXPECT_EQ(object->GetRefCount(), 0);
}

TEST(HandleIds, TypeNumbersEndAt127) {
    // Must come before the loop, which would otherwise take the library's numbers and make the
    // later Initialize fail.
    ASSERT_EQ(HandleManager::RegisterLibraryTypes(), 0);
    uint32_t last = 0;
    // A result of 0 means that no number is left, and it ends the loop.
    while (const uint32_t type = HandleManager::RegisterType()) {
        last = type;
    }
    EXPECT_EQ(last, 127u);
    EXPECT_EQ(HandleManager::RegisterType(), 0u);
    // The library's own types stay usable.
    KqWebTools tools;
    EXPECT_EQ(tools.Initialize(Manual()), 0);
}

// In a process where every type number went before the library registered
// its own, the instance set-up is refused with a log line. The check runs in
// a fresh process of its own (a death test re-executes the program).
TEST(HandleIds, SetUpIsRefusedWhenNoTypeNumberIsLeft) {
    // A plainly forked child would inherit types this process has already registered, and
    // Initialize could then succeed.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child can report through its exit code alone, so the three conditions are folded into 0
    // or 1.
    EXPECT_EXIT(
        {
            kqwebtools_test::CapturingSink sink;
            while (HandleManager::RegisterType() != 0) {
            }
            KqWebTools tools;
            const int32_t result = tools.Initialize(Manual());
            const bool logged = sink.Matching("Too many type registered (max = 127)").size() == 1;
            std::exit(result == -100010 && logged && !tools.IsInitialized() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(HandleIds, LookupsFromEightThreads) {
    KqWebTools tools;
    ASSERT_EQ(tools.Initialize(Manual()), 0);
    std::vector<kqwebtools::UrlRequest> requests;
    for (int i = 0; i < 64; ++i) {
        requests.push_back(tools.CreateUrlRequest());
    }
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        // The loop counter is captured by value because it changes while the threads run; the rest
        // is captured by reference and outlives the joins.
        threads.emplace_back([&, t] {
            for (int round = 0; round < 200; ++round) {
                for (size_t i = 0; i < requests.size(); ++i) {
                    kqwebtools::UrlRequest copy = requests[i];
                    if (!copy.IsHandleValid() ||
                        copy.SetUrl("https://127.0.0.1/" + std::to_string(t)) != 0) {
                        ++failures;
                    }
                }
            }
        });
    }
    // Meanwhile the update pass retires objects made and dropped here.
    for (int i = 0; i < 200; ++i) {
        // The returned handle dies at the end of this statement, so the next pass finds the object
        // unreferenced.
        tools.CreateUrlConnection();
        tools.Update();
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(failures.load(), 0);
}

}  // namespace
