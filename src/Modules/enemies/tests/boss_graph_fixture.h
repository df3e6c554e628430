// The demo's boss graphs compiled by graph_compile's reader and writer into
// a test's memory file system, as the build compiles them for the game.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "enemy_table_fixture.h"
#include "kqtools/graph_source.h"

inline void AddDemoGraph(vertix::collada::test::CMemoryFileSystem& files, const char* name) {
    kqtools::GraphSource graph;
    std::string error;
    ASSERT_TRUE(kqtools::CompileGraphSource(
        ReadEnemySource(std::string("content/demo/graphs/") + name + ".graph"), graph, error))
        << name << ": " << error;
    files.add(std::string(name) + ".graphml", kqtools::WriteGraphFile(graph));
}
