// Copy-on-write bitwise trie keyed by 32-bit numbers: the batch maps and the
// per-batch object sets of the streamed city. The streaming worker builds a
// new version of a map while the main thread keeps drawing from an older
// one without taking a lock: a published node never changes; an update
// copies the path from the root to the changed leaf and shares every other
// subtree by reference. A version is a root node with a reference held on
// it. Node reference counts are atomic; nodes come from a locked block pool,
// because the main thread releases old versions while the worker builds.
#pragma once

#include <atomic>
#include <cstdint>

class CBlockPool;

struct TrieNode {
    static constexpr int32_t kKindMask = int32_t(0xC0000000u);
    static constexpr int32_t kInner = int32_t(0x80000000u);
    static constexpr int32_t kLeaf = 0x40000000;
    static constexpr int32_t kCountMask = 0x3FFFFFFF;

    // Leaf: the key. Inner node: the common prefix (the bits above `bit`).
    uint32_t key = 0;
    // Inner node: the critical bit (one set bit).
    uint32_t bit = 0;
    // Inner node: subtrees for the bit clear and set. Leaf: left holds the value.
    void* left = nullptr;
    TrieNode* right = nullptr;
    // Bits 31-30 the kind (10 inner, 01 leaf, 00 empty), bits 0-29 the count.
    std::atomic<int32_t> state{0};

    int32_t Kind() const { return state.load(std::memory_order_acquire) & kKindMask; }
    bool IsLeaf() const { return Kind() == kLeaf; }
    bool IsInner() const { return Kind() == kInner; }
    bool IsEmpty() const { return Kind() == 0; }
    int32_t RefCount() const { return state.load(std::memory_order_acquire) & kCountMask; }
    TrieNode* Left() const { return static_cast<TrieNode*>(left); }
    void* Value() const { return left; }
};

class VersionedTrie {
public:
    // `nodePool` holds TrieNode records and must be a locked pool when
    // versions are released on another thread than the one that builds.
    explicit VersionedTrie(CBlockPool* nodePool);

    // A new empty root (count 0).
    TrieNode* NewEmpty();
    // The value stored under the key, or null.
    static void* Lookup(const TrieNode* root, uint32_t key);
    static bool Contains(const TrieNode* root, uint32_t key);
    // A new root holding key -> value. When the key was present its old
    // value is stored in `*oldValue` (when given) and the old leaf stays
    // valid for the readers of older versions.
    TrieNode* Insert(TrieNode* root, uint32_t key, void* value, void** oldValue = nullptr);
    // A new root without the key (its leaf becomes an empty node; inner
    // nodes are not collapsed). An absent key gives back `root` itself.
    TrieNode* Remove(TrieNode* root, uint32_t key, void** removedValue = nullptr);

    // Takes one reference on a root the caller publishes or keeps.
    static void AddRef(TrieNode* node);
    // Drops one reference; at 0 the node's children lose one each and the
    // node goes back to the pool. Null is ignored.
    void Release(TrieNode* node);
    // Frees a root that was built but never referenced (count 0).
    void ReleaseUnreferenced(TrieNode* node);

    // The leaves in key order, skipping empty nodes. Holds no reference:
    // the caller keeps the root alive while it iterates.
    class Iterator {
    public:
        explicit Iterator(const TrieNode* root);
        // The next leaf; false at the end.
        bool Next(uint32_t& key, void*& value);

    private:
        // Inner nodes have strictly decreasing critical bits below the root,
        // so at most 32 right subtrees wait at once.
        const TrieNode* stack_[34];
        int32_t depth_ = 0;
    };

private:
    TrieNode* NewNode(int32_t kind, uint32_t key, uint32_t bit, void* left, TrieNode* right);
    TrieNode* InsertAt(TrieNode* node, uint32_t key, void* value, void** oldValue);
    TrieNode* RemoveAt(TrieNode* node, uint32_t key, void** removedValue, bool& found);

    CBlockPool* pool_;
};
