/*
 * Checks a versioned trie against plain maps: each insert or remove yields a root for a new
 * version, and the older root stays readable for as long as a reference to it is held. The tests
 * hold one counted reference per root variable, swap versions through the fixture's publish helper
 * and read whole versions back by iteration. Most end by releasing their roots and expecting no
 * live blocks in the pool, so a leaked node fails the test.
 */
#include "streaming/versioned_trie.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>

#include "streaming/block_pool.h"

namespace {

// Makes a distinct pointer out of a number; the tests only compare it or turn it back, never
// dereference it.
void* V(uintptr_t v) {
    return reinterpret_cast<void*>(v);
}

std::map<uint32_t, uintptr_t> Contents(const TrieNode* root) {
    std::map<uint32_t, uintptr_t> out;
    VersionedTrie::Iterator it(root);
    uint32_t key = 0;
    void* value = nullptr;
    uint32_t previous = 0;
    // Key 0 is valid and equals the initial `previous`, so the first key has to skip the order
    // check.
    bool first = true;
    while (it.Next(key, value)) {
        EXPECT_TRUE(first || key > previous) << "keys out of order";
        first = false;
        previous = key;
        out[key] = reinterpret_cast<uintptr_t>(value);
    }
    return out;
}

class VersionedTrieTest : public ::testing::Test {
protected:
    // Declared before the trie, which takes its address, and so destroyed after it.
    CBlockPool pool{sizeof(TrieNode), CBlockPool::SOptions{32, 0, false, true}};
    VersionedTrie trie{&pool};

    // Publishes `next` in place of `root`, as the batch maps do.
    void Publish(TrieNode*& root, TrieNode* next) {
        // The new root is referenced before the old one is released because both can be the same
        // node, as when an absent key is removed.
        VersionedTrie::AddRef(next);
        trie.Release(root);
        root = next;
    }
};

TEST_F(VersionedTrieTest, MatchesAMapThroughRandomInsertsAndRemoves) {
    TrieNode* root = trie.NewEmpty();
    VersionedTrie::AddRef(root);
    std::map<uint32_t, uintptr_t> model;
    // The fixed seed repeats the same sequence on each run.
    std::mt19937 random(7);
    for (int step = 0; step < 3000; ++step) {
        // Keys from a small and a wide range, so that prefixes collide and
        // critical bits span the whole word.
        const uint32_t key = step % 2 ? random() % 64 : random();
        if (random() % 3 == 0) {
            Publish(root, trie.Remove(root, key));
            model.erase(key);
        } else {
            // Values start at 1, so a stored value is never mistaken for the null of a missing
            // key.
            Publish(root, trie.Insert(root, key, V(step + 1)));
            model[key] = step + 1;
        }
    }
    EXPECT_EQ(Contents(root), model);
    for (const auto& [key, value] : model) {
        EXPECT_EQ(VersionedTrie::Lookup(root, key), V(value));
    }
    EXPECT_EQ(VersionedTrie::Lookup(root, 0xFFFFFFFFu), model.count(0xFFFFFFFFu) ? V(1) : nullptr);
    trie.Release(root);
    EXPECT_EQ(pool.GetLiveCount(), 0);
}

TEST_F(VersionedTrieTest, OlderVersionsKeepTheirContents) {
    TrieNode* v1 = trie.NewEmpty();
    VersionedTrie::AddRef(v1);
    for (uint32_t k : {5u, 9u, 1000u, 0x80000000u}) {
        Publish(v1, trie.Insert(v1, k, V(k)));
    }
    const auto before = Contents(v1);

    TrieNode* v2 = v1;
    // Both variables now name one root, so each needs its own reference; publishing through `v2`
    // then gives up only that one.
    VersionedTrie::AddRef(v2);
    void* old = nullptr;
    Publish(v2, trie.Insert(v2, 9, V(99), &old));
    EXPECT_EQ(old, V(9));
    Publish(v2, trie.Remove(v2, 1000));
    Publish(v2, trie.Insert(v2, 7, V(7)));

    EXPECT_EQ(Contents(v1), before);
    EXPECT_EQ(VersionedTrie::Lookup(v1, 9), V(9));
    EXPECT_EQ(VersionedTrie::Lookup(v2, 9), V(99));
    EXPECT_EQ(Contents(v2),
              (std::map<uint32_t, uintptr_t>{{5, 5}, {7, 7}, {9, 99}, {0x80000000u, 0x80000000u}}));
    // Dropping the older version first shows that whatever `v2` still reaches outlives it.
    trie.Release(v1);
    EXPECT_EQ(Contents(v2).size(), 4u);
    trie.Release(v2);
    EXPECT_EQ(pool.GetLiveCount(), 0);
}

TEST_F(VersionedTrieTest, RemovingAbsentOrOnlyKeys) {
    TrieNode* root = trie.NewEmpty();
    VersionedTrie::AddRef(root);
    Publish(root, trie.Insert(root, 42, V(1)));
    // An absent key gives the same version back.
    EXPECT_EQ(trie.Remove(root, 41), root);
    EXPECT_EQ(Contents(root).size(), 1u);
    TrieNode* empty = trie.Remove(root, 42);
    EXPECT_TRUE(empty->IsEmpty());
    Publish(root, empty);
    EXPECT_TRUE(Contents(root).empty());
    // An empty node left inside a path takes the next insert.
    Publish(root, trie.Insert(root, 8, V(8)));
    Publish(root, trie.Insert(root, 12, V(12)));
    Publish(root, trie.Remove(root, 8));
    Publish(root, trie.Insert(root, 8, V(80)));
    EXPECT_EQ(Contents(root), (std::map<uint32_t, uintptr_t>{{8, 80}, {12, 12}}));
    trie.Release(root);
    EXPECT_EQ(pool.GetLiveCount(), 0);
}

TEST_F(VersionedTrieTest, NodesCarryKindAndCountInOneWord) {
    TrieNode* root = trie.NewEmpty();
    VersionedTrie::AddRef(root);
    Publish(root, trie.Insert(root, 1, V(1)));
    Publish(root, trie.Insert(root, 3, V(3)));
    ASSERT_TRUE(root->IsInner());
    // Keys 1 (binary 01) and 3 (binary 11) first differ in the bit of value 2, which is stored as
    // a mask, not as a position.
    EXPECT_EQ(root->bit, 2u);
    EXPECT_EQ(root->key, 0u);
    // The high bits give the kind and the low bits the count: here one reference, held by `root`.
    EXPECT_EQ(uint32_t(root->state.load()), 0x80000001u);
    EXPECT_EQ(uint32_t(root->Left()->state.load()), 0x40000001u);
    trie.Release(root);
}

}  // namespace
