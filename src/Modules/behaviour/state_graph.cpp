/*
 * Turns a behaviour-graph byte stream into node records and strings, refuses it whole if any part
 * is bad, and shares the result by file name. Binding looks in the cache first and loads only on a
 * miss; loading reads nodes, then strings, then checks each transition against both counts. A
 * refused graph is emptied and never enters the cache. The cache owns the graphs, and callers hold
 * plain pointers that last until it is cleared.
 */
#include "state_graph.h"

#include <map>

#include "mem_stream.h"
#include "script_host.h"
#include "vertix/logger.h"

namespace {

using namespace graph_node_format;

// Reads one expression of a condition program, refusing it when it runs past
// `end`, nests too deep or names a string the graph does not have.
bool ParseExpression(const std::vector<int32_t>& words, size_t& cursor, size_t end,
                     int32_t stringCount, int32_t depth) {
    // The cursor never passes end, so the unsigned differences below cannot wrap.
    if (cursor >= end || depth > CStateGraph::kMaxProgramDepth) {
        return false;
    }
    const int32_t op = words[cursor++];
    switch (op) {
        case kWordInteger:
            if (cursor >= end) {
                return false;
            }
            // The literal may be any number; skipping it keeps it from being read as an operator.
            ++cursor;
            return true;
        case kWordNot:
            return ParseExpression(words, cursor, end, stringCount, depth + 1);
        case kWordCall: {
            if (end - cursor < 2) {
                return false;
            }
            ++cursor;  // the value id
            const int32_t count = words[cursor++];
            // An argument takes at least one word, so a count above the words left cannot fit.
            if (count < 0 || static_cast<size_t>(count) > end - cursor) {
                return false;
            }
            for (int32_t i = 0; i < count; ++i) {
                if (cursor < end && words[cursor] == kWordText) {
                    if (end - cursor < 2) {
                        return false;
                    }
                    const int32_t index = words[cursor + 1];
                    if (index < 0 || index >= stringCount) {
                        return false;
                    }
                    // Text is its marker and a string index, consumed here without a deeper call.
                    cursor += 2;
                } else if (!ParseExpression(words, cursor, end, stringCount, depth + 1)) {
                    return false;
                }
            }
            return true;
        }
        default:
            if (op >= kWordAnd && op <= kWordNotEqual) {
                // Operands follow their operator, and the left one must be parsed first because it
                // moves the cursor to where the right one begins.
                return ParseExpression(words, cursor, end, stringCount, depth + 1) &&
                       ParseExpression(words, cursor, end, stringCount, depth + 1);
            }
            return true;
    }
}

std::map<std::string, std::unique_ptr<CStateGraph>>& Cache() {
    // Allocated once and never deleted, so no destructor runs on it at process exit.
    static auto* cache = new std::map<std::string, std::unique_ptr<CStateGraph>>();
    return *cache;
}

}  // namespace

// The last word is the target node, or -1; the words before it must form exactly one expression.
// For example, call, id, 1, text, 0, target has six words, so end is 5: the call header moves the
// cursor to 3, the text argument to 5, and the program is accepted if the graph has at least one
// string.
bool IsValidTransition(const std::vector<int32_t>& words, int32_t nodeCount, int32_t stringCount) {
    if (words.size() < 2) {
        return false;
    }
    const int32_t target = words.back();
    if (target < -1 || target >= nodeCount) {
        return false;
    }
    size_t cursor = 0;
    const size_t end = words.size() - 1;
    return ParseExpression(words, cursor, end, stringCount, 0) && cursor == end;
}

void CStateGraph::clear() {
    nodeCount = 0;
    nodes.clear();
    stringCount = 0;
    strings.clear();
}

bool CStateGraph::Load(const char* fileName, IScriptHost& host) {
    clear();
    std::shared_ptr<MemStream> stream = MemStream::OpenFile(fileName, true);
    if (!stream) {
        vertix::logf(3, "Behaviour graph %s not found", fileName);
        return false;
    }
    return LoadFromStream(*stream, host, fileName);
}

bool CStateGraph::LoadFromStream(MemStream& stream, IScriptHost& host, const char* name) {
    clear();
    const int32_t count = stream.ReadInt32();
    // A node record takes at least its type, kind, three string lengths and
    // transition count: 24 bytes, which bounds what a damaged count allocates.
    bool ok = !stream.ReadFailed() && count >= 0 &&
              static_cast<uint64_t>(count) * 24 <= stream.Remaining();
    if (ok) {
        nodes.reserve(static_cast<size_t>(count));
        for (int32_t i = 0; ok && i < count; ++i) {
            std::unique_ptr<CGraphNodeData> node = host.CreateNodeRecord(stream, i);
            ok = node != nullptr && !stream.ReadFailed();
            nodes.push_back(std::move(node));
        }
    }
    // The string table is optional: a stream ending after its nodes has no strings.
    if (ok && stream.Position() < stream.Size()) {
        const int32_t s = stream.ReadInt32();
        // A string needs at least its four-byte length, so 40 bytes left allow at most 10 strings.
        ok = !stream.ReadFailed() && s >= 0 && static_cast<uint64_t>(s) * 4 <= stream.Remaining();
        if (ok) {
            strings.resize(static_cast<size_t>(s));
            for (std::string& text : strings) {
                stream.ReadLengthString(text);
            }
            ok = !stream.ReadFailed();
            stringCount = s;
        }
    }
    if (!ok) {
        vertix::logf(3, "Behaviour graph %s is damaged and was refused", name);
        clear();
        return false;
    }
    nodeCount = count;
    // Checking waits until here because transitions may name later nodes and strings that follow
    // all nodes. Each record is known to be non-null by now.
    if (!validate(name)) {
        clear();
        return false;
    }
    return true;
}

bool CStateGraph::validate(const char* name) const {
    for (int32_t i = 0; i < nodeCount; ++i) {
        for (const std::vector<int32_t>& words : nodes[i]->transitions) {
            if (!IsValidTransition(words, nodeCount, stringCount)) {
                vertix::logf(3, "Behaviour graph %s refused: node %d has a damaged transition",
                             name, i);
                return false;
            }
        }
    }
    return true;
}

CStateGraph* BindStateGraph(const std::string& fileName, IScriptHost& host) {
    auto& cache = Cache();
    auto found = cache.find(fileName);
    if (found == cache.end()) {
        auto graph = std::make_unique<CStateGraph>();
        // A failed load leaves no entry, so the next bind tries the file again. On a hit the host
        // is not used: the records made by the first host's factory are shared.
        if (!graph->Load(fileName.c_str(), host)) {
            return nullptr;
        }
        found = cache.emplace(fileName, std::move(graph)).first;
    }
    ++found->second->useCount;
    return found->second.get();
}

void ReleaseStateGraph(CStateGraph* graph) {
    if (graph != nullptr) {
        --graph->useCount;
    }
}

CStateGraph* FindCachedStateGraph(const std::string& fileName) {
    auto found = Cache().find(fileName);
    // The use count stays as it was.
    return found != Cache().end() ? found->second.get() : nullptr;
}

size_t StateGraphCacheSize() {
    return Cache().size();
}

void ClearStateGraphCache() {
    // Use counts are not consulted, so pointers from earlier binds must no longer be used, not
    // even for a release.
    Cache().clear();
}
