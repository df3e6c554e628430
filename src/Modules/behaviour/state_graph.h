// A loaded behaviour-graph file and the process-wide cache that shares it.
// A graph is read once per file name, checked whole (every transition target,
// string index and condition program), and kept until the cache is cleared;
// any number of graph instances on any number of objects bind to it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "graph_node_records.h"

class IScriptHost;

class CStateGraph {
public:
    // Condition programs nest no deeper than this; deeper ones are refused so
    // that evaluation never runs out of stack.
    static constexpr int32_t kMaxProgramDepth = 256;

    // Reads the file through the host's node factory. False, with the graph
    // left empty, when the file is missing or damaged.
    bool Load(const char* fileName, IScriptHost& host);
    // The same over bytes in memory (the file reader and the fuzz target).
    bool LoadFromStream(MemStream& stream, IScriptHost& host, const char* name);

    int32_t nodeCount = 0;
    std::vector<std::unique_ptr<CGraphNodeData>> nodes;
    int32_t useCount = 0;
    int32_t stringCount = 0;
    std::vector<std::string> strings;

private:
    bool validate(const char* name) const;
    void clear();
};

// Checks one transition (program words then the target) against a graph of
// `nodeCount` nodes and `stringCount` strings.
bool IsValidTransition(const std::vector<int32_t>& words, int32_t nodeCount, int32_t stringCount);

// The cached graph of a file name, loading it with the host's node factory
// when absent, with one more use; null when the file cannot be loaded.
CStateGraph* BindStateGraph(const std::string& fileName, IScriptHost& host);
// One use less (the graph stays cached).
void ReleaseStateGraph(CStateGraph* graph);
// The cached graph of a file name without loading; null when absent.
CStateGraph* FindCachedStateGraph(const std::string& fileName);
size_t StateGraphCacheSize();
// Destroys every cached graph; called once at shutdown after all objects are gone.
void ClearStateGraphCache();
