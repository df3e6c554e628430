// A 2048-byte scratch path from the calling thread's page allocator, so that
// path resolution never touches the general heap.
#pragma once

#include <cstddef>

#include "kqf/kqf_file_system.h"
#include "kqf/page_allocator.h"

namespace kqf {

class ScratchPath {
public:
    ScratchPath() : data_(static_cast<char*>(PageAllocator::Allocate(kMaxPath))) {
        data_[0] = '\0';
    }
    ~ScratchPath() { PageAllocator::Free(data_); }
    ScratchPath(const ScratchPath&) = delete;
    ScratchPath& operator=(const ScratchPath&) = delete;

    char* data() { return data_; }
    const char* c_str() const { return data_; }
    static constexpr size_t size() { return kMaxPath; }

private:
    char* data_;
};

}  // namespace kqf
