#include "ui/player/player.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "ui/display/display_list.h"
#include "ui/script/memory.h"
#include "ui/script_objects/as_object.h"
#include "ui/script_objects/as_value.h"
#include "ui/script_objects/player_context.h"

namespace swf {

namespace {

// Reads one name of a path: up to the next '/' or '.', where ".." belongs to
// the name rather than separating two.
const char* pathName(const char* p, const char** end) {
    const char* start = p;
    while (*p != '\0' && *p != '/') {
        if (*p == '.') {
            if (p[1] != '.') {
                break;
            }
            p += 2;
            continue;
        }
        ++p;
    }
    *end = p;
    return start;
}

// Whether a clip's member read of `name` is proven to be answered by its
// children and then the clip methods alone: the name is no standard member,
// and registry 0, the own members and the prototype chain do not hold it.
bool childrenAnswerMember(ASObject* at, const SwfString& name) {
    return at->is(2) && standardMemberId(name) == -1 && !at->baseMemberStepsMayAnswer(name);
}

// Member lookup along a path from a display object: every name must give an
// object; the result counts only when it is a display object. `byChildren`
// tells whether every step was proven to be answered by children and the
// clip methods alone (childrenAnswerMember).
Character* followMembers(Character* from, const char* path, bool* byChildren) {
    *byChildren = true;
    if (from == nullptr) {
        return nullptr;
    }
    RefPtr<ASObject> at(from);
    const char* p = path;
    if (*p == '/') {
        Character* top = from;
        while (Character* parent = top->parent()) {
            top = parent;
        }
        at = top;
        ++p;
    }
    while (*p != '\0') {
        const char* end = nullptr;
        const char* name = pathName(p, &end);
        if (end > name) {
            const SwfString segment(name, static_cast<int32_t>(end - name));
            ASValue value;
            if (childrenAnswerMember(at.get(), segment)) {
                if (Character* child = static_cast<sprite*>(at.get())->findChildByName(segment)) {
                    at = child;
                    p = *end != '\0' ? end + 1 : end;
                    continue;
                }
                // Then only the clip methods remain.
                if (!getBuiltinMethod(kRegistrySprite, segment, value)) {
                    return nullptr;
                }
            } else {
                *byChildren = false;
                if (!at->getMember(segment, value)) {
                    return nullptr;
                }
            }
            if (value.getObject() == nullptr || value.type() != ASValue::kObject) {
                return nullptr;
            }
            at = value.getObject();
        }
        p = *end != '\0' ? end + 1 : end;
    }
    return at->is(1) ? static_cast<Character*>(at.get()) : nullptr;
}

// A name as the breadth search compares it: the exact bytes.
struct NameBytes {
    const char* data;
    int32_t length;
};

struct NameBytesTraits {
    static uint32_t hash(const NameBytes& key) {
        uint32_t h = 5381;
        for (int32_t i = 0; i < key.length; ++i) {
            h = h * 33u + static_cast<uint8_t>(key.data[i]);
        }
        return h;
    }
    static bool equal(const NameBytes& a, const NameBytes& b) {
        return a.length == b.length && std::memcmp(a.data, b.data, a.length) == 0;
    }
};

// A hash of the path's bytes eight at a time: the memo is probed with every
// path a script looks up, where the runtime's byte-wise string hash would
// cost more than the rest of the probe.
uint64_t pathHash(const char* text, size_t length) {
    uint64_t h = 0x9E3779B97F4A7C15ull ^ length;
    while (length >= 8) {
        uint64_t word;
        std::memcpy(&word, text, 8);
        h = (h ^ word) * 0xFF51AFD7ED558CCDull;
        h ^= h >> 32;
        text += 8;
        length -= 8;
    }
    uint64_t tail = 0;
    for (size_t i = 0; i < length; ++i) {
        tail |= uint64_t{static_cast<uint8_t>(text[i])} << (8 * i);
    }
    h = (h ^ tail) * 0xC4CEB9FE1A85EC53ull;
    return h ^ (h >> 29);
}

}  // namespace

// Paths from a clip that were answered by children alone, step by step, or
// proven to have no answer that way: an open-addressing table by path hash,
// the paths' text in one arena. Such an answer holds while no display list
// changed, no clip was renamed, no object gained a member name or a
// prototype link and no registry changed (ASObject::lookupGeneration): only
// those could let a step answer otherwise. Any of them starts a new epoch,
// in which every slot of an older one counts as empty, so the table empties
// at once.
// A slot is either a member walk from its clip or, marked `whole`, the
// whole answer of findCharacter without a start clip from that root: the
// walk answered by children alone and then the name search, which reads
// nothing but display lists and instance names either.
// Slots hold no references: a valid slot's clips are still on their lists.
struct Player::PathMemo {
    // Past this many slots the table starts over rather than grow.
    static constexpr int32_t kMostSlots = 1 << 14;
    static constexpr int32_t kLongestPath = 4096;
    static constexpr int32_t kArenaBytes = 1 << 20;
    struct Slot {
        uint64_t hash;
        const Character* from;
        Character* found;
        uint64_t epoch;  // 0: never used
        int32_t length;
        int32_t text;  // offset in the arena
        bool whole;
    };
    uint64_t epoch = 1;
    uint64_t generation = 0;
    int32_t count = 0;
    SwfArray<Slot> slots;
    SwfArray<char> arena;

