/*
 * Turns a pattern into a linked chain of nodes, searches texts with it, and offers the result to
 * the settings table as a value kind. Parsing a setting builds a shared matcher, which compiles
 * its pattern once and frees the chain when its last holder goes. A search recurses from node to
 * node, while a repeat loops over the characters it can take and then gives them back one at a
 * time. Matching writes nothing to the nodes, so one chain can serve several searches. A pattern
 * that does not compile still makes a value, which keeps its text and matches nothing.
 */
#include "regex.h"

#include <cstring>

namespace {

// The first three kinds consume exactly one character, and only they can sit under a repeat. The
// end and the anchor test the position and consume nothing; star and plus consume through their
// item.
enum class NodeKind : uint8_t { kLiteral, kAny, kClass, kEnd, kStar, kPlus, kAnchor };

// Member entries of a class: (1, lowest, highest) or (2, character), closed
// by a zero byte, all within this many bytes.
constexpr int kClassBytes = 64;

// "[^a-c_]" is stored as negated = 1 with the entries 1, 'a', 'c', 2, '_', 0. With one byte kept
// for the closing zero, 63 remain: room for 21 ranges or 31 single characters.
struct ClassTable {
    int32_t negated = 0;
    uint8_t entries[kClassBytes] = {};
};

}  // namespace

// A node owns its table and its item, while its neighbours are released by RegexFree's walk along
// next. The type stays outside the unnamed namespace because regex.h declares it. The prev link
// matters only while compiling, when a repeat takes the last node back off the chain.
struct RegexNode {
    NodeKind kind = NodeKind::kLiteral;
    char literal = 0;
    ClassTable* table = nullptr;
    RegexNode* item = nullptr;  // the repeated item of star and plus
    RegexNode* prev = nullptr;
    RegexNode* next = nullptr;
};

