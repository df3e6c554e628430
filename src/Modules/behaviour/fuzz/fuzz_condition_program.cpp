// Runs condition programs made of the input's words against a recording host:
// the words are checked as a graph load checks them, and a program that passes
// is evaluated with host answers taken from the input as well.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "../tests/recording_host.h"
#include "kqtools/graph_writer.h"
#include "state_graph.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<int32_t> words(size / 4);
    if (!words.empty()) {
        std::memcpy(words.data(), data, words.size() * 4);
    }
    words.push_back(0);  // the target: node 0
    const int32_t stringCount = 4;
    if (!IsValidTransition(words, 1, stringCount)) {
        return 0;
    }
    kqtools::GraphSource source;
    source.nodes.resize(1);
    source.nodes[0].transitions = {{std::vector<int32_t>(words.begin(), words.end() - 1), 0}};
    source.strings = {"", "a", "counter", "12"};
    GraphFiles files;
    files.Add("program.graphml", kqtools::WriteGraphFile(source));
    RecordingHost host;
    for (int32_t id = 2; id < 489; id += 3) {
        host.conditions[id] = id & 1;
    }
    {
        CStateGraphInstance instance(host, nullptr);
        if (instance.Load("program.graphml")) {
            instance.Start(true);
            instance.Update(16);
            instance.Update(16);
        }
    }
    ClearStateGraphCache();
    return 0;
}
