// ActionScript 3 byte code blocks (the ABC format): a builder that writes a
// block from its tables, the runtime's compact form of a block (tag 300:
// the same tables with the methods moved after the scripts, each method
// and each body prefixed by its byte length and the bodies by their method
// index as well), and the malformed variants the reader's tests use.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kqtools {

using AbcBytes = std::vector<uint8_t>;

// Tag codes that carry a block: DoABC (flags, name, block) and the
// runtime's compact form (flags, name, compact block).
constexpr int kTagDoAbc = 82;
constexpr int kTagCompactAbc = 300;

void abcU30(AbcBytes& out, uint32_t value);

struct AbcTrait {
    uint32_t name = 0;  // multiname index
    uint8_t kind = 0;   // low four bits the kind, 0x40 metadata follows
    uint32_t id = 0;
    uint32_t index = 0;       // type name, method or class index
    uint32_t valueIndex = 0;  // slots and consts
    uint8_t valueKind = 0;
    std::vector<uint32_t> metadata;
};

struct AbcMultiname {
    uint8_t kind = 0x07;
    uint32_t ns = 0;  // namespace, or namespace set for the set kinds
    uint32_t name = 0;
    std::vector<uint32_t> parameters;  // TypeName only (name is then the base)
};

struct AbcMethod {
    std::vector<uint32_t> parameterTypes;
    uint32_t returnType = 0;
    uint32_t name = 0;
    uint8_t flags = 0;
    std::vector<std::pair<uint32_t, uint8_t>> options;  // value index, kind
    std::vector<uint32_t> parameterNames;
};

struct AbcException {
    uint32_t from = 0, to = 0, target = 0, type = 0, name = 0;
};

struct AbcBody {
    uint32_t method = 0;
    uint32_t maxStack = 1, localCount = 1, initScope = 0, maxScope = 1;
    AbcBytes code;
    std::vector<AbcException> exceptions;
    std::vector<AbcTrait> traits;
};

struct AbcInstance {
    uint32_t name = 0, superName = 0;
    uint8_t flags = 0;
    uint32_t protectedNs = 0;
    std::vector<uint32_t> interfaces;
    uint32_t iinit = 0;
    std::vector<AbcTrait> traits;
};

struct AbcClass {
    uint32_t cinit = 0;
    std::vector<AbcTrait> traits;
};

struct AbcScript {
    uint32_t init = 0;
    std::vector<AbcTrait> traits;
};

// A block's tables. Pools hold their entries from index 1 (entry 0 is
// implicit); the helpers append and answer the new entry's index.
struct AbcBuilder {
    std::vector<int32_t> ints;
    std::vector<uint32_t> uints;
    std::vector<double> doubles;
    std::vector<std::string> strings;
    std::vector<std::pair<uint8_t, uint32_t>> namespaces;  // kind, name
    std::vector<std::vector<uint32_t>> namespaceSets;
    std::vector<AbcMultiname> multinames;
    std::vector<AbcMethod> methods;
    std::vector<std::pair<uint32_t, std::vector<std::pair<uint32_t, uint32_t>>>> metadata;
    std::vector<AbcInstance> instances;
    std::vector<AbcClass> classes;
    std::vector<AbcScript> scripts;
    std::vector<AbcBody> bodies;

    uint32_t string(const std::string& text);  // deduplicated
    uint32_t ns(uint8_t kind, const std::string& name);
    uint32_t qname(uint32_t ns, const std::string& name);
    uint32_t method(uint32_t parameterCount = 0);
    // A method with a body of `code`.
    uint32_t function(const AbcBytes& code, uint32_t parameterCount = 0);

    AbcBytes write() const;
};

// The runtime's compact form of a block. False (with the reason) when the
// block is not well formed.
bool abcToCompact(const AbcBytes& block, AbcBytes& out, std::string* error = nullptr);

// The DoABC or compact-ABC blocks of a movie's tags, in file order (the tag's
// flags and name stripped). False when the movie cannot be read.
bool extractAbcBlocks(const AbcBytes& movie, std::vector<AbcBytes>& blocks,
                      int tagCode = kTagDoAbc);

// Every tag of a movie but its End tag, as written in the file (short or
// long headers kept), with each DoABC tag rewritten as the runtime's tag 300
// when `compact` is set (same flags and name, the block in its compact
// form). `showFrames` receives the number of ShowFrame tags. False when the
// movie cannot be read or a block is not well formed.
bool copyMovieTags(const AbcBytes& movie, bool compact, AbcBytes& tags, int& showFrames,
                   std::string* error = nullptr);

// Malformed variants of a well formed block, each with what it breaks.
enum class AbcDamage {
    kCountBeyondData,  // the method count claims more methods than bytes follow
    kIndexPastTable,   // the first instance's name points past the multinames
    kBranchOutOfBody,  // the first body ends with a jump far past its end
    kTruncatedBody,    // the block ends inside its last body's code
};
bool damageAbc(const AbcBytes& block, AbcDamage damage, AbcBytes& out,
               std::string* error = nullptr);

}  // namespace kqtools
