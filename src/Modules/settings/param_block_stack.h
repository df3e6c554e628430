// The calling thread's stack of parameter blocks: a scene node built while a
// block is pushed takes its values ("ShaderCompileOptions" and the like), so
// a loader can change how one model is built without a global switch that
// other threads' loads would see. The stack does not own the blocks; whoever
// pushes keeps the block alive until it pops it.
#pragma once

#include "param_block.h"

class CParamBlockStack {
public:
    // The block pushed last on this thread; a shared empty block when none is.
    static const CParamBlock& Top();
    static void Push(const CParamBlock& block);
    // Popping an empty stack is a caller bug: it asserts and does nothing.
    static void Pop();
    static size_t Depth();
};

// Pushes a block for the lifetime of the guard.
class CParamBlockScope {
public:
    explicit CParamBlockScope(const CParamBlock& block) { CParamBlockStack::Push(block); }
    ~CParamBlockScope() { CParamBlockStack::Pop(); }
    CParamBlockScope(const CParamBlockScope&) = delete;
    CParamBlockScope& operator=(const CParamBlockScope&) = delete;
};
