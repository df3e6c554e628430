/*
 * Compiles the line-based text of a behaviour graph into a GraphSource in two passes: the first
 * reads one directive a line and collects nodes, strings and transitions, the second turns the
 * state names in the transitions into node indexes. CompileGraphSource has Tokenize split each
 * line, chooses the directive by the first token and gives the tokens between "when" and "->" to
 * ExpressionParser. The parser writes prefix words straight into the transition's program and puts
 * texts into the graph's one string table, so a program's text indexes mean something only beside
 * that table. CompileCondition runs the same tokenizer and parser over a single expression. The
 * first error ends the work with false and a message, and the output may then be partly filled.
 */
#include "kqtools/graph_source.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <map>
#include <sstream>

#include "graph_node_format.h"

namespace kqtools {
namespace {

using namespace graph_node_format;

// One lexical unit of a line. The text of a kText token is stored without quotes and escapes, so
// code that compares `text` with a keyword or symbol has to look at `kind` as well to tell or from
// "or".
struct Token {
    enum Kind { kEnd, kName, kNumber, kText, kSymbol } kind = kEnd;
    std::string text;
    // Set for kNumber alone, and holds just the whole part: 2.5 gives 2 here. Readers of integers
    // therefore look for a '.' in `text`, and readers of fractions convert `text` themselves.
    int64_t number = 0;
};

// Splits one line into tokens; false on a character that starts no token.
bool Tokenize(const std::string& line, std::vector<Token>& tokens, std::string& error) {
    size_t i = 0;
    while (i < line.size()) {
        const char c = line[i];
        // Reached only between tokens, so a '#' inside a quoted text is part of that text and
        // starts no comment.
        if (c == '#') {
            break;
        }
        // The carriage return that getline leaves on a CRLF line counts as space and is dropped
        // here. The cast matters because the cctype functions are undefined for negative char
        // values, which bytes above 127 can be.
        if (std::isspace(static_cast<unsigned char>(c))) {
            ++i;
            continue;
        }
        Token token;
        if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
            size_t j = i;
            // Dots belong to a name after its first character, so walk.fast is one token.
            while (j < line.size() && (std::isalnum(static_cast<unsigned char>(line[j])) ||
                                       line[j] == '_' || line[j] == '.')) {
                ++j;
            }
            token.kind = Token::kName;
            token.text = line.substr(i, j - i);
            i = j;
        } else if (std::isdigit(static_cast<unsigned char>(c)) ||
                   ((c == '-' || c == '+') && i + 1 < line.size() &&
                    (std::isdigit(static_cast<unsigned char>(line[i + 1])) ||
                     line[i + 1] == '.'))) {
            // Starting one past `i` takes in the sign, if there is one. A '-' gets here only
            // before a digit or '.', which leaves the "->" arrow to the symbol branch even when it
            // directly follows a number.
            size_t j = i + 1;
            while (j < line.size() &&
                   (std::isdigit(static_cast<unsigned char>(line[j])) || line[j] == '.')) {
                ++j;
            }
            token.kind = Token::kNumber;
            token.text = line.substr(i, j - i);
            errno = 0;
            // strtoll clamps a literal too large for 64 bits to the nearest limit, which still
            // lies outside the 32-bit range that ParseInt and integer() accept, so such a literal
            // is refused there and does not wrap.
            token.number = std::strtoll(token.text.c_str(), nullptr, 10);
            i = j;
        } else if (c == '"') {
            size_t j = i + 1;
            while (j < line.size() && line[j] != '"') {
                if (line[j] == '\\' && j + 1 < line.size()) {
                    ++j;
                }
                token.text.push_back(line[j]);
                ++j;
            }
            // The loop stops on the closing quote, so reaching the end of the line means there was
            // none; a text cannot run on to the next line.
            if (j >= line.size()) {
                error = "unterminated text";
                return false;
            }
            token.kind = Token::kText;
            i = j + 1;
        } else {
            // Two-character symbols stand before their one-character prefixes because the first
            // match wins: with "<" ahead of "<=", the input <= would split into "<" and a stray
            // "=".
            static const char* const kSymbols[] = {
                "->", "<=", ">=", "==", "!=", "<", ">", "(", ")", ","};
            bool found = false;
            for (const char* symbol : kSymbols) {
                if (line.compare(i, std::char_traits<char>::length(symbol), symbol) == 0) {
                    token.kind = Token::kSymbol;
                    token.text = symbol;
                    i += token.text.size();
                    found = true;
                    break;
                }
            }
            if (!found) {
                error = std::string("unexpected character '") + c + "'";
                return false;
            }
        }
        tokens.push_back(token);
    }
    return true;
}

// A recursive-descent reader of condition expressions.
class ExpressionParser {
public:
    // Reads the tokens from `begin` up to but not including `end`. It keeps references to the
    // tokens, strings and words, so all three must outlive the parser, and new words are appended
    // after whatever `words` already holds.
    ExpressionParser(const std::vector<Token>& tokens, size_t begin, size_t end,
                     std::vector<std::string>& strings, std::vector<int32_t>& words)
        : mTokens(tokens), mPos(begin), mEnd(end), mStrings(strings), mWords(words) {}

