/*
 * Checks how strong and weak references end an object's life and when the proxy that weak holders
 * share goes away. A Probe reports its own death through a counter on the test's stack, which
 * stays readable after the object is gone. The tests then follow the proxy's holder count through
 * each step.
 */
#include "ui/script/ref_counted.h"

#include <gtest/gtest.h>

#if defined(__SANITIZE_ADDRESS__)
#define UI_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define UI_TEST_ASAN 1
#endif
#endif
#ifdef UI_TEST_ASAN
#include <sanitizer/lsan_interface.h>
#endif

namespace swf {
namespace {

struct Probe : RefCounted {
    explicit Probe(int* deaths) : deaths(deaths) {}
    ~Probe() override { ++*deaths; }
    int* deaths;
};

TEST(RefCounted, LastReferenceDestroysAtOnce) {
    int deaths = 0;
    Probe* p = new Probe(&deaths);
    EXPECT_EQ(p->refCount(), 0);
    {
        RefPtr<Probe> holder(p);
        EXPECT_EQ(p->refCount(), 1);
    }
    EXPECT_EQ(deaths, 1);
}

TEST(RefCounted, WeakHoldersSeeTheDeathAndTheLastFreesTheProxy) {
    int deaths = 0;
    RefPtr<Probe> strong(new Probe(&deaths));
    WeakProxy* proxy = strong->getWeakProxy();
    EXPECT_EQ(strong->getWeakProxy(), proxy);
    // The object itself holds the first count, so the three weak pointers below bring it to 4.
    EXPECT_EQ(proxy->count, 1);
    WeakPtr<Probe> a(strong.get()), b(strong.get()), c(strong.get());
    EXPECT_EQ(proxy->count, 4);
    a = strong.get();
    EXPECT_EQ(proxy->count, 4) << "assigning the watched object changes no count";
    strong.reset();
    EXPECT_EQ(deaths, 1);
    // Death gives back only the object's own count, 4 to 3. Each get() on a dead target then drops
    // its holder: 3, 2, 1, 0.
    EXPECT_EQ(proxy->count, 3);
    EXPECT_EQ(proxy->alive, 0);
    EXPECT_EQ(a.get(), nullptr);
    EXPECT_EQ(proxy->count, 2);
    EXPECT_EQ(b.get(), nullptr);
    EXPECT_EQ(c.get(), nullptr);  // frees the proxy (ASan would report a leak or misuse)
    EXPECT_FALSE(c.isSet());
}

TEST(RefCounted, ProxyCountSaturatesInsteadOfWrapping) {
    int deaths = 0;
    RefPtr<Probe> strong(new Probe(&deaths));
    WeakProxy* proxy = strong->getWeakProxy();
    // 65535 holders and more: the count stays at its ceiling.
    auto* holders = new WeakPtr<Probe>[70000];
    // With the object's own count this makes 70001, which a wrapping 16-bit counter would show as
    // 4465.
    for (int i = 0; i < 70000; ++i) {
        holders[i] = strong.get();
    }
    EXPECT_EQ(proxy->count, WeakProxy::kSaturated);
    delete[] holders;
    EXPECT_EQ(proxy->count, WeakProxy::kSaturated) << "kept, not freed while in use";
    WeakPtr<Probe> late(strong.get());
    strong.reset();
    EXPECT_EQ(late.get(), nullptr) << "the proxy still answers after the death";
    // The saturated proxy is deliberately leaked.
#ifdef UI_TEST_ASAN
    __lsan_ignore_object(proxy);
#endif
}

}  // namespace
}  // namespace swf