    void startEpoch() {
        ++epoch;
        count = 0;
        arena.resize(0);
    }
    void retireStale() {
        const uint64_t now = ASObject::lookupGeneration();
        if (now != generation) {
            generation = now;
            startEpoch();
        }
    }
    bool holds(const Slot& slot, uint64_t hash, const Character* from, bool whole,
               const char* path, int32_t length) const {
        if (slot.hash != hash || slot.from != from || slot.length != length ||
            slot.whole != whole) {
            return false;
        }
        const char* text = &arena[slot.text];
        int32_t i = 0;
        for (; i + 8 <= length; i += 8) {
            uint64_t a, b;
            std::memcpy(&a, text + i, 8);
            std::memcpy(&b, path + i, 8);
            if (a != b) {
                return false;
            }
        }
        for (; i < length; ++i) {
            if (text[i] != path[i]) {
                return false;
            }
        }
        return true;
    }
    // The slot holding the path, or the empty slot where it would go; null
    // before the first slot exists.
    Slot* probe(uint64_t hash, const Character* from, bool whole, const char* path,
                int32_t length) {
        if (slots.empty()) {
            return nullptr;
        }
        const uint32_t mask = static_cast<uint32_t>(slots.size() - 1);
        for (uint32_t i = static_cast<uint32_t>(hash) & mask;; i = (i + 1) & mask) {
            Slot& slot = slots[static_cast<int32_t>(i)];
            if (slot.epoch != epoch || holds(slot, hash, from, whole, path, length)) {
                return &slot;
            }
        }
    }
    void grow() {
        const int32_t size = slots.empty() ? 64 : slots.size() * 2;
        SwfArray<Slot> old;
        old.swap(slots);
        slots.resize(size);
        for (Slot& slot : slots) {
            slot.epoch = 0;
        }
        const uint32_t mask = static_cast<uint32_t>(size - 1);
        for (const Slot& slot : old) {
            if (slot.epoch != epoch) {
                continue;
            }
            uint32_t i = static_cast<uint32_t>(slot.hash) & mask;
            while (slots[static_cast<int32_t>(i)].epoch == epoch) {
                i = (i + 1) & mask;
            }
            slots[static_cast<int32_t>(i)] = slot;
        }
    }
    void add(uint64_t hash, const Character* from, bool whole, Character* found, const char* path,
             int32_t length) {
        if (arena.size() + length > kArenaBytes) {
            startEpoch();
        }
        if ((count + 1) * 2 > slots.size()) {
            if (slots.size() >= kMostSlots) {
                startEpoch();
            } else {
                grow();
            }
        }
        Slot* slot = probe(hash, from, whole, path, length);
        const int32_t text = arena.size();
        arena.resize(text + length);
        std::memcpy(&arena[text], path, static_cast<size_t>(length));
        *slot = Slot{hash, from, found, epoch, length, text, whole};
        ++count;
    }
};

Player::PathMemo& Player::pathMemo() {
    if (pathMemo_ == nullptr) {
        pathMemo_ = new (swfNew(sizeof(PathMemo))) PathMemo();
    }
    pathMemo_->retireStale();
    return *pathMemo_;
}

Character* Player::followPath(Character* from, const char* path, bool* byChildren) {
    *byChildren = false;
    if (from == nullptr) {
        return nullptr;
    }
    PathMemo& memo = pathMemo();
    const size_t length = std::strlen(path);
    if (length > static_cast<size_t>(PathMemo::kLongestPath)) {
        return followMembers(from, path, byChildren);
    }
    const int32_t n = static_cast<int32_t>(length);
    const uint64_t hash = pathHash(path, length);
    if (const PathMemo::Slot* slot = memo.probe(hash, from, false, path, n);
        slot != nullptr && slot->epoch == memo.epoch) {
        *byChildren = true;
        return slot->found;
    }
    Character* found = followMembers(from, path, byChildren);
    // A change the walk itself made (a prototype made on first read) moves a
    // generation past the stamp, and the next probe starts a new epoch.
    if (*byChildren) {
        memo.add(hash, from, false, found, path, n);
    }
    return found;
}

// The display tree below one root in breadth-first order, as the breadth
// search meets it. A name's first node is the search's answer from the
// root; a subtree's nodes keep among themselves the order its own search
// would meet them in, so a search from a clip is its first node of the name
// that descends from the clip. The keys point into the characters' names,
// which stay put until a rename or a removal, and both make the index stale.
struct Player::NameIndex {
    struct Node {
        Character* character;
        int32_t parent;    // the node that queued this one, -1 for the root
        int32_t nextSame;  // the next node of the same name, -1 at the end
        // The children, queued together: nodes firstChild and on.
        int32_t firstChild;
        int32_t childCount;
    };
    struct Chain {
        int32_t first;
        int32_t last;
        int32_t count;
    };
    Character* root = nullptr;
    uint32_t listGeneration = 0;
    uint32_t nameGeneration = 0;
    // The tree a plain search last ran on while the index was stale.
    Character* searchedRoot = nullptr;
    uint32_t searchedListGeneration = 0;
    uint32_t searchedNameGeneration = 0;
    SwfArray<Node> nodes;
    SwfHash<NameBytes, Chain, NameBytesTraits> names;
    // Each character's first node.
    SwfHash<Character*, int32_t> positions;
    // A dotted search's names, a candidate's chain of nodes and the queue
    // of a search below one node, kept between searches.
    SwfArray<NameBytes> steps;
    SwfArray<int32_t> chain;
    SwfArray<int32_t> queue;

