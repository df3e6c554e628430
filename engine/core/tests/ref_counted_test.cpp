/*
 * Checks the order of events at an object's last drop, and that its count stays right while four
 * threads copy handles to it. Probe writes to a log owned by the test, which outlives it.
 */
#include "vertix/ref_counted.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

struct Probe : vertix::IRefCounted {
    explicit Probe(std::vector<const char*>* log) : log(log) {}
    ~Probe() override { log->push_back("destroyed"); }
    void onLastRelease() override { log->push_back("hook"); }
    std::vector<const char*>* log;
};

TEST(RefCounted, LastDropRunsTheHookThenTheDestructor) {
    std::vector<const char*> log;
    Probe* p = new Probe(&log);
    EXPECT_EQ(p->getReferenceCount(), 0);
    p->grab();
    p->grab();
    // Two grabs from a starting count of 0 make 2, so this drop leaves 1 and destroys nothing.
    EXPECT_FALSE(p->drop());
    EXPECT_TRUE(log.empty());
    EXPECT_TRUE(p->drop());
    EXPECT_EQ(log, (std::vector<const char*>{"hook", "destroyed"}));
}

TEST(RefCounted, CountsStayExactUnderConcurrentGrabAndDrop) {
    std::vector<const char*> log;
    vertix::Ref<Probe> ref(new Probe(&log));
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 20000; ++i) {
                vertix::Ref<Probe> copy = ref;
            }
        });
    }
    for (auto& t : threads) {
        t.join();
    }
    // Only ref is left after the joins; its reset then logs the hook and the destructor.
    EXPECT_EQ(ref->getReferenceCount(), 1);
    ref.reset();
    EXPECT_EQ(log.size(), 2u);
}

}  // namespace
