// graph_compile SOURCE OUTPUT
//
// Compiles the readable source of a behaviour graph into a ".graphml" file:
// the node count, one node record per state and the string table of the
// texts its conditions pass.
//
// Syntax, one directive a line, '#' to the end of a line is a comment:
//
//   string "TEXT"              an entry of the string table (texts used in
//                              conditions are added by themselves)
//   state NAME                 begins a node; nodes are numbered in order and
//                              the first is the start node
//     type N                   node type 1 to 66 (default 1)
//     label "TEXT"             the node's label (default: the state's name)
//     clip NAME [loop] [force] [blend MS]
//                              the clip played on entry
//     action ID [P1 [P2 [P3]]] ["TEXT"]
//                              the entry action (-1, the default: none;
//                              2, 3 and 4 are the variable operations set,
//                              copy and add)
//     speed X                  the speed set on entry (negative: unchanged,
//                              the default)
//     extra V1 V2 ...          the node type's extra values
//     text "TEXT"              the extra text of types 18, 32 and 38
//     subgraph KIND ["FILE" | var "NAME"]
//                              1 and 2 run the graph stacked below (restarted
//                              or resumed); 3 loads FILE, or the file named by
//                              the host variable NAME, on every entry
//     when CONDITION -> STATE  a transition, tested in order; STATE "none"
//                              stops the graph
//   end
//
// Conditions: numbers; "not", "and", "or", "xor" (lowest first: or/xor, and,
// not); comparisons < <= > >= == != between two operands; parentheses;
// the values true, false, ms (milliseconds in the state), seconds, random
// (0-99, drawn on entry), ended (the node's sub-graph stands in an end node)
// and done (no sub-graph, or ended); var("NAME" [, REF]) reads a host
// variable; cond(ID, ARGS...) asks the host for condition ID with arguments
// that are texts ("...") or conditions; value(ID) is the bare value word ID.
#include <cstdio>
#include <string>

#include "kqtools/binary_writer.h"
#include "kqtools/graph_source.h"
#include "kqtools/graph_writer.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: graph_compile SOURCE OUTPUT\n");
        return 2;
    }
    std::string text;
    if (!kqtools::ReadSourceText("graph_compile", argv[1], text)) {
        return 1;
    }
    kqtools::GraphSource graph;
    std::string error;
    if (!kqtools::CompileGraphSource(text, graph, error)) {
        std::fprintf(stderr, "%s: %s\n", argv[1], error.c_str());
        return 1;
    }
    return kqtools::WriteFileBytes(argv[2], kqtools::WriteGraphFile(graph)) ? 0 : 1;
}
