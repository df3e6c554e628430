// Level files by name, held in memory: the level's archive members as the
// level writer makes them, opened as the world's load steps ask for them.
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "vertix/io/file_system.h"
#include "vertix/io/memory_read_file.h"

class CLevelFiles : public vertix::io::CFileSystem {
public:
    CLevelFiles() : vertix::io::CFileSystem(nullptr) {}
    vertix::Ref<vertix::io::IReadFile> createAndOpenFile(const char* name) override {
        auto found = files.find(name != nullptr ? name : "");
        if (found == files.end()) {
            return {};
        }
        auto* copy = new uint8_t[found->second.size() + 1];
        std::copy(found->second.begin(), found->second.end(), copy);
        return vertix::io::createMemoryReadFile(copy, int64_t(found->second.size()), name, true);
    }
    std::map<std::string, std::vector<uint8_t>> files;
};
