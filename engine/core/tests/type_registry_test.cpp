/*
 * Checks that the type registry gives one stable integer id per name and scope, and that cast
 * methods built on those ids answer the right address. The fake types fetch their ids through
 * function-local statics, so a name is registered on the first call to id() and the stored value
 * is reused afterwards. A cast compares the requested id with the type's own and otherwise asks a
 * base or answers null. The last test registers the same names from several threads at once.
 */
#include "vertix/core/type_registry.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace vertix::core {
namespace {

// A small cast chain: an interface with two bases and a class implementing it.
struct IFakeNode : IDynamicCastable {
    static STypeId id() {
        static STypeId value = registerTypeName("IFakeNode");
        return value;
    }
    void* cast(STypeId requested) override {
        return requested == id() ? this : IDynamicCastable::cast(requested);
    }
};

struct ISecondBase {
    virtual ~ISecondBase() = default;
    int32_t padding = 7;
};

// ISecondBase comes first and holds data, so the IFakeNode part sits at a non-zero offset inside
// the object. The cast test needs these two addresses to differ.
struct ICameraLike : ISecondBase, IFakeNode {
    static STypeId id() {
        static STypeId value = registerTypeName("ICameraLike");
        return value;
    }
    void* cast(STypeId requested) override {
        // IFakeNode's id is answered here with the ICameraLike address. Passing it on to
        // IFakeNode::cast would answer the inner part instead, because `this` is adjusted for that
        // call.
        if (requested == id() || requested == IFakeNode::id()) {
            return this;
        }
        return nullptr;
    }
};

struct CCameraLike : ICameraLike {
    static STypeId id() {
        static STypeId value = registerTypeName("CCameraLike");
        return value;
    }
    void* cast(STypeId requested) override {
        return requested == id() ? this : ICameraLike::cast(requested);
    }
};

TEST(TypeRegistry, SameNameSameIdAndUnknownNamesStayUnregistered) {
    CTypeRegistry* registry = CTypeRegistry::getInstance();
    EXPECT_EQ(registry, CTypeRegistry::getInstance());
    STypeId a = registry->getTypeId("TypeRegistryTest::A", "", true);
    STypeId again = registry->getTypeId("TypeRegistryTest::A", "", false);
    EXPECT_TRUE(a.isValid());
    EXPECT_EQ(a, again);
    // Asked twice to show that a lookup with false as last argument does not register the name as
    // a side effect.
    EXPECT_EQ(registry->getTypeId("TypeRegistryTest::Never", "", false), -1);
    EXPECT_EQ(registry->getTypeId("TypeRegistryTest::Never", "", false), -1);
    // Ids count up by one in registration order; the scope is part of the key.
    STypeId b = registry->getTypeId("TypeRegistryTest::B", "", true);
    STypeId scoped = registry->getTypeId("TypeRegistryTest::B", "scope", true);
    EXPECT_EQ(b.value, a.value + 1);
    EXPECT_EQ(scoped.value, b.value + 1);
    EXPECT_EQ(STypeId(), -1);
}

TEST(TypeRegistry, CastsAnswerTheWholeObjectOrNull) {
    CCameraLike camera;
    IDynamicCastable* castable = static_cast<IFakeNode*>(&camera);
    EXPECT_EQ(castable->cast(CCameraLike::id()), &camera);
    EXPECT_EQ(castable->cast(ICameraLike::id()), static_cast<ICameraLike*>(&camera));
    // Through an interface that does not start the object, still the object.
    void* asNode = castable->cast(IFakeNode::id());
    EXPECT_EQ(asNode, static_cast<void*>(static_cast<ICameraLike*>(&camera)));
    EXPECT_NE(asNode, static_cast<void*>(static_cast<IFakeNode*>(&camera)));
    EXPECT_EQ(castable->cast(STypeId()), nullptr);
    EXPECT_EQ(castable->cast(registerTypeName("TypeRegistryTest::Unrelated")), nullptr);

    void* target = &camera;
    ::vertix::detail::setNull(&target);
    EXPECT_EQ(target, nullptr);
}

TEST(TypeRegistryThreads, ConcurrentRegistrationGivesOneIdPerName) {
    constexpr int kThreads = 6;
    constexpr int kNames = 40;
    // Each thread writes only its own row, and the rows are sized before any thread starts, so no
    // lock is needed.
    std::vector<std::vector<int32_t>> seen(kThreads, std::vector<int32_t>(kNames));
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&seen, t] {
            for (int i = 0; i < kNames; ++i) {
                // The shift makes the threads meet the names in different orders: thread 1 starts
                // at name 7 and wraps round to 0 at i = 33.
                int n = (i + t * 7) % kNames;
                std::string name = "Concurrent" + std::to_string(n);
                seen[t][n] = CTypeRegistry::getInstance()->getTypeId(name.c_str(), "", true).value;
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    std::vector<int32_t> ids = seen[0];
    for (int t = 1; t < kThreads; ++t) {
        EXPECT_EQ(seen[t], ids);
    }
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end());
    // Forty distinct ids with a spread of 39 must be consecutive, so no id was used up by a lost
    // race.
    EXPECT_EQ(ids.back() - ids.front(), kNames - 1);
}

}  // namespace
}  // namespace vertix::core