    bool Parse(std::string& error) {
        if (!orExpression()) {
            error = mError;
            return false;
        }
        // The grammar stops at the first token it cannot use, so leftovers show up here. 1 < 2 < 3
        // fails this way: a comparison takes one operator, and the second "<" remains.
        if (mPos != mEnd) {
            error = "unexpected '" + mTokens[mPos].text + "' after the condition";
            return false;
        }
        return true;
    }

private:
    // Null at the end of the range, not of the token list, which keeps a transition's "->" and
    // target state out of its condition.
    const Token* peek() const { return mPos < mEnd ? &mTokens[mPos] : nullptr; }
    bool isWord(const char* word) const {
        const Token* t = peek();
        return t != nullptr && (t->kind == Token::kName || t->kind == Token::kSymbol) &&
               t->text == word;
    }
    // Keeps the first message, the one closest to the fault, and returns false so that callers can
    // return its result directly.
    bool fail(const std::string& message) {
        if (mError.empty()) {
            mError = message;
        }
        return false;
    }
    bool expect(const char* symbol) {
        if (!isWord(symbol)) {
            return fail(std::string("expected '") + symbol + "'");
        }
        ++mPos;
        return true;
    }

    // Operators come before their operands, so a binary operator's word is
    // inserted in front of the left operand once the operator is seen.
    bool binaryChain(bool (ExpressionParser::*operand)(),
                     const std::map<std::string, int32_t>& ops) {
        // Marks where the left operand's first word will land. Inserting there instead of
        // appending puts the operator ahead of the whole operand, however many words that has.
        const size_t start = mWords.size();
        if (!(this->*operand)()) {
            return false;
        }
        for (;;) {
            const Token* t = peek();
            if (t == nullptr) {
                return true;
            }
            auto found = ops.find(t->text);
            if (found == ops.end() || t->kind == Token::kText || t->kind == Token::kNumber) {
                return true;
            }
            ++mPos;
            // The same `start` serves each round, so chains group from the left: 1 or 0 xor 1
            // becomes or 1 0 after the first operator and xor or 1 0 1 after the second (integer
            // markers left out).
            mWords.insert(mWords.begin() + static_cast<std::ptrdiff_t>(start), found->second);
            if (!(this->*operand)()) {
                return false;
            }
        }
    }
    bool orExpression() {
        static const std::map<std::string, int32_t> kOps = {{"or", kWordOr}, {"xor", kWordXor}};
        return binaryChain(&ExpressionParser::andExpression, kOps);
    }
    bool andExpression() {
        static const std::map<std::string, int32_t> kOps = {{"and", kWordAnd}};
        return binaryChain(&ExpressionParser::notExpression, kOps);
    }
    // Binds looser than a comparison, so not 1 < 2 negates the result of 1 < 2. The word can be
    // pushed at once because its operand follows it. Calling itself lets "not not" stack.
    bool notExpression() {
        if (isWord("not")) {
            ++mPos;
            mWords.push_back(kWordNot);
            return notExpression();
        }
        return comparison();
    }
    bool comparison() {
        const size_t start = mWords.size();
        if (!primary()) {
            return false;
        }
        static const std::map<std::string, int32_t> kOps = {
            {"<", kWordLess},          {"<=", kWordLessEqual}, {">", kWordGreater},
            {">=", kWordGreaterEqual}, {"==", kWordEqual},     {"!=", kWordNotEqual}};
        const Token* t = peek();
        if (t == nullptr || t->kind != Token::kSymbol) {
            return true;
        }
        auto found = kOps.find(t->text);
        if (found == kOps.end()) {
            return true;
        }
        ++mPos;
        const Token* right = peek();
        // Checked before primary(), which refuses a bare text. The left operand's words are
        // already written and textComparison rewrites them in place.
        if (right != nullptr && right->kind == Token::kText) {
            return textComparison(start, found->second);
        }
        mWords.insert(mWords.begin() + static_cast<std::ptrdiff_t>(start), found->second);
        // The right side is a primary, so "not" or another comparison there needs parentheses.
        return primary();
    }
    // `var("name"[, object]) == "text"` (or !=) compares the variable with
    // the text as the host's equals-constant operation does: the get call
    // becomes that operation with the text as its second argument, so the
    // comparison holds for text as well as numbers.
    bool textComparison(size_t start, int32_t op) {
        // The size test comes first because the left operand may be as short as one word, as with
        // ms, and the indexing after it would run past the end.
        const bool getCall = mWords.size() >= start + 5 && mWords[start] == kWordCall &&
                             mWords[start + 1] == kVariableOpGet &&
                             mWords[start + 3] == kWordText;
        if (!getCall || (op != kWordEqual && op != kWordNotEqual)) {
            return fail("only var(\"name\") == or != compares with a text");
        }
        const int32_t text = stringIndex(mTokens[mPos].text);
        ++mPos;
        mWords[start + 1] = kVariableOpEqualsConstant;
        mWords[start + 2] += 1;
        // Five words in is just behind the name, so the compared text becomes the second argument
        // and an object given to var moves to third place.
        const auto afterName = mWords.begin() + static_cast<std::ptrdiff_t>(start + 5);
        mWords.insert(afterName, {kWordText, text});
        if (op == kWordNotEqual) {
            // This goes last: a word put in front shifts every offset counted from `start`.
            mWords.insert(mWords.begin() + static_cast<std::ptrdiff_t>(start), kWordNot);
        }
        return true;
    }
    // Reads a number at the cursor and advances past it only on success; it applies the same
    // limits as ParseInt.
    bool integer(int64_t& out) {
        const Token* t = peek();
        if (t == nullptr || t->kind != Token::kNumber || t->text.find('.') != std::string::npos ||
            t->number < INT32_MIN || t->number > INT32_MAX) {
            return fail("expected a 32-bit whole number");
        }
        out = t->number;
        ++mPos;
        return true;
    }
    // Reuses the first equal entry, so a text repeated across conditions takes one slot. The table
    // only grows here, which keeps indexes already written into programs valid.
    int32_t stringIndex(const std::string& text) {
        auto found = std::find(mStrings.begin(), mStrings.end(), text);
        if (found != mStrings.end()) {
            return static_cast<int32_t>(found - mStrings.begin());
        }
        mStrings.push_back(text);
        return static_cast<int32_t>(mStrings.size() - 1);
    }
    // A call's arguments: texts become string-table references, anything
    // else an expression. The count word is patched once they are read.
    bool arguments(size_t countWord) {
        // Begins after the opening parenthesis and consumes the closing one. `countWord` is an
        // index because pushing words can reallocate the vector, and it stays right because
        // operators in the arguments are inserted behind it.
        int32_t count = 0;
        while (!isWord(")")) {
            // A comma is required from the second argument on. After a trailing comma the ")" is
            // read as an expression and refused.
            if (count > 0 && !expect(",")) {
                return false;
            }
            const Token* t = peek();
            if (t == nullptr) {
                return fail("unfinished call");
            }
            if (t->kind == Token::kText) {
                mWords.push_back(kWordText);
                mWords.push_back(stringIndex(t->text));
                ++mPos;
            } else if (!orExpression()) {
                return false;
            }
            ++count;
        }
        ++mPos;
        mWords[countWord] = count;
        return true;
    }
    bool call(int32_t id) {
        mWords.push_back(kWordCall);
        mWords.push_back(id);
        // Placeholder for the argument count, which arguments() fills in.
        mWords.push_back(0);
        return arguments(mWords.size() - 1);
    }
    bool primary() {
        const Token* t = peek();
        if (t == nullptr) {
            return fail("the condition ends too early");
        }
        if (t->kind == Token::kNumber) {
            int64_t value = 0;
            if (!integer(value)) {
                return false;
            }
            // A literal takes two words, a marker and its value, unlike the named values below,
            // which are one bare word each.
            mWords.push_back(kWordInteger);
            mWords.push_back(static_cast<int32_t>(value));
            return true;
        }
        if (isWord("(")) {
            ++mPos;
            // Parentheses add no words, since prefix order already fixes the grouping.
            return orExpression() && expect(")");
        }
        if (t->kind != Token::kName) {
            return fail("unexpected '" + t->text + "'");
        }
        static const std::map<std::string, int32_t> kValues = {{"true", 1},
                                                               {"false", 0},
                                                               {"ms", kValueMsInState},
                                                               {"seconds", kValueSecondsInState},
                                                               {"random", kValueRandomPercent},
                                                               {"ended", kValueSubGraphEnded},
                                                               {"done", -1}};
        const std::string name = t->text;
        ++mPos;
        auto value = kValues.find(name);
        if (value != kValues.end()) {
            mWords.push_back(value->second);
            return true;
        }
        if (name == "cond" || name == "value") {
            int64_t id = 0;
            if (!expect("(") || !integer(id)) {
                return false;
            }
            if (name == "value") {
                // A bare value word is read as an operator when it is one.
                if ((id >= kWordCall && id <= kWordNotEqual)) {
                    return fail("value " + std::to_string(id) + " is an operator word; use cond");
                }
                mWords.push_back(static_cast<int32_t>(id));
                return expect(")");
            }
            mWords.push_back(kWordCall);
            mWords.push_back(static_cast<int32_t>(id));
            mWords.push_back(0);
            const size_t countWord = mWords.size() - 1;
            if (isWord(",")) {
                ++mPos;
                // arguments() would take the ")" as an empty list, so cond(5,) has to be caught
                // here.
                if (isWord(")")) {
                    return fail("expected an argument after ','");
                }
            } else if (!isWord(")")) {
                // arguments() asks for no comma before the first argument, so without this test
                // cond(5 6) would pass as cond(5, 6).
                return fail("expected ',' or ')'");
            }
            return arguments(countWord);
        }
        if (name == "var") {
            if (!expect("(")) {
                return false;
            }
            return call(kVariableOpGet);
        }
        return fail("unknown name '" + name + "'");
    }