    bool current(Character* r) const {
        return root == r && listGeneration == DisplayList::changeGeneration() &&
               nameGeneration == Character::nameGeneration();
    }

    void build(Character* r) {
        root = r;
        listGeneration = DisplayList::changeGeneration();
        nameGeneration = Character::nameGeneration();
        nodes.resize(0);
        names.resize(0);
        positions.resize(0);
        nodes.push_back(Node{r, -1, -1, 0, 0});
        for (int32_t i = 0; i < nodes.size(); ++i) {
            Character* c = nodes[i].character;
            if (positions.find(c) == nullptr) {
                positions.insert(c, i);
            }
            const SwfString& name = c->name();
            if (!name.empty()) {
                const NameBytes key{name.c_str(), name.length()};
                if (Chain* chain = names.find(key)) {
                    nodes[chain->last].nextSame = i;
                    chain->last = i;
                    ++chain->count;
                } else {
                    names.insert(key, Chain{i, i, 1});
                }
            }
            const int32_t firstChild = nodes.size();
            if (c->is(2)) {
                for (Character* child : static_cast<sprite*>(c)->displayList()) {
                    nodes.push_back(Node{child, i, -1, 0, 0});
                }
            }
            nodes[i].firstChild = firstChild;
            nodes[i].childCount = nodes.size() - firstChild;
        }
    }
};

Player::~Player() {
    current_.reset();
    dropContexts();
    dropNameIndex();
    if (pathMemo_ != nullptr) {
        pathMemo_->~PathMemo();
        swfFree(pathMemo_, sizeof(PathMemo));
    }
}

void Player::dropNameIndex() {
    if (nameIndex_ != nullptr) {
        nameIndex_->~NameIndex();
        swfFree(nameIndex_, sizeof(NameIndex));
        nameIndex_ = nullptr;
    }
}

int32_t Player::indexedStart(Character* root, Character* start) {
    if (nameIndex_ == nullptr) {
        nameIndex_ = new (swfNew(sizeof(NameIndex))) NameIndex();
    }
    NameIndex& index = *nameIndex_;
    if (!index.current(root)) {
        // A tree that changes between every two searches would be indexed
        // for one search each time, dearer than a search that stops at its
        // match: the first search after a change walks, the second builds.
        const uint32_t lists = DisplayList::changeGeneration();
        const uint32_t names = Character::nameGeneration();
        if (index.searchedRoot != root || index.searchedListGeneration != lists ||
            index.searchedNameGeneration != names) {
            index.searchedRoot = root;
            index.searchedListGeneration = lists;
            index.searchedNameGeneration = names;
            return -1;
        }
        index.build(root);
    }
    if (start == root) {
        return 0;
    }
    const int32_t* at = index.positions.find(start);
    return at != nullptr ? *at : -1;
}

Character* Player::searchBareName(Character* root, Character* start, const char* name) {
    const int32_t from = indexedStart(root, start);
    if (from < 0) {
        return breadthSearch(start, name);
    }
    NameIndex& index = *nameIndex_;
    const NameIndex::Chain* chain =
        index.names.find(NameBytes{name, static_cast<int32_t>(std::strlen(name))});
    for (int32_t n = chain != nullptr ? chain->first : -1; n >= 0; n = index.nodes[n].nextSame) {
        if (n < from) {
            continue;
        }
        int32_t up = n;
        while (up > from) {
            up = index.nodes[up].parent;
        }
        if (up == from) {
            return index.nodes[n].character;
        }
    }
    return nullptr;
}

// The breadth search meets every node once, with what is left of the path
// after the names its chain from the start matched, each the next name in
// turn. So its answer is the first node of the last name, in breadth order
// below the start, whose chain of nodes above it (the start included)
// matched every other name: a node of the last name that comes earlier on
// such a chain would itself be the answer, and comes earlier in that order.
// The candidates are the nodes of the last name or, when another name of
// the path is rarer, the nodes below those of that name. Paths with an
// empty name (which only unnamed clips match) are walked.
Character* Player::searchDottedPath(Character* root, Character* start, const char* path) {
    const int32_t from = indexedStart(root, start);
    if (from < 0) {
        return breadthSearch(start, path);
    }
    NameIndex& index = *nameIndex_;
    SwfArray<NameBytes>& steps = index.steps;
    steps.resize(0);
    for (const char* at = path;;) {
        const char* end = at;
        while (*end != '\0' && *end != '.') {
            ++end;
        }
        if (end == at) {
            return breadthSearch(start, path);
        }
        steps.push_back(NameBytes{at, static_cast<int32_t>(end - at)});
        if (*end == '\0') {
            break;
        }
        at = end + 1;
    }
    const int32_t last = steps.size() - 1;
    // Every name of the path names a node on the answer's chain, so the
    // answer is a node of the rarest one or lies below one.
    int32_t rare = last;
    const NameIndex::Chain* rareChain = index.names.find(steps[last]);
    for (int32_t i = 0; i < last && rareChain != nullptr; ++i) {
        const NameIndex::Chain* chain = index.names.find(steps[i]);
        if (chain == nullptr || chain->count < rareChain->count) {
            rare = i;
            rareChain = chain;
        }
    }
    if (rareChain == nullptr) {
        return nullptr;
    }
    const auto named = [&index](int32_t node, const NameBytes& step) {
        const SwfString& name = index.nodes[node].character->name();
        return NameBytesTraits::equal(NameBytes{name.c_str(), name.length()}, step);
    };
    // Whether the breadth search ends at node n: the chain above it, from
    // the start down, matched every name but the last, in turn.
    const auto answers = [&index, &steps, &named, from, last](int32_t n) {
        if (n <= from || !named(n, steps[last])) {
            return false;
        }
        SwfArray<int32_t>& above = index.chain;
        above.resize(0);
        int32_t up = index.nodes[n].parent;
        while (up > from) {
            above.push_back(up);
            up = index.nodes[up].parent;
        }
        if (up != from) {
            return false;
        }
        above.push_back(from);
        int32_t matched = 0;
        for (int32_t i = above.size() - 1; i >= 0 && matched < last; --i) {
            if (named(above[i], steps[matched])) {
                ++matched;
            }
        }
        return matched == last;
    };
    if (rare == last) {
        for (int32_t n = rareChain->first; n >= 0; n = index.nodes[n].nextSame) {
            if (answers(n)) {
                return index.nodes[n].character;
            }
        }
        return nullptr;
    }
    // Below each node of the rarest name, in breadth order, the first node
    // that answers is the earliest there; the earliest of those wins. A
    // node below another of the name was searched with it.
    int32_t best = -1;
    for (int32_t a = rareChain->first; a >= 0; a = index.nodes[a].nextSame) {
        if (best >= 0 && a >= best) {
            break;
        }
        if (a < from) {
            continue;
        }
        bool inside = a == from;
        bool covered = false;
        for (int32_t up = index.nodes[a].parent; up >= from && !inside; up = index.nodes[up].parent) {
            covered = covered || named(up, steps[rare]);
            inside = up == from;
        }
        if (!inside || covered) {
            continue;
        }
        SwfArray<int32_t>& queue = index.queue;
        queue.resize(0);
        queue.push_back(a);
        for (int32_t q = 0; q < queue.size(); ++q) {
            const int32_t m = queue[q];
            if (answers(m)) {
                best = best < 0 || m < best ? m : best;
                break;
            }
            const NameIndex::Node& node = index.nodes[m];
            for (int32_t c = node.firstChild; c < node.firstChild + node.childCount; ++c) {
                queue.push_back(c);
            }
        }
    }
    return best >= 0 ? index.nodes[best].character : nullptr;
}

void Player::dropContexts() {
    for (PointerSlot& slot : slots_) {
        slot.focus.reset();
        slot.hover.reset();
        slot.capture.reset();
        slot.pendingClick.reset();
        slot.pressTarget.reset();
    }
    movieRoots_.clear();
    for (sprite* root : roots_) {
        root->dropRef();
    }
    roots_.clear();
    searchQueue_.clear();
    for (PlayerContext* context : contexts_) {
        // Script objects hold the context (and may hold each other): they
        // let go first.
        context->releaseScriptObjects();
        context->setPlayer(nullptr);
        context->dropRef();
    }
    contexts_.clear();
}

PlayerContext* Player::createContext(RuntimeContext* runtime) {
    PlayerContext* context = new PlayerContext(this, runtime);
    context->addRef();
    context->glyphMeshSwitch = glyphMeshes_;
    contexts_.push_back(context);
    setFsCommandSink([](Player* player, const char* command, const char* arguments) {
        player->onFSCommand(command, arguments);
    });
    context->installGlobals();
    return context;
}

void Player::setGlyphMeshes(bool on) {
    glyphMeshes_ = on ? 1 : 0;
    for (PlayerContext* context : contexts_) {
        context->glyphMeshSwitch = glyphMeshes_;
    }
}

void Player::onFSCommand(const char* command, const char* arguments) {
    listener_->onFSCommand(command ? command : "", arguments ? arguments : "");
}

void Player::classInitialised(ASObject* cls) {
    if (cls != nullptr) {
        listener_->onClassInitialised(cls);
    }
}

void Player::addRoot(sprite* root) {
    root->addRef();
    roots_.push_back(root);
}

const float* Player::getPointerPosition(int32_t slot) const {
    return slot >= 0 && slot < kPointerCount ? &slots_[slot].lastX : nullptr;
}

// Breadth search by instance names: each queued pair is a character and
// the rest of the path it still has to match. A character whose name is the
// rest's first name matches it (the last name: the answer); children carry
// on with what is left, so names may skip levels. The queue's storage is
// the player's, kept from one search to the next.
Character* Player::breadthSearch(Character* start, const char* path) {
    SwfArray<SearchEntry>& queue = searchQueue_;
    queue.resize(0);
    queue.push_back(SearchEntry{start, path});
    for (int32_t i = 0; i < queue.size(); ++i) {
        const SearchEntry entry = queue[i];
        const char* end = entry.rest;
        while (*end != '\0' && *end != '.') {
            ++end;
        }
        const int32_t length = static_cast<int32_t>(end - entry.rest);
        const SwfString& name = entry.character->name();
        const char* rest = entry.rest;
        if (name.length() == length && std::memcmp(name.c_str(), entry.rest, length) == 0) {
            if (*end == '\0') {
                queue.resize(0);
                return entry.character;
            }
            rest = end + 1;
        }
        if (entry.character->is(2)) {
            for (Character* child : static_cast<sprite*>(entry.character)->displayList()) {
                queue.push_back(SearchEntry{child, rest});
            }
        }
    }
    queue.resize(0);
    return nullptr;
}

void Player::clearFocus(Character* character) {
    for (PointerSlot& slot : slots_) {
        if (character != nullptr && slot.focus.get() == character) {
            slot.focus.reset();
        }
    }
}

Character* Player::findCharacter(const char* path, Character* start) {
    if (path == nullptr || path[0] == '\0') {
        return nullptr;
    }
    // The player's root clip; a player that only has roots added by hand
    // uses the first of them.
    Character* root = getRootClip();
    if (root == nullptr && !roots_.empty()) {
        root = roots_[0];
    }
    if (start == nullptr && root != nullptr) {
        return findFromRoot(root, path);
    }
    RefPtr<Character> keepStart(start);
    RefPtr<Character> keepRoot(root);
    bool byChildren = false;
    if (start != nullptr) {
        if (Character* found = followPath(start, path, &byChildren)) {
            return found;
        }
    }
    if (Character* found = followPath(root, path, &byChildren)) {
        return found;
    }
    if (root != nullptr && std::strchr(path, '.') == nullptr) {
        if (start != nullptr) {
            if (Character* found = searchBareName(root, start, path)) {
                return found;
            }
        }
        return searchBareName(root, root, path);
    }
    if (root == nullptr) {
        return start != nullptr ? breadthSearch(start, path) : nullptr;
    }
    if (start != nullptr) {
        if (Character* found = searchDottedPath(root, start, path)) {
            return found;
        }
    }
    return searchDottedPath(root, root, path);
}

// A path looked up without a start clip, as scripts' clip handles look up
// theirs every frame: when the member walk was answered by children alone,
// the answer, name search included, is remembered whole until the tree or
// a look-up changes.
Character* Player::findFromRoot(Character* root, const char* path) {
    PathMemo& memo = pathMemo();
    const size_t length = std::strlen(path);
    const bool remember = length <= static_cast<size_t>(PathMemo::kLongestPath);
    const int32_t n = static_cast<int32_t>(std::min(length, size_t{PathMemo::kLongestPath}));
    const uint64_t hash = remember ? pathHash(path, length) : 0;
    if (remember) {
        if (const PathMemo::Slot* slot = memo.probe(hash, root, true, path, n);
            slot != nullptr && slot->epoch == memo.epoch) {
            return slot->found;
        }
    }
    RefPtr<Character> keepRoot(root);
    bool byChildren = false;
    Character* found = followPath(root, path, &byChildren);
    if (found == nullptr) {
        found = std::strchr(path, '.') == nullptr ? searchBareName(root, root, path)
                                                  : searchDottedPath(root, root, path);
    }
    // As in followPath, a change the walk itself made leaves this slot to
    // an epoch the next probe retires.
    if (remember && byChildren) {
        memo.add(hash, root, true, found, path, n);
    }
    return found;
}

}  // namespace swf
