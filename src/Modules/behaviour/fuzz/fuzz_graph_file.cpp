// Feeds the graph reader a ".graphml" file as an attacker would make it, and
// when it loads, runs it in a recording host: the condition programs, sub-graph
// references and targets all come from the input. The host answers every
// condition with a value taken from the input too.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "../tests/recording_host.h"
#include "state_graph.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    GraphFiles files;
    files.Add("fuzz.graphml", std::vector<uint8_t>(data, data + size));
    RecordingHost host;
    for (int32_t id = 2; id < 64; ++id) {
        host.conditions[id] = size > 0 ? data[(id * 7) % size] & 1 : 0;
    }
    {
        CStateGraphInstance instance(host, nullptr);
        if (instance.Load("fuzz.graphml")) {
            instance.CreateChildGraphs();
            instance.Start(true);
            for (int step = 0; step < 16; ++step) {
                instance.Update(step * 37);
                if (!instance.IsRunning()) {
                    instance.Start(true);
                }
            }
            MemStream saved(uint64_t{16});
            instance.SaveState(saved);
            saved.Seek(0);
            instance.LoadState(saved);
        }
    }
    ClearStateGraphCache();
    return 0;
}