    const std::vector<Token>& mTokens;
    size_t mPos;
    size_t mEnd;
    std::vector<std::string>& mStrings;
    std::vector<int32_t>& mWords;
    std::string mError;
};

// Leaves `out` untouched on failure, so a field passed in keeps its previous value.
bool ParseInt(const Token& token, int32_t& out) {
    if (token.kind != Token::kNumber || token.text.find('.') != std::string::npos ||
        token.number < INT32_MIN || token.number > INT32_MAX) {
        return false;
    }
    out = static_cast<int32_t>(token.number);
    return true;
}

// A transition whose target is still a name, as it may lead to a state defined further down. Node
// and transition are held as indexes because both vectors can reallocate while reading goes on.
struct PendingTransition {
    size_t node;
    size_t transition;
    std::string target;
    int line;
};

}  // namespace

bool CompileCondition(const std::string& expression, std::vector<std::string>& strings,
                      std::vector<int32_t>& words, std::string& error) {
    std::vector<Token> tokens;
    if (!Tokenize(expression, tokens, error)) {
        return false;
    }
    // Only the words are reset; the string table is kept so that several conditions can share it.
    words.clear();
    ExpressionParser parser(tokens, 0, tokens.size(), strings, words);
    return parser.Parse(error);
}

bool CompileGraphSource(const std::string& text, GraphSource& out, std::string& error) {
    out = GraphSource();
    std::map<std::string, size_t> stateIndexes;
    std::vector<PendingTransition> pending;
    // The open state, or null between states. It points into out.nodes and stays valid because a
    // node is added only while no state is open.
    GraphNodeSource* node = nullptr;
    // A state holds one entry action: a second would silently replace the
    // first, so it is refused.
    bool nodeHasAction = false;
    std::istringstream lines(text);
    std::string line;
    int lineNumber = 0;
    // Captures the line number by reference, so each message names the line being read at that
    // moment.
    auto fail = [&](const std::string& message) {
        error = "line " + std::to_string(lineNumber) + ": " + message;
        return false;
    };
    while (std::getline(lines, line)) {
        ++lineNumber;
        std::vector<Token> tokens;
        std::string tokenError;
        if (!Tokenize(line, tokens, tokenError)) {
            return fail(tokenError);
        }
        // Blank and comment-only lines give no tokens and must be skipped before tokens[0] is
        // read.
        if (tokens.empty()) {
            continue;
        }
        const std::string& word = tokens[0].text;
        if (tokens[0].kind != Token::kName) {
            return fail("a line begins with a keyword");
        }
        if (word == "state") {
            if (node != nullptr) {
                return fail("'state' inside a state; close it with 'end'");
            }
            if (tokens.size() != 2 || tokens[1].kind != Token::kName) {
                return fail("'state' takes one name");
            }
            // The size before the node is added is that node's index, so the first state gets 0.
            if (!stateIndexes.emplace(tokens[1].text, out.nodes.size()).second) {
                return fail("state '" + tokens[1].text + "' is defined twice");
            }
            out.nodes.emplace_back();
            node = &out.nodes.back();
            node->label = tokens[1].text;
            nodeHasAction = false;
            continue;
        }
        if (word == "string") {
            if (tokens.size() != 2 || tokens[1].kind != Token::kText) {
                return fail("'string' takes one text");
            }
            // Added without a search for an equal text, so each directive takes the next index.
            // The directive is accepted inside a state too, as it is handled before the check for
            // an open one.
            out.strings.push_back(tokens[1].text);
            continue;
        }
        if (node == nullptr) {
            return fail("'" + word + "' outside a state");
        }
        if (word == "end") {
            if (tokens.size() != 1) {
                return fail("'end' takes nothing");
            }
            node = nullptr;
        } else if (word == "type") {
            // ParseInt runs before the range tests, which read the value it has just stored.
            if (tokens.size() != 2 || !ParseInt(tokens[1], node->type) ||
                node->type < kFirstNodeType || node->type > kLastNodeType) {
                return fail("'type' takes a node type from 1 to 66");
            }
        } else if (word == "clip") {
            if (tokens.size() < 2 ||
                (tokens[1].kind != Token::kName && tokens[1].kind != Token::kText)) {
                return fail("'clip' takes a clip name");
            }
            node->animation = tokens[1].text;
            for (size_t i = 2; i < tokens.size(); ++i) {
                if (tokens[i].text == "loop") {
                    node->loop = 1;
                } else if (tokens[i].text == "force") {
                    node->forceRestart = 1;
                } else if (tokens[i].text == "blend" && i + 1 < tokens.size() &&
                           ParseInt(tokens[i + 1], node->blendTimeMs)) {
                    ++i;
                } else {
                    return fail("'clip' options are loop, force and blend MS");
                }
            }
        } else if (word == "action") {
            if (nodeHasAction) {
                return fail("a state has one 'action'; put the next one in a state of its own");
            }
            nodeHasAction = true;
            if (tokens.size() < 2 || tokens.size() > 6 || !ParseInt(tokens[1], node->actionId)) {
                return fail("'action' takes an id, up to three numbers and a text");
            }
            size_t i = 2;
            // Takes at most three numbers and leaves `i` on what follows. In action 2 5 "hp", 5
            // becomes the first parameter and "hp" the text; a fourth number is left over and
            // fails the text check.
            for (int p = 0; p < 3 && i < tokens.size() && tokens[i].kind == Token::kNumber;
                 ++p, ++i) {
                if (!ParseInt(tokens[i], node->actionParams[p])) {
                    return fail("action parameters are 32-bit whole numbers");
                }
            }
            if (i < tokens.size()) {
                if (tokens[i].kind != Token::kText || i + 1 != tokens.size()) {
                    return fail("the action's text comes last, in quotes");
                }
                node->actionText = tokens[i].text;
            }
        } else if (word == "speed") {
            if (tokens.size() != 2 || tokens[1].kind != Token::kNumber) {
                return fail("'speed' takes a number (negative: unchanged)");
            }
            // Converted from the token's text because its `number` has lost the fraction.
            node->speed = std::strtof(tokens[1].text.c_str(), nullptr);
        } else if (word == "extra") {
            // A later 'extra' line replaces the earlier values instead of adding to them.
            node->extraValues.clear();
            for (size_t i = 1; i < tokens.size(); ++i) {
                int32_t value = 0;
                if (!ParseInt(tokens[i], value)) {
                    return fail("'extra' takes whole numbers");
                }
                node->extraValues.push_back(value);
            }
        } else if (word == "text") {
            if (tokens.size() != 2 || tokens[1].kind != Token::kText) {
                return fail("'text' takes one text");
            }
            node->extraText = tokens[1].text;
        } else if (word == "label") {
            if (tokens.size() != 2 || tokens[1].kind != Token::kText) {
                return fail("'label' takes one text");
            }
            node->label = tokens[1].text;
        } else if (word == "subgraph") {
            if (tokens.size() < 2 || !ParseInt(tokens[1], node->subGraphKind) ||
                node->subGraphKind < 0 || node->subGraphKind > 3) {
                return fail("'subgraph' takes a kind from 0 to 3");
            }
            // The token count picks the form: two tokens give the kind alone, three add a file,
            // four add var and a variable name.
            if (tokens.size() == 3 && tokens[2].kind == Token::kText) {
                node->subGraphFile = tokens[2].text;
            } else if (tokens.size() == 4 && tokens[2].text == "var" &&
                       tokens[3].kind == Token::kText) {
                node->subGraphVariable = tokens[3].text;
            } else if (tokens.size() != 2) {
                return fail("'subgraph KIND' is followed by a \"file\" or var \"name\"");
            }
        } else if (word == "when") {
            size_t arrow = 0;
            for (size_t i = 1; i < tokens.size(); ++i) {
                if (tokens[i].kind == Token::kSymbol && tokens[i].text == "->") {
                    // The last arrow wins; an earlier one falls into the condition, where the
                    // parser refuses it. Zero can mean "not found" because the scan starts at 1.
                    arrow = i;
                }
            }
            if (arrow == 0 || arrow + 2 != tokens.size() ||
                tokens[arrow + 1].kind != Token::kName) {
                return fail("'when CONDITION -> STATE' (or -> none)");
            }
            GraphTransitionSource transition;
            std::string conditionError;
            ExpressionParser parser(tokens, 1, arrow, out.strings, transition.program);
            if (arrow == 1) {
                return fail("a transition needs a condition");
            }
            if (!parser.Parse(conditionError)) {
                return fail(conditionError);
            }
            node->transitions.push_back(transition);
            pending.push_back({static_cast<size_t>(node - out.nodes.data()),
                               node->transitions.size() - 1, tokens[arrow + 1].text, lineNumber});
        } else {
            return fail("unknown keyword '" + word + "'");
        }
    }
    if (node != nullptr) {
        return fail("the last state has no 'end'");
    }
    if (out.nodes.empty()) {
        return fail("the graph has no state");
    }
    // Runs once all states are known, so forward references and loops back to the same state
    // resolve alike.
    for (const PendingTransition& p : pending) {
        int32_t target = -1;
        if (p.target != "none") {
            auto found = stateIndexes.find(p.target);
            if (found == stateIndexes.end()) {
                // Set back to the transition's own line, as the counter now stands at the end of
                // the text.
                lineNumber = p.line;
                return fail("no state named '" + p.target + "'");
            }
            target = static_cast<int32_t>(found->second);
        }
        out.nodes[p.node].transitions[p.transition].target = target;
    }
    return true;
}

}  // namespace kqtools
