/*
 * Feeds source text to the graph compiler and compares the output with hand-written results.
 * Single conditions are checked down to their prefix words and string table, whole states down to
 * node fields and transition targets, and wrong sources down to the exact message. Each case
 * starts from fresh outputs, so no result depends on an earlier case.
 */
#include "kqtools/graph_source.h"

#include <gtest/gtest.h>

namespace {

using namespace kqtools;

// An operator precedes its operands and 4 announces an integer, so "seconds >= 2" is 12 (>=), 19
// (seconds), 4, 2. A call is 2, its number, its argument count and its arguments, where 3
// announces a string-table index: var("counter") is 2, 24, 1, 3, 1. value(492) is the bare word
// 492.
TEST(GraphSource, CompilesConditionsIntoPrefixWords) {
    struct Case {
        const char* expression;
        std::vector<int32_t> words;
    };
    // Empty words mark an expression that must be refused. A chain of "and" groups to the left,
    // hence the leading 6, 6, while "not" covers the whole comparison after it. Against a text, !=
    // gives 5 (not) before call 26.
    const Case cases[] = {
        {"true", {1}},
        {"seconds >= 2", {12, 19, 4, 2}},
        {"not ms < 100", {5, 9, 18, 4, 100}},
        {"1 or cond(40)", {7, 4, 1, 2, 40, 0}},
        {"a_and() ", {}},  // unknown name: refused below
        {"cond(41, \"two\", 3 > 2)", {2, 41, 2, 3, 0, 11, 4, 3, 4, 2}},
        {"var(\"counter\") == 3 and random < 50 and ended",
         {6, 6, 13, 2, 24, 1, 3, 1, 4, 3, 9, 20, 4, 50, 16}},
        {"(true or false) and not (value(492) != 3)", {6, 7, 1, 0, 5, 14, 492, 4, 3}},
        {"1 xor done", {8, 4, 1, -1}},
        // A variable against a text: the host's equals-constant operation.
        {"var(\"InstantAction\") == \"ReadyLaunch\"", {2, 26, 2, 3, 2, 3, 3}},
        {"var(\"counter\", 1) != \"two\" and true", {6, 5, 2, 26, 3, 3, 1, 3, 0, 4, 1, 1}},
        {"cond(5) == \"two\"", {}},
        {"var(\"counter\") < \"two\"", {}},
        {"\"two\" == var(\"counter\")", {}},
    };
    for (const Case& c : cases) {
        // Fixes "two" at index 0 and "counter" at 1, so a case's first new text gets index 2.
        std::vector<std::string> strings = {"two", "counter"};
        std::vector<int32_t> words;
        std::string error;
        const bool ok = CompileCondition(c.expression, strings, words, error);
        EXPECT_EQ(ok, !c.words.empty()) << c.expression << ": " << error;
        if (ok) {
            EXPECT_EQ(words, c.words) << c.expression;
        }
    }
    // A new text is appended to the table; a known one is reused.
    std::vector<std::string> strings = {"a"};
    std::vector<int32_t> words;
    std::string error;
    ASSERT_TRUE(CompileCondition("cond(50, \"b\", \"a\")", strings, words, error));
    EXPECT_EQ(strings, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(words, (std::vector<int32_t>{2, 50, 2, 3, 1, 3, 0}));
}

TEST(GraphSource, CompilesStatesWithTheirBodies) {
    const char* source = R"(# two states
state idle
    clip idle loop blend 200
    action 2 0 0 0 "counter"
    when seconds >= 2 -> walk
end
state walk
    type 32
    label "walking"
    clip walk force
    speed 2.5
    extra 1 2 3 4 5
    text "tail"
    subgraph 3 "sub.graphml"
    when var("counter") >= 3 -> idle
    when false -> none
end
)";
    GraphSource graph;
    std::string error;
    ASSERT_TRUE(CompileGraphSource(source, graph, error)) << error;
    ASSERT_EQ(graph.nodes.size(), 2u);
    const GraphNodeSource& idle = graph.nodes[0];
    EXPECT_EQ(idle.type, 1);
    // Without a label line the label is the state's name; walk overrides it.
    EXPECT_EQ(idle.label, "idle");
    EXPECT_EQ(idle.animation, "idle");
    EXPECT_EQ(idle.loop, 1);
    EXPECT_EQ(idle.blendTimeMs, 200);
    EXPECT_EQ(idle.actionId, 2);
    EXPECT_EQ(idle.actionText, "counter");
    EXPECT_EQ(idle.speed, -1.0f);
    ASSERT_EQ(idle.transitions.size(), 1u);
    // walk is defined after idle, so this index needs a forward reference to be resolved.
    EXPECT_EQ(idle.transitions[0].target, 1);
    const GraphNodeSource& walk = graph.nodes[1];
    EXPECT_EQ(walk.type, 32);
    EXPECT_EQ(walk.label, "walking");
    EXPECT_EQ(walk.forceRestart, 1);
    EXPECT_EQ(walk.speed, 2.5f);
    EXPECT_EQ(walk.extraValues.size(), 5u);
    EXPECT_EQ(walk.extraText, "tail");
    EXPECT_EQ(walk.subGraphKind, 3);
    EXPECT_EQ(walk.subGraphFile, "sub.graphml");
    EXPECT_EQ(walk.transitions[0].target, 0);
    EXPECT_EQ(walk.transitions[1].target, -1);
    // Labels, extra text and the subgraph file stay in their node; the table holds the text a
    // condition refers to.
    EXPECT_EQ(graph.strings, (std::vector<std::string>{"counter"}));
}

// An unknown target is reported on its transition's line, although a target may name a state
// defined further down. value(6) is refused because a value is written as a bare word, and 6
// already means "and".
TEST(GraphSource, RefusesWrongSourcesNamingTheLine) {
    struct Case {
        const char* source;
        const char* error;
    };
    const Case cases[] = {
        {"state a\nwhen true -> b\nend\n", "line 2: no state named 'b'"},
        {"state a\nstate b\n", "line 2: 'state' inside a state; close it with 'end'"},
        {"state a\n", "line 1: the last state has no 'end'"},
        {"clip idle\n", "line 1: 'clip' outside a state"},
        {"state a\ntype 67\nend\n", "line 2: 'type' takes a node type from 1 to 66"},
        {"state a\nwhen -> a\nend\n", "line 2: a transition needs a condition"},
        {"state a\nwhen 1 + 2 -> a\nend\n", "line 2: unexpected character '+'"},
        {"state a\nwhen cond(40 -> a\nend\n", "line 2: expected ',' or ')'"},
        {"state a\nwhen value(6) -> a\nend\n", "line 2: value 6 is an operator word; use cond"},
        {"state a\nend\nstate a\nend\n", "line 3: state 'a' is defined twice"},
        {"# nothing\n", "line 1: the graph has no state"},
        {"state a\nwhen 99999999999 -> a\nend\n", "line 2: expected a 32-bit whole number"},
        {"state a\naction 1\naction 2\nend\n",
         "line 3: a state has one 'action'; put the next one in a state of its own"},
    };
    for (const Case& c : cases) {
        GraphSource graph;
        std::string error;
        EXPECT_FALSE(CompileGraphSource(c.source, graph, error)) << c.source;
        EXPECT_EQ(error, c.error) << c.source;
    }
}

}  // namespace