namespace {

// Frees one node without following next. The recursion goes one level deep, since a repeated item
// is never a repeat itself.
void FreeNode(RegexNode* node) {
    delete node->table;
    if (node->item != nullptr) {
        FreeNode(node->item);
    }
    delete node;
}

bool ClassHas(const ClassTable& table, char c) {
    // Characters and range ends compare as signed bytes, so 0xE9 counts as -23 and sorts below
    // ASCII. CompileClass orders the ends of a range the same way, and the two must stay in step.
    const int8_t value = static_cast<int8_t>(c);
    bool member = false;
    for (int i = 0; i < kClassBytes && table.entries[i] != 0;) {
        if (table.entries[i] == 1) {
            const int8_t low = static_cast<int8_t>(table.entries[i + 1]);
            const int8_t high = static_cast<int8_t>(table.entries[i + 2]);
            member = member || (value >= low && value <= high);
            i += 3;
        } else {
            member = member || value == static_cast<int8_t>(table.entries[i + 1]);
            i += 2;
        }
    }
    return member != (table.negated != 0);
}

// Whether a single-character item matches at `pos` (the rest is not tried).
bool MatchOne(const RegexNode* item, const char* text, size_t pos, size_t length) {
    if (pos >= length) {
        return false;
    }
    switch (item->kind) {
        case NodeKind::kLiteral:
            return text[pos] == item->literal;
        case NodeKind::kAny:
            return true;
        case NodeKind::kClass:
            return ClassHas(*item->table, text[pos]);
        default:
            return false;
    }
}

bool MatchHere(const RegexNode* node, const char* text, size_t pos, size_t length);

// Running out of nodes is a match even with text left over, so "ab" is found in "xaby"; only "$"
// demands the end of the text.
bool MatchRest(const RegexNode* node, const char* text, size_t pos, size_t length) {
    return node->next == nullptr || MatchHere(node->next, text, pos, length);
}

bool MatchHere(const RegexNode* node, const char* text, size_t pos, size_t length) {
    switch (node->kind) {
        case NodeKind::kLiteral:
        case NodeKind::kAny:
        case NodeKind::kClass:
            return MatchOne(node, text, pos, length) && MatchRest(node, text, pos + 1, length);
        case NodeKind::kEnd:
            return pos == length && node->next == nullptr;
        case NodeKind::kAnchor:
            return pos == 0 && MatchRest(node, text, pos, length);
        case NodeKind::kStar:
        case NodeKind::kPlus: {
            const size_t start = pos;
            size_t reached = pos;
            // Counting in a loop keeps the recursion depth tied to the number of nodes in the
            // pattern, not to the length of the text.
            while (MatchOne(node->item, text, reached, length)) {
                ++reached;
            }
            const size_t lowest = node->kind == NodeKind::kPlus ? start + 1 : start;
            if (reached < lowest) {
                return false;
            }
            // For "a*ab" on "aab" the star first takes two characters, the rest fails at 2, and
            // giving one back lets "ab" match at 1. Testing for the lowest position before the
            // decrement keeps the unsigned index from wrapping below 0.
            for (size_t at = reached;; --at) {
                if (MatchRest(node, text, at, length)) {
                    return true;
                }
                if (at == lowest) {
                    return false;
                }
            }
        }
    }
    return false;
}

// Reads the class whose "[" is at `open`; answers the index after its "]",
// or 0 when the class does not compile.
size_t CompileClass(const char* pattern, size_t open, ClassTable& table) {
    // The first "]" closes the class, so it cannot be a member, and a backslash in here is an
    // ordinary member rather than an escape.
    const char* close = std::strchr(pattern + open + 1, ']');
    if (close == nullptr || close == pattern + open + 1) {
        return 0;
    }
    const size_t end = static_cast<size_t>(close - pattern);
    size_t i = open + 1;
    if (pattern[i] == '^') {
        table.negated = 1;
        ++i;
    }
    int used = 0;
    while (i < end) {
        const char c = pattern[i];
        if (pattern[i + 1] == '-') {
            const char high = pattern[i + 2];
            if (static_cast<int8_t>(c) > static_cast<int8_t>(high)) {
                return 0;
            }
            // A full table refuses the class: its members must leave room
            // for the closing zero.
            if (used + 3 > kClassBytes - 1) {
                return 0;
            }
            table.entries[used++] = 1;
            table.entries[used++] = static_cast<uint8_t>(c);
            table.entries[used++] = static_cast<uint8_t>(high);
            i += 3;
        } else {
            if (used + 2 > kClassBytes - 1) {
                return 0;
            }
            table.entries[used++] = 2;
            table.entries[used++] = static_cast<uint8_t>(c);
            i += 1;
        }
    }
    table.entries[used] = 0;
    return end + 1;
}

}  // namespace

