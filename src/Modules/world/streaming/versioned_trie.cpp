/*
 * Builds a new version of the map by recursing down to the key and making new nodes on the way
 * back up, while untouched subtrees are shared by taking a reference on them. Nodes start at count
 * 0 and gain a reference when a parent made by NewNode adopts them, so a newly built root has none
 * until the caller takes one with AddRef. Release undoes this from the root down and gives dead
 * nodes back to the pool. Lookups and iteration take no references, so the caller must hold the
 * version meanwhile.
 */
#include "versioned_trie.h"

#include "block_pool.h"

namespace {

// The highest set bit of a non-zero word, as a one-bit mask.
uint32_t HighestBit(uint32_t v) {
    // The word must not be zero, as __builtin_clz(0) is undefined. 0x14 has 27 leading zeros, and
    // 0x80000000 >> 27 gives 0x10.
    return 0x80000000u >> __builtin_clz(v);
}

// The key with `bit` and every lower bit cleared.
uint32_t PrefixAbove(uint32_t key, uint32_t bit) {
    // bit - 1 sets all lower bits: for bit 4 the cleared mask is 7, so key 13 gives 8.
    return key & ~(bit | (bit - 1));
}

void Grab(TrieNode* node) {
    if (node != nullptr) {
        node->state.fetch_add(1, std::memory_order_relaxed);
    }
}

}  // namespace

VersionedTrie::VersionedTrie(CBlockPool* nodePool) : pool_(nodePool) {}

TrieNode* VersionedTrie::NewNode(int32_t kind, uint32_t key, uint32_t bit, void* left,
                                 TrieNode* right) {
    TrieNode* node = pool_->New<TrieNode>();
    node->key = key;
    node->bit = bit;
    node->left = left;
    node->right = right;
    // Only an inner node's left is a TrieNode. A leaf's left is the caller's value, on which no
    // reference is taken.
    if (kind == TrieNode::kInner) {
        Grab(static_cast<TrieNode*>(left));
        Grab(right);
    }
    // Published with count 0 of its own; the release store pairs with the
    // readers' acquire of the kind.
    node->state.store(kind, std::memory_order_release);
    return node;
}

TrieNode* VersionedTrie::NewEmpty() {
    return NewNode(0, 0, 0, nullptr, nullptr);
}

void* VersionedTrie::Lookup(const TrieNode* node, uint32_t key) {
    // The walk tests critical bits and skips the prefixes, so it can end at a leaf for another
    // key; the comparison after it decides. With keys 1 and 5 under bit 4, looking up 9 lands on
    // leaf 1 and gives null.
    while (node != nullptr && node->IsInner()) {
        node = (key & node->bit) == 0 ? node->Left() : node->right;
    }
    if (node != nullptr && node->IsLeaf() && node->key == key) {
        return node->Value();
    }
    return nullptr;
}

// Tells a key stored with a null value from an absent key; Lookup returns null for both.
bool VersionedTrie::Contains(const TrieNode* node, uint32_t key) {
    while (node != nullptr && node->IsInner()) {
        node = (key & node->bit) == 0 ? node->Left() : node->right;
    }
    return node != nullptr && node->IsLeaf() && node->key == key;
}

TrieNode* VersionedTrie::Insert(TrieNode* root, uint32_t key, void* value, void** oldValue) {
    if (oldValue != nullptr) {
        *oldValue = nullptr;
    }
    return InsertAt(root, key, value, oldValue);
}

