/*
 * Checks the storage and lookup rules of the script containers: how arrays grow, who owns a
 * buffer, and where the chained hash table puts its entries. Some hash tests compare results with
 * std::unordered_map under a seeded random load, while others read raw slots through entryAt().
 * IdentityHash makes a key its own hash, so a test can choose which keys collide, and
 * expectChainsStartAtHome() then checks the links of the whole table. The string tests cover the
 * cached name hash and two key policies.
 */
#include "ui/script/containers.h"

#include <gtest/gtest.h>

#include <random>
#include <unordered_map>

#include "ui/script/swf_string.h"

namespace swf {
namespace {

// A growth takes the needed count plus half of it, rounded down: 1 gives 1, 2 gives 3, 4 gives 6
// and 7 gives 10. The expected values change only at the pushes that outrun the storage.
TEST(SwfArray, GrowsByHalfAgain) {
    SwfArray<int> a;
    const int expected[] = {1, 3, 3, 6, 6, 6, 10};
    for (int i = 0; i < 7; ++i) {
        a.push_back(i);
        EXPECT_EQ(a.capacity(), expected[i]) << "after " << i + 1;
    }
    // The same rule applies here, 20 + 10 = 30, and the added int elements read as zero.
    a.resize(20);
    EXPECT_EQ(a.capacity(), 30);
    EXPECT_EQ(a[19], 0);
    a.resize(2);
    EXPECT_EQ(a.capacity(), 30) << "shrinking keeps storage";
    a.clear();
    EXPECT_EQ(a.capacity(), 0);
}

TEST(SwfArray, FixedStorageIsNeverReallocated) {
    int storage[2];
    SwfArray<int> a;
    a.setFixedBuffer(storage, 2);
    EXPECT_TRUE(a.push_back(1));
    EXPECT_TRUE(a.push_back(2));
    // A full fixed buffer makes push_back() fail and report it, since the array may not move out
    // of memory that the caller supplied.
    EXPECT_FALSE(a.push_back(3));
    EXPECT_EQ(a.data(), storage);
    a.clear();
    EXPECT_EQ(a.data(), storage);
}

TEST(SwfArray, HoldsStringsThroughGrowthAndCopies) {
    SwfArray<SwfString> a;
    // String i has length i, so a lost or misplaced element shows up as a wrong length.
    for (int i = 0; i < 50; ++i) {
        a.push_back(SwfString(std::string(static_cast<size_t>(i), 'x').c_str()));
    }
    a.push_back(a[10]);  // an element of the array itself, across a growth
    SwfArray<SwfString> b(a);
    for (int i = 0; i < 50; ++i) {
        EXPECT_EQ(b[i].length(), i);
    }
    EXPECT_EQ(b[50].length(), 10);
    b.remove(0);
    b.insert(0, SwfString("first"));
    EXPECT_STREQ(b[0].c_str(), "first");
}

TEST(SwfFixedArray, OwnsOnlyWhatItAllocated) {
    SwfFixedArray<SwfString> owned;
    owned.allocate(3);
    EXPECT_EQ(owned.size(), 3);
    EXPECT_TRUE(owned.ownsStorage());
    owned[2] = "a string long enough for the heap";
    // Declared before the array that borrows it and so destroyed after it. The borrower must leave
    // these strings alone, or they would be destroyed twice.
    SwfString borrowedStorage[2];
    SwfFixedArray<SwfString> borrowed;
    borrowed.borrow(borrowedStorage, 2);
    EXPECT_EQ(borrowed.size(), 2);
    EXPECT_FALSE(borrowed.ownsStorage());
    SwfFixedArray<int> tooMany;
    // 0xFFFFFF is the largest count that fits; this is one more, and the array stays empty.
    tooMany.allocate(0x1000000);
    EXPECT_EQ(tooMany.size(), 0) << "the count has 24 bits";
}

TEST(ByteBuffer, CapacityInStepsOf256) {
    ByteBuffer b;
    b.append(1);
    EXPECT_EQ(b.capacity(), 256);
    for (int i = 1; i < 256; ++i) {
        b.append(static_cast<uint8_t>(i));
    }
    EXPECT_EQ(b.capacity(), 256);
    // The 256 bytes so far fill the first step exactly, so the 257th is the one that adds another.
    b.append(0);
    EXPECT_EQ(b.capacity(), 512);
    EXPECT_EQ(b[255], 255);
}

TEST(SwfHash, IntegerKeysHashBytesLastToFirst) {
    uint32_t h = 5381;
    const uint8_t bytes[4] = {0x04, 0x03, 0x02, 0x01};  // 0x01020304 little-endian
    // The first round takes bytes[3], 0x01: 5381 * 65599 + 1 = 352988220. The next one exceeds 32
    // bits and wraps, which unsigned arithmetic defines.
    for (int i = 3; i >= 0; --i) {
        h = h * 65599u + bytes[i];
    }
    EXPECT_EQ(SwfHashBytes<int32_t>::hash(0x01020304), h);
}

TEST(SwfHash, TableSizesFollowTheLoadRule) {
    SwfHash<int32_t, int32_t> t;
    EXPECT_EQ(t.slots(), 0);
    for (int i = 0; i < 6; ++i) {
        t.insert(i, i);
        EXPECT_EQ(t.slots(), 8) << "insert " << i + 1;
    }
    t.insert(6, 6);
    EXPECT_EQ(t.slots(), 16) << "the seventh insert doubles";
    // An explicit resize may pack tighter than inserts do: the seven entries go back into 8 slots,
    // while the 3 asked for could not hold them.
    t.resize(3);
    EXPECT_EQ(t.slots(), 8) << "never below what the entries need";
    for (int i = 0; i < 7; ++i) {
        EXPECT_NE(t.find(i), nullptr);
    }
    SwfHash<int32_t, int32_t> small;
    small.resize(3);
    EXPECT_EQ(small.slots(), 4);
    small.resize(0);
    EXPECT_EQ(small.slots(), 0);
}

// Keys whose hash is the key itself, to place entries on chosen slots.
struct IdentityHash {
    static uint32_t hash(const uint32_t& k) { return k; }
    static bool equal(const uint32_t& a, const uint32_t& b) { return a == b; }
};

TEST(SwfHash, HomeSlotEvictsAStrangerAndChainsStayValid) {
    SwfHash<uint32_t, int32_t, IdentityHash> t;
    t.insert(1, 10);  // slot 1
    t.insert(9, 90);  // home 1 too: 1 stays at home and heads the chain, 9 moves to slot 2
    // In 8 slots the home is key & 7, so keys 1 and 9 both belong to slot 1.
    const auto* slot1 = t.entryAt(1);
    EXPECT_EQ(slot1->key, 9u) << "the new key heads its chain at home";
    EXPECT_EQ(t.entryAt(2)->key, 1u);
    t.insert(2, 20);  // home 2 is held by key 1 of chain 1: evicted
    EXPECT_EQ(t.entryAt(2)->key, 2u);
    // Moving key 1 out of slot 2 must also repoint the link that led there, or key 1 would be
    // stored but no longer found.
    ASSERT_NE(t.find(1), nullptr);
    ASSERT_NE(t.find(9), nullptr);
    ASSERT_NE(t.find(2), nullptr);
    EXPECT_EQ(*t.find(1), 10);
    EXPECT_EQ(*t.find(9), 90);
    EXPECT_EQ(*t.find(2), 20);
    // 17 & 7 is 1 as well, so the lookup has to follow chain 1 to its end before it reports a
    // miss.
    EXPECT_EQ(t.find(17), nullptr);
}

TEST(SwfHash, AgreesWithUnorderedMapOnOperationTables) {
    std::mt19937 rng(1234);
    for (int round = 0; round < 4; ++round) {
        SwfHash<int32_t, int32_t> ours;
        std::unordered_map<int32_t, int32_t> theirs;
        // Key ranges of 8, 64, 512 and 4096: small ones mostly overwrite existing keys, large ones
        // make the table grow.
        const int range = 8 << (round * 3);
        for (int op = 0; op < 5000; ++op) {
            const int32_t key = static_cast<int32_t>(rng() % static_cast<uint32_t>(range));
            const int32_t value = static_cast<int32_t>(rng());
            if (rng() % 3) {
                ours.set(key, value);
                theirs[key] = value;
            } else {
                const int32_t* found = ours.find(key);
                auto it = theirs.find(key);
                ASSERT_EQ(found != nullptr, it != theirs.end()) << key;
                if (found) {
                    EXPECT_EQ(*found, it->second);
                }
            }
        }
        EXPECT_EQ(ours.count(), static_cast<int32_t>(theirs.size()));
        for (const auto& [k, v] : theirs) {
            ASSERT_NE(ours.find(k), nullptr);
            EXPECT_EQ(*ours.find(k), v);
        }
        ours.shrink();
        for (const auto& [k, v] : theirs) {
            ASSERT_NE(ours.find(k), nullptr);
        }
    }
}

// Every occupied slot must be reachable from the head of its chain, and the
// head must sit in the chain's home slot: lookups start there and nowhere
// else.
template <class Table>
void expectChainsStartAtHome(const Table& t) {
    // The mask relies on sizes being powers of two. With no slots it becomes all ones, but then
    // the loop does not run.
    const uint32_t mask = static_cast<uint32_t>(t.slots() - 1);
    int32_t occupied = 0;
    for (int32_t i = 0; i < t.slots(); ++i) {
        const auto* e = t.entryAt(i);
        // A next of -2 marks an empty slot and -1 the end of a chain; other values are slot
        // indexes.
        if (e->next == -2) {
            continue;
        }
        ++occupied;
        const int32_t home = static_cast<int32_t>(static_cast<uint32_t>(e->hash) & mask);
        const auto* head = t.entryAt(home);
        ASSERT_NE(head->next, -2) << "slot " << i << ": home " << home << " is empty";
        ASSERT_EQ(static_cast<int32_t>(static_cast<uint32_t>(head->hash) & mask), home)
            << "slot " << i << ": a stranger holds home " << home;
        int32_t walk = home;
        int32_t steps = 0;
        // The step limit ends the walk if broken links form a cycle. A chain that ends too early
        // leaves walk at -1, which the assertion below reports.
        while (walk != i && walk >= 0 && steps <= t.slots()) {
            walk = t.entryAt(walk)->next;
            ++steps;
        }
        ASSERT_EQ(walk, i) << "slot " << i << " is not on the chain of home " << home;
    }
    EXPECT_EQ(occupied, t.count());
}

TEST(SwfHash, RandomInsertsAndRemovalsKeepChainsAtHome) {
    std::mt19937 rng(77);
    for (int round = 0; round < 6; ++round) {
        // Narrow key ranges crowd few chains; wide ones mix strangers in.
        const uint32_t range = 16u << (round * 2);
        SwfHash<uint32_t, int32_t, IdentityHash> ours;
        std::unordered_map<uint32_t, int32_t> theirs;
        for (int op = 0; op < 4000; ++op) {
            const uint32_t key = rng() % range;
            const uint32_t what = rng() % 5;
            if (what < 2) {
                const int32_t value = static_cast<int32_t>(rng());
                ours.set(key, value);
                theirs[key] = value;
            } else if (what < 4) {
                // Removals are as frequent as writes, two operations in five each, and the result
                // must tell whether the key was present.
                ASSERT_EQ(ours.remove(key), theirs.erase(key) == 1) << key;
            } else {
                const int32_t* found = ours.find(key);
                auto it = theirs.find(key);
                ASSERT_EQ(found != nullptr, it != theirs.end()) << key;
                if (found) {
                    ASSERT_EQ(*found, it->second);
                }
            }
            // The check visits the whole table, so it runs at operations 0, 97, 194 and so on, and
            // once more after the loop.
            if (op % 97 == 0) {
                expectChainsStartAtHome(ours);
            }
        }
        expectChainsStartAtHome(ours);
        ASSERT_EQ(ours.count(), static_cast<int32_t>(theirs.size()));
        for (const auto& [k, v] : theirs) {
            ASSERT_NE(ours.find(k), nullptr) << k;
            EXPECT_EQ(*ours.find(k), v);
        }
    }
}

// An occupant evicted from its home goes to the first free entry after it,
// across the 64-entry steps of the free-entry search and round the end of the
// table, and onto entries freed by removals.
TEST(SwfHash, AnEvictedOccupantTakesTheFirstFreeEntryAfterItsHome) {
    SwfHash<uint32_t, int32_t, IdentityHash> t;
    // With 256 slots the home is key & 255, and there is room for all the inserts below without a
    // growth that would move entries.
    t.resize(256);
    for (uint32_t k = 60; k <= 70; ++k) {
        t.insert(k, static_cast<int32_t>(k));
    }
    // 316 & 255 is 60. Slots 61 to 70 are held by their own keys, so key 60 lands in 71.
    t.insert(60 + 256, 0);
    EXPECT_EQ(t.entryAt(60)->key, 60u + 256) << "the new key heads chain 60";
    EXPECT_EQ(t.entryAt(71)->key, 60u) << "past the held run 61..70, over slot 63's step";
    for (uint32_t k = 248; k <= 255; ++k) {
        t.insert(k, static_cast<int32_t>(k));
    }
    t.insert(250 + 256, 0);
    EXPECT_EQ(t.entryAt(0)->key, 250u) << "round the table's end to slot 0";
    EXPECT_TRUE(t.remove(65));
    t.insert(61 + 256, 0);
    EXPECT_EQ(t.entryAt(65)->key, 61u) << "onto the entry the removal freed";
    t.insert(1, 1);
    EXPECT_EQ(t.entryAt(1)->key, 1u);
    t.insert(257, 0);
    EXPECT_EQ(t.entryAt(2)->key, 1u) << "key 1 leaves its home for the next free entry";
    expectChainsStartAtHome(t);
    // With 512 slots, keys such as 60 and 316 no longer share a home, so the rebuild has to split
    // their chains.
    t.resize(512);
    expectChainsStartAtHome(t);
    EXPECT_EQ(t.count(), 23);
}

TEST(SwfHash, RemovingAHeadMovesItsSecondHome) {
    SwfHash<uint32_t, int32_t, IdentityHash> t;
    t.insert(1, 10);
    t.insert(9, 90);    // heads chain 1, key 1 moves to slot 2
    t.insert(17, 170);  // heads chain 1 again: 17 at 1 -> 9 -> 1
    ASSERT_EQ(t.entryAt(1)->key, 17u);
    // Key 17 had pushed key 9 to slot 3. Removing the head brings 9 back to slot 1, because
    // lookups start at the home slot, and frees slot 3.
    EXPECT_TRUE(t.remove(17));
    EXPECT_EQ(t.entryAt(1)->key, 9u) << "the second entry moves into the home slot";
    EXPECT_EQ(t.entryAt(1)->next, 2);
    EXPECT_EQ(t.entryAt(3)->next, -2) << "its old slot is marked empty";
    EXPECT_TRUE(t.remove(1));  // the chain's tail: its predecessor ends the chain
    EXPECT_EQ(t.entryAt(1)->next, -1);
    EXPECT_EQ(t.entryAt(2)->next, -2);
    // Two kinds of miss: key 1 still has a live chain at its home, while 42 & 7 is 2, a slot that
    // is now empty.
    EXPECT_FALSE(t.remove(1));
    EXPECT_FALSE(t.remove(42));
    EXPECT_EQ(t.count(), 1);
    EXPECT_EQ(*t.find(9), 90);
    SwfHash<uint32_t, int32_t, IdentityHash> empty;
    EXPECT_FALSE(empty.remove(3)) << "no table yet";
}

TEST(SwfString, NameHashVectors) {
    // Worked by hand: djb2 from the last character to the first, ASCII
    // letters lowered, kept to 23 bits.
    // "ab": 5381*33 ^ 'b' = 177607; 177607*33 ^ 'a' = 5861062.
    struct Case {
        const char* text;
        uint32_t hash;
    };
    const Case cases[] = {
        {"ab", 5861062u},
        {"AB", 5861062u},
        {"_x", 5861666u},
        {"onEnterFrame", 910065u},
        {"ONENTERFRAME", 910065u},
        {"gotoAndPlay", 1151225u},
        {"", 5381u},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SwfString(c.text).hash(), c.hash) << c.text;
        EXPECT_LE(SwfString(c.text).hash(), SwfString::kHashMask) << c.text;
    }
    SwfString fresh("onEnterFrame");
    EXPECT_EQ(fresh.flags() & SwfString::kHashMask, SwfString::kHashMask)
        << "0x7FFFFF marks a hash not yet computed";
    // Calling hash() stores the result in the low 23 bits of flags, replacing the marker.
    fresh.hash();
    EXPECT_EQ(fresh.flags() & SwfString::kHashMask, 910065u);
}

TEST(SwfHash, StringKeysFoldCaseOnlyWhereAsked) {
    SwfHash<SwfString, int32_t, SwfStringKeyCaseless> members;
    members.set("Width", 1);
    members.set("WIDTH", 2);
    EXPECT_EQ(members.count(), 1);
    EXPECT_EQ(*members.find("width"), 2);
    SwfHash<SwfString, int32_t, SwfStringKeyExact> pool;
    pool.set("Width", 1);
    pool.set("WIDTH", 2);
    EXPECT_EQ(pool.count(), 2);
    EXPECT_EQ(pool.find("width"), nullptr);
    for (int i = 0; i < 500; ++i) {
        pool.set(std::to_string(i).c_str(), i);
    }
    EXPECT_EQ(*pool.find("321"), 321);
}

}  // namespace
}  // namespace swf