RegexNode* RegexCompile(const char* pattern) {
    if (pattern == nullptr || pattern[0] == '\0') {
        return nullptr;
    }
    const size_t length = std::strlen(pattern);
    RegexNode* first = nullptr;
    RegexNode* last = nullptr;
    auto append = [&](RegexNode* node) {
        node->prev = last;
        if (last != nullptr) {
            last->next = node;
        } else {
            first = node;
        }
        last = node;
    };
    // Releases only the nodes already linked; a node not yet appended has to be freed separately
    // before this is called.
    auto fail = [&]() -> RegexNode* {
        if (first != nullptr) {
            RegexFree(first);
        }
        return nullptr;
    };
    size_t i = 0;
    while (i < length) {
        const char c = pattern[i];
        if (c == '$') {
            if (i + 1 != length) {
                return fail();
            }
            append(new RegexNode{NodeKind::kEnd});
            ++i;
        } else if (c == '*' || c == '+') {
            // Only a single-character item can repeat: a repeat of an anchor,
            // an end or another repeat has no meaning.
            if (last == nullptr || last->kind == NodeKind::kAnchor ||
                last->kind == NodeKind::kEnd || last->kind == NodeKind::kStar ||
                last->kind == NodeKind::kPlus) {
                return fail();
            }
            // The repeat takes over the last node: for "ab*" the "b" leaves the chain and becomes
            // the star's item, linked after "a". Left in the chain as well, it would be matched
            // once more and freed twice.
            RegexNode* item = last;
            last = item->prev;
            if (last != nullptr) {
                last->next = nullptr;
            } else {
                first = nullptr;
            }
            item->prev = nullptr;
            auto* repeat = new RegexNode{c == '*' ? NodeKind::kStar : NodeKind::kPlus};
            repeat->item = item;
            append(repeat);
            ++i;
        } else if (c == '.') {
            append(new RegexNode{NodeKind::kAny});
            ++i;
        } else if (c == '[') {
            auto* node = new RegexNode{NodeKind::kClass};
            node->table = new ClassTable();
            const size_t after = CompileClass(pattern, i, *node->table);
            if (after == 0) {
                FreeNode(node);
                return fail();
            }
            append(node);
            i = after;
        } else if (c == '\\') {
            // A lone trailing backslash has nothing to escape.
            if (i + 1 >= length) {
                return fail();
            }
            auto* node = new RegexNode{NodeKind::kLiteral};
            node->literal = pattern[i + 1];
            append(node);
            i += 2;
        } else if (c == '^') {
            // Accepted anywhere in a pattern, but it holds only at position 0: "a*^b" matches "b"
            // and not "ab".
            append(new RegexNode{NodeKind::kAnchor});
            ++i;
        } else {
            auto* node = new RegexNode{NodeKind::kLiteral};
            node->literal = c;
            append(node);
            ++i;
        }
    }
    return first;
}

int32_t RegexFind(const RegexNode* program, const char* text) {
    if (text == nullptr || program == nullptr) {
        return -1;
    }
    const size_t length = std::strlen(text);
    // An opening anchor can hold only at 0, so a single attempt settles the search.
    if (program->kind == NodeKind::kAnchor) {
        return MatchRest(program, text, 0, length) ? 0 : -1;
    }
    // The loop below would make no attempt on an empty text, yet "a*" or "$" matches it at 0.
    if (length == 0) {
        return MatchHere(program, text, 0, 0) ? 0 : -1;
    }
    for (size_t pos = 0; pos < length; ++pos) {
        if (MatchHere(program, text, pos, length)) {
            return static_cast<int32_t>(pos);
        }
    }
    return -1;
}

void RegexFree(RegexNode* program) {
    while (program != nullptr) {
        // The link is read before its node is freed.
        RegexNode* next = program->next;
        FreeNode(program);
        program = next;
    }
}

CRegexValue::CRegexValue(const std::string& pattern)
    : mPattern(pattern), mProgram(RegexCompile(pattern.c_str())) {}

CRegexValue::~CRegexValue() {
    RegexFree(mProgram);
}

int32_t CRegexValue::Match(const char* text) const {
    return mProgram != nullptr ? RegexFind(mProgram, text) : -1;
}

bool CRegexParamType::Accepts(const std::string& typeName, const std::string& qualifier) const {
    return typeName == "string" && qualifier == "REGEX";
}

void CRegexParamType::Parse(const std::string& text, CParamBlock& block,
                            const FixedString128& key) {
    block.SetRegexValue(key, std::make_shared<CRegexValue>(text));
}

// A value of another kind, or a null handle, is written as "REGEX()". The payload holds a pointer
// to a shared pointer, copied out bytewise because payloads are aligned to 4 bytes only.
std::string CRegexParamType::Format(const CParamBlock& block, int32_t offset) const {
    std::shared_ptr<CRegexValue> value;
    if (block.TypeAt(offset) == kParamRegex) {
        const uint8_t* payload = block.PayloadAt(offset);
        std::shared_ptr<CRegexValue>* stored;
        std::memcpy(&stored, payload, sizeof(stored));
        if (stored != nullptr) {
            value = *stored;
        }
    }
    return "REGEX(" + (value ? value->Pattern() : std::string()) + ")";
}
