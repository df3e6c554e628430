// Process entry. Until the host object and shell exist, it exercises the
// framework's pieces that are built and exits.
#include <cstdio>
#include <cstring>
#include <string>

#include "kqf/md5.h"
#include "kqf/memory.h"
#include "platform/bundle.h"

int main(int argc, char** argv) {
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--sandbox") == 0) {
            platform::SetSandboxRoot(argv[i + 1]);
        }
    }
    void* block = kqf::MemAlloc(1024, kqf::kMemZero);
    std::printf("[kqf] sandbox %s\n", platform::SandboxRoot().c_str());
    std::printf("[kqf] md5(\"veld2\") = %s\n", kqf::MD5Hex("veld2").c_str());
    kqf::MemFree(block);
    return 0;
}
