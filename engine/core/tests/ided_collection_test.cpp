// The name- and id-keyed collection: id reuse and shrinking, the growing hash
// index, duplicate names, the reference rule of removal, and lookups that run
// while other threads insert and remove.
#include "vertix/core/ided_collection.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include <boost/intrusive_ptr.hpp>

namespace vertix::core::detail {
namespace {

struct SCounted {
    std::atomic<int32_t> count{0};
    int32_t getReferenceCount() const { return count.load(); }
};
void intrusive_ptr_add_ref(SCounted* value) {
    value->count.fetch_add(1);
}
void intrusive_ptr_release(SCounted* value) {
    if (value->count.fetch_sub(1) == 1) {
        delete value;
    }
}
using CountedPtr = boost::intrusive_ptr<SCounted>;

struct SCountedProperties {
    struct SEntry {
        std::string note;
    };
    struct SCollection {};
};

using TCollection = SIDedCollection<CountedPtr, unsigned short, false, SCountedProperties,
                                    sidedcollection::SValueTraits, 1>;

TEST(IDedCollection, IdsAreReusedSmallestFirstAndTheTableShrinks) {
    TCollection c;
    CountedPtr value(new SCounted);
    EXPECT_EQ(c.insert("a", value, false), 0);
    EXPECT_EQ(c.insert("b", value, false), 1);
    EXPECT_EQ(c.insert("c", value, false), 2);
    EXPECT_EQ(value->getReferenceCount(), 4);
    ASSERT_TRUE(c.remove(1, true));
    EXPECT_EQ(c.get(1), nullptr);
    EXPECT_EQ(c.getId("b"), TCollection::kInvalidId);
    EXPECT_EQ(c.insert("d", value, false), 1);
    EXPECT_EQ(c.getId("d"), 1);
    ASSERT_TRUE(c.remove(2, true));
    EXPECT_EQ(c.getIdTableSize(), 2u);
    EXPECT_FALSE(c.remove(2, true));
    EXPECT_FALSE(c.remove(TCollection::kInvalidId, true));
    // The next id after the shrink is the first free one again.
    EXPECT_EQ(c.insert("e", value, false), 2);
    EXPECT_EQ(c.getEntryCount(), 3u);
}

TEST(IDedCollection, TheIndexGrowsAndEveryNameStaysReachable) {
    TCollection c;
    CountedPtr value(new SCounted);
    EXPECT_EQ(c.getId("never"), TCollection::kInvalidId);
    EXPECT_EQ(c.getBucketCount(), 32u);
    std::vector<std::string> names;
    for (int i = 0; i < 33; ++i) {
        names.push_back("texture-" + std::to_string(i));
    }
    for (const std::string& name : names) {
        c.insert(name.c_str(), value, false);
    }
    EXPECT_EQ(c.getBucketCount(), 64u);
    for (size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(c.getId(names[i].c_str()), i) << names[i];
        EXPECT_STREQ(c.getName(static_cast<unsigned short>(i)), names[i].c_str());
    }
    // Removal after growth unlinks from the new chains.
    ASSERT_TRUE(c.remove(5, true));
    EXPECT_EQ(c.getId(names[5].c_str()), TCollection::kInvalidId);
    EXPECT_EQ(c.getId(names[6].c_str()), 6);
}

TEST(IDedCollection, ASecondEntryUnderANameIsReachableOnlyById) {
    TCollection c;
    CountedPtr first(new SCounted), second(new SCounted);
    const unsigned short a = c.insert("same", first, false);
    const unsigned short b = c.insert("same", second, false);
    EXPECT_NE(a, b);
    EXPECT_EQ(c.getId("same"), a);
    EXPECT_EQ(c.get(b), second);
    EXPECT_EQ(c.getLinkedCount(), 1u);
    // With the first gone, the name is free; the second stays unlinked.
    ASSERT_TRUE(c.remove(a, true));
    EXPECT_EQ(c.getId("same"), TCollection::kInvalidId);
    EXPECT_EQ(c.get(b), second);
}

TEST(IDedCollection, RemovalNeedsTheCollectionsReferencesToBeTheOnlyOnes) {
    TCollection c;
    CountedPtr held(new SCounted);
    const unsigned short id = c.insert("held", held, false);
    EXPECT_FALSE(c.remove(id, false));
    EXPECT_EQ(c.get(id), held);
    EXPECT_TRUE(c.remove(id, true));
    EXPECT_EQ(held->getReferenceCount(), 1);

    // An owned name goes with its entry; removeAll counts what went.
    CountedPtr kept(new SCounted);
    c.insert("kept", kept, false);
    char* owned = new char[6]{'o', 'w', 'n', 'e', 'd', 0};
    c.insert(owned, CountedPtr(new SCounted), true);
    EXPECT_EQ(c.removeAll(false), 1);
    EXPECT_EQ(c.getId("kept"), 0);
    EXPECT_EQ(c.removeAll(true), 1);
    EXPECT_EQ(c.getEntryCount(), 0u);
}

TEST(IDedCollection, NameHashMixesSignedBytes) {
    EXPECT_EQ(sidedcollection::hashName(""), 0u);
    EXPECT_EQ(sidedcollection::hashName("a"), 0x9E3779B9u + 97u);
    // A byte above 127 counts as negative: 0x9E3779B9 - 1.
    EXPECT_EQ(sidedcollection::hashName("\xFF"), 0x9E3779B8u);
}

TEST(IDedCollection, ReplacingKeepsTheIdAndHandsBackTheOldValue) {
    TCollection c;
    CountedPtr a(new SCounted), b(new SCounted);
    c.insert("zero", a, false);
    const unsigned short id = c.insert("one", a, false);
    ASSERT_TRUE(c.remove(0, true));
    CountedPtr old;
    ASSERT_TRUE(c.replace(id, "two", b, false, old));
    EXPECT_EQ(old, a);
    EXPECT_EQ(c.getId("two"), id);
    EXPECT_EQ(c.getId("one"), TCollection::kInvalidId);
    // A name another entry is linked under is refused.
    c.insert("three", a, false);
    EXPECT_FALSE(c.replace(id, "three", a, false, old));
    EXPECT_EQ(c.get(id), b);
}

// Values whose count test can run code: the removal's count test is where
// another thread could take a reference that the removal then ignores.
std::function<void()> gCountHook;
bool gHookArmed = false;
struct SHookedTraits {
    template <typename T>
    static int32_t getReferenceCount(const T& value) {
        const int32_t count = value ? value->getReferenceCount() : 0;
        if (gHookArmed) {
            gHookArmed = false;
            gCountHook();
        }
        return count;
    }
    template <typename T>
    static T invalidValue() {
        return T();
    }
};

TEST(IDedCollection, ALookupCannotTakeAValueThatIsBeingRemoved) {
    SIDedCollection<CountedPtr, unsigned short, false, SCountedProperties, SHookedTraits, 1> c;
    const unsigned short id = c.insert("v", CountedPtr(new SCounted), false);
    std::future<CountedPtr> lookup;
    gCountHook = [&] {
        // While remove tests the count, another thread looks the id up. It
        // must wait for the removal and then find nothing.
        lookup = std::async(std::launch::async, [&] { return c.get(id); });
        lookup.wait_for(std::chrono::milliseconds(100));
    };
    gHookArmed = true;
    const bool removed = c.remove(id, false);
    gHookArmed = false;
    const CountedPtr seen = lookup.get();
    ASSERT_TRUE(removed);
    EXPECT_EQ(seen, nullptr) << "a reference was handed out by an entry that was removed";
}

TEST(IDedCollection, LookupsRunWhileOtherThreadsInsertAndRemove) {
    TCollection c;
    constexpr int kNames = 3000;
    std::vector<std::string> names;
    for (int i = 0; i < kNames; ++i) {
        names.push_back("name/" + std::to_string(i * 7919));
    }
    CountedPtr value(new SCounted);
    std::atomic<int> inserted{0};
    std::atomic<bool> done{false};
    std::atomic<int> misses{0};
    std::thread writer([&] {
        for (int i = 0; i < kNames; ++i) {
            c.insert(names[i].c_str(), value, false);
            inserted.store(i + 1, std::memory_order_release);
        }
        done = true;
    });
    // A scratch entry inserted and removed over and over moves the hint and
    // shrinks and grows the id table under the readers.
    std::thread churn([&] {
        while (!done) {
            const unsigned short id = c.insert("scratch", value, false);
            c.remove(id, true);
        }
    });
    std::vector<std::thread> readers;
    for (int r = 0; r < 2; ++r) {
        readers.emplace_back([&, r] {
            while (!done) {
                const int known = inserted.load(std::memory_order_acquire);
                if (known == 0) {
                    continue;
                }
                const int i = (known * 31 + r) % known;
                const unsigned short id = c.getId(names[i].c_str());
                if (id == TCollection::kInvalidId || c.get(id) != value) {
                    misses.fetch_add(1);
                }
            }
        });
    }
    writer.join();
    churn.join();
    for (std::thread& reader : readers) {
        reader.join();
    }
    EXPECT_EQ(misses.load(), 0);
    EXPECT_EQ(c.getLinkedCount(), uint32_t(kNames));
    for (int i = 0; i < kNames; i += 97) {
        EXPECT_NE(c.getId(names[i].c_str()), TCollection::kInvalidId);
    }
}

}  // namespace
}  // namespace vertix::core::detail
