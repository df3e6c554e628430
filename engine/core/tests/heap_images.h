// Pool memory (scene-file images among it) from the heap rather than the
// memory-mapped pool while a test program runs, so that AddressSanitizer
// sees any access past the end of an image.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "kqf/memory.h"

namespace vertix::test {

class HeapImages : public ::testing::Environment {
public:
    void SetUp() override {
        static const kqf::MemPoolBackend heapOnly{[](uint64_t) -> void* { return nullptr; },
                                                  [](void*) { return false; }};
        kqf::SetMemPoolBackend(&heapOnly);
    }
    void TearDown() override { kqf::SetMemPoolBackend(nullptr); }
};

}  // namespace vertix::test