TrieNode* VersionedTrie::InsertAt(TrieNode* node, uint32_t key, void* value, void** oldValue) {
    if (node == nullptr || node->IsEmpty()) {
        return NewNode(TrieNode::kLeaf, key, 0, value, nullptr);
    }
    // The prefix must match before descending, or the key would land in a subtree whose higher
    // bits differ from its own.
    if (node->IsInner() && PrefixAbove(key, node->bit) == node->key) {
        if ((key & node->bit) == 0) {
            TrieNode* left = InsertAt(node->Left(), key, value, oldValue);
            return NewNode(TrieNode::kInner, node->key, node->bit, left, node->right);
        }
        TrieNode* right = InsertAt(node->right, key, value, oldValue);
        return NewNode(TrieNode::kInner, node->key, node->bit, node->left, right);
    }
    if (node->IsLeaf() && node->key == key) {
        if (oldValue != nullptr) {
            *oldValue = node->Value();
        }
        return NewNode(TrieNode::kLeaf, key, 0, value, nullptr);
    }
    // Another leaf, or an inner node whose prefix differs: a new inner node
    // at the highest bit in which the two differ.
    const uint32_t d = HighestBit(key ^ node->key);
    // The keys can't be equal here, so d is non-zero, and against an inner node it lies above that
    // node's bit, which keeps critical bits decreasing downwards. Inserting 5 beside leaf 1 gives
    // 5 ^ 1 = 4, so d is 4, the prefix is 0 and the new leaf goes right.
    TrieNode* leaf = NewNode(TrieNode::kLeaf, key, 0, value, nullptr);
    TrieNode* inner = (key & d) != 0
                          ? NewNode(TrieNode::kInner, PrefixAbove(key, d), d, node, leaf)
                          : NewNode(TrieNode::kInner, PrefixAbove(key, d), d, leaf, node);
    return inner;
}

TrieNode* VersionedTrie::Remove(TrieNode* root, uint32_t key, void** removedValue) {
    if (removedValue != nullptr) {
        *removedValue = nullptr;
    }
    bool found = false;
    TrieNode* result = RemoveAt(root, key, removedValue, found);
    // An absent key builds no nodes, so a result equal to `root` tells the caller that nothing
    // changed.
    return found ? result : root;
}

TrieNode* VersionedTrie::RemoveAt(TrieNode* node, uint32_t key, void** removedValue, bool& found) {
    if (node == nullptr) {
        return nullptr;
    }
    if (node->IsLeaf()) {
        if (node->key != key) {
            return node;
        }
        found = true;
        if (removedValue != nullptr) {
            *removedValue = node->Value();
        }
        return NewEmpty();
    }
    if (!node->IsInner() || PrefixAbove(key, node->bit) != node->key) {
        return node;
    }
    const bool right = (key & node->bit) != 0;
    TrieNode* child = RemoveAt(right ? node->right : node->Left(), key, removedValue, found);
    if (!found) {
        return node;
    }
    return right ? NewNode(TrieNode::kInner, node->key, node->bit, node->left, child)
                 : NewNode(TrieNode::kInner, node->key, node->bit, child, node->right);
}

void VersionedTrie::AddRef(TrieNode* node) {
    Grab(node);
}

void VersionedTrie::Release(TrieNode* node) {
    if (node == nullptr) {
        return;
    }
    const int32_t before = node->state.fetch_sub(1, std::memory_order_acq_rel);
    // The mask drops the kind bits. A previous count of 1 means this call dropped the last
    // reference, and just one thread can see that value.
    if ((before & TrieNode::kCountMask) == 1) {
        ReleaseUnreferenced(node);
    }
}

void VersionedTrie::ReleaseUnreferenced(TrieNode* node) {
    // Iterative along one side so that a long chain of dead nodes does not
    // deepen the stack beyond the trie's 32 levels.
    while (node != nullptr) {
        TrieNode* next = nullptr;
        if (node->IsInner()) {
            TrieNode* left = node->Left();
            TrieNode* right = node->right;
            // The left child may recurse through Release, while the right one is decremented by
            // hand so that the loop can go on with it. Both pointers are read before the node is
            // deleted.
            Release(left);
            if (right != nullptr) {
                const int32_t before = right->state.fetch_sub(1, std::memory_order_acq_rel);
                if ((before & TrieNode::kCountMask) == 1) {
                    next = right;
                }
            }
        }
        // Only the node record is freed; a leaf's value stays the caller's to manage.
        pool_->Delete(node);
        node = next;
    }
}

VersionedTrie::Iterator::Iterator(const TrieNode* root) {
    if (root != nullptr) {
        stack_[depth_++] = root;
    }
}

bool VersionedTrie::Iterator::Next(uint32_t& key, void*& value) {
    while (depth_ > 0) {
        const TrieNode* node = stack_[--depth_];
        while (node != nullptr && node->IsInner()) {
            // The bit-set side waits on the stack while the walk follows the bit-clear side, which
            // yields keys in ascending unsigned order.
            if (node->right != nullptr && depth_ < 34) {
                stack_[depth_++] = node->right;
            }
            node = node->Left();
        }
        if (node != nullptr && node->IsLeaf()) {
            key = node->key;
            value = node->Value();
            return true;
        }
    }
    return false;
}
