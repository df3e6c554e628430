// The seed corpora of the fuzz targets beside this file, written with the
// project's own writers. tools/fuzz_seeds lists this file's table and
// writes each target's seeds into build/fuzz/seeds/NAME/.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "kqtools/graph_writer.h"
#include "kqtools/table_compile.h"
#include "seed_output.h"

namespace fuzz_seeds {

namespace {

kqtools::GraphSource seedGraph() {
    kqtools::GraphSource graph;
    graph.nodes.resize(3);
    graph.nodes[0].animation = "idle";
    graph.nodes[0].actionId = 2;
    graph.nodes[0].actionText = "counter";
    graph.nodes[0].transitions = {{{12, 19, 4, 1}, 1}, {{7, 2, 40, 1, 3, 0, 6, 1, 41}, 2}};
    graph.nodes[1].type = 21;
    graph.nodes[1].subGraphKind = 3;
    graph.nodes[1].subGraphFile = "fuzz.graphml";
    graph.nodes[1].extraValues = {1, 2, 3, 4, 5, 6};
    graph.nodes[1].transitions = {{{16}, 0}};
    graph.nodes[2].type = 38;
    graph.nodes[2].extraText = "tail";
    graph.nodes[2].transitions = {{{13, 2, 24, 1, 3, 1, 4, 3}, 0}, {{1}, -1}};
    graph.strings = {"gate", "counter"};
    return graph;
}

// Behaviour graphs: a graph that nests itself, one with every node type.
void graphFileSeeds() {
    seed("patrol.graphml", kqtools::WriteGraphFile(seedGraph()));
    kqtools::GraphSource every;
    for (int32_t type = 1; type <= 66; ++type) {
        kqtools::GraphNodeSource node;
        node.type = type;
        node.extraValues = {1, 2, 3, 4, 5, 6};
        node.transitions = {{{1}, type % 66}};
        every.nodes.push_back(node);
    }
    seed("every_type.graphml", kqtools::WriteGraphFile(every));
}

// Condition programs as raw little-endian words (the harness adds the target).
void conditionProgramSeeds() {
    const std::vector<std::vector<int32_t>> programs = {
        {7, 1, 2, 40, 0},       {6, 0, 40},
        {9, 4, 3, 4, 5},        {13, 492, 4, 3},
        {2, 41, 2, 3, 2, 4, 7}, {6, 12, 2, 24, 1, 3, 2, 4, 3, 5, 8, 18, 21},
    };
    for (size_t i = 0; i < programs.size(); ++i) {
        kqtools::BinaryWriter out;
        for (int32_t word : programs[i]) {
            out.Int32(word);
        }
        seed("program" + std::to_string(i), out.Data());
    }
}

// The object-skill table followed by the skill-group table.
// The sequence and group tables back to back as table_compile writes the
// demo's, and a hand-made pair of a sequence with groups in its slots 1 and
// 5 and a group that ends at its fourth step.
void skillTableSeeds() {
    Bytes both;
    for (const char* name : {"GameObjectSkill", "GameObjectSkillGroup"}) {
        kqtools::TableLayout layout;
        std::string error;
        Bytes bytes;
        if (!kqtools::ParseTableLayout(
                readSourceText(std::string(KQ_TABLE_LAYOUTS "/") + name + ".layout"), layout,
                error) ||
            !kqtools::CompileTable(
                layout, readSourceText(std::string(KQ_DEMO_TABLES "/") + name + ".table"), bytes,
                error)) {
            std::fprintf(stderr, "fuzz_seeds: %s: %s\n", name, error.c_str());
            gOk = false;
            return;
        }
        both.insert(both.end(), bytes.begin(), bytes.end());
    }
    seed("demo_patterns", both);
    kqtools::BinaryWriter out;
    out.Int32(1);
    // mode, slots 1, 5, 4, 2, 3, sequence id, name, start delay
    for (const int32_t value : {0, 11, 12, 0, 0, 0, 40100}) {
        out.Int32(value);
    }
    out.LengthString("pattern");
    out.Int32(50);
    out.Int32(2);
    // group id, steps 1, 5, 4, 2, 6, 3, then their waits in the same order
    for (const int32_t value : {11, 1, 5, 23, 2, 6, 3, 10, 10, 10, 10, 10, 10, 12, 23, 0, 0, 0,
                                0, 0, 0, 0, 0, 0, 0, 0}) {
        out.Int32(value);
    }
    seed("patterns", out.Data());
}

// Node-action records: id, three parameters (100 to 102 stand for the
// world's hero, enemy and own object), a text length byte and the text.
void objectActionSeeds() {
    struct Record {
        int32_t id, p1, p2, p3;
        const char* text;
    };
    const Record spawning[] = {{8, 102, 1, 0, "Plain, Enemy"},
                               {8, 7, 0, 0, ",,Nobody,Plain"},
                               {10, 0, -1, 0, "Plain"},
                               {230, 0, 0, 0, ""}};
    const Record hanging[] = {{228, 100, 2, 0, "back:back"},
                              {229, 100, 2, 200, "back:back"},
                              {228, 1, -1, 5, "back:hangpoint"},
                              {229, 1, -1, 0, "bottom:bottom_npc"}};
    const Record moving[] = {{54, 101, 0, 0, "body|back"}, {91, 90, 0, 0, ""},
                             {30, 7, 40, 0, ""},           {129, 0, 0, 0, "1,2,3"},
                             {311, -1, 101, -5, ""},       {316, -1, 0, 0, ""},
                             {161, 1, 0, 1, ""},           {28, 0, 0, 0, "2,2,2"}};
    const Record effects[] = {{261, 0, 0, 0, "101|102"}, {73, 1, 1, 1, "fire|back"},
                              {74, 1, 0, 0, "fire"},     {151, 1, 0, 0, "100,,101"},
                              {217, 0, 0, 0, "101"},     {303, 101, 0, 0, ""}};
    const Record hero[] = {{351, 101, 0, 0, ""}, {616, 101, 300, 0, ""}, {530, 0, 0, 0, ""},
                           {520, 4, 1, 0, ""},   {610, 0, 500, 0, ""},   {467, 1, 0, 0, ""}};
    const Record screens[] = {{527, 0, 0, 0, ""},          {328, -1, 800, 40, "250|0|45"},
                              {338, 101, 2, 3, "7|120"},   {603, 90, 1000, 1, "fx"},
                              {624, -5, 1, 0, ""},         {624, 30, 1, -1, ""},
                              {613, 1, 0, 0, ""},          {554, -1, 0, 1, ""},
                              {453, 2147483647, 5, 0, ""}, {660, -1, 0, 0, ""}};
    const Record cars[] = {{547, 100, 250, 0, "101|102"}, {549, 0, 50, 0, "101|102"},
                           {546, 101, 0, 0, ""},          {574, 0, 0, 0, "1|2|3|4"},
                           {576, 500, 0, 0, "1|2|3|4"},   {686, -1, 0, 0, ""}};
    auto write = [](const char* name, const Record* records, size_t count) {
        kqtools::BinaryWriter out;
        for (size_t i = 0; i < count; ++i) {
            const Record& r = records[i];
            for (const int32_t value : {r.id, r.p1, r.p2, r.p3}) {
                out.Int32(value);
            }
            const size_t length = std::strlen(r.text);
            out.U8(static_cast<uint8_t>(length));
            out.Bytes(r.text, length);
        }
        seed(name, out.Data());
    };
    write("spawning", spawning, std::size(spawning));
    write("hanging", hanging, std::size(hanging));
    write("moving", moving, std::size(moving));
    write("effects", effects, std::size(effects));
    write("hero", hero, std::size(hero));
    write("screens", screens, std::size(screens));
    write("cars", cars, std::size(cars));
}

}  // namespace

std::span<const Target> gameBehaviourSeeds() {
    static const Target targets[] = {
        {"fuzz_graph_file", graphFileSeeds},
        {"fuzz_condition_program", conditionProgramSeeds},
        {"fuzz_skill_tables", skillTableSeeds},
        {"fuzz_object_actions", objectActionSeeds},
    };
    return targets;
}

}  // namespace fuzz_seeds
