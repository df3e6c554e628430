// The game's own small regular-expression engine: data files name sets of
// assets by pattern ("REGEX(...)" settings strings). A pattern is compiled
// once into a chain of nodes and searched for in texts without allocating.
//
// Syntax: literals, "\" escapes, ".", classes "[...]" with "^" negation and
// ranges, "*" and "+" after an item, "^" at the start, "$" at the end.
// Matching is greedy with backtracking; a search tries start positions up to
// the text's last character only (the empty text is tried once at 0).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "param_group_set.h"

struct RegexNode;

// Null when the pattern does not compile (or is empty).
RegexNode* RegexCompile(const char* pattern);
// The first position at which the program matches, or -1; -1 for a null
// text. The program must not be null.
int32_t RegexFind(const RegexNode* program, const char* text);
// Releases the chain with every node's datum.
void RegexFree(RegexNode* program);

// A compiled pattern shared by its users; the last release frees the program.
class CRegexValue {
public:
    explicit CRegexValue(const std::string& pattern);
    ~CRegexValue();
    CRegexValue(const CRegexValue&) = delete;
    CRegexValue& operator=(const CRegexValue&) = delete;

    // RegexFind's result; -1 when the pattern did not compile.
    int32_t Match(const char* text) const;
    const std::string& Pattern() const { return mPattern; }
    bool IsCompiled() const { return mProgram != nullptr; }

private:
    std::string mPattern;
    RegexNode* mProgram;
};

// The settings kind of "string" values with the qualifier "REGEX" (type 21).
class CRegexParamType : public CParamTypeHandler {
public:
    bool Accepts(const std::string& typeName, const std::string& qualifier) const override;
    void Parse(const std::string& text, CParamBlock& block, const FixedString128& key) override;
    std::string Format(const CParamBlock& block, int32_t offset) const override;
};
