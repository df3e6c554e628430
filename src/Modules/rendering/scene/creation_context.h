// The calling thread's stack of creation contexts: parameter blocks that
// steer what the game's scene-node factory builds on that thread (shadows,
// extra shader defines, a custom material updater, ...). A caller copies the
// current top, changes keys in its copy, pushes it, asks the factory and pops
// again. The stack belongs to the thread, so a load running on a worker never
// sees the options of a load on the frame thread, and the other way round.
#pragma once

#include <cstddef>

#include "param_block.h"

class CParamBlockStack {
public:
    // The calling thread's top block, or a process-wide empty block when the
    // thread has pushed nothing. The reference stays valid until that block
    // is popped: blocks do not move when others are pushed above them.
    static const CParamBlock& Top();
    // Pushes a copy of `block` (a new empty block into which every value of
    // `block` is merged): changing the caller's block afterwards changes
    // nothing on the stack.
    static void Push(const CParamBlock& block);
    // Removes and destroys the top block. Popping an empty stack is a caller
    // bug: it asserts and does nothing.
    static void Pop();
    // The number of blocks this thread has pushed.
    static size_t Depth();
};

// Pushes a copy of a block for the lifetime of the guard.
class CParamBlockScope {
public:
    explicit CParamBlockScope(const CParamBlock& block) { CParamBlockStack::Push(block); }
    ~CParamBlockScope() { CParamBlockStack::Pop(); }
    CParamBlockScope(const CParamBlockScope&) = delete;
    CParamBlockScope& operator=(const CParamBlockScope&) = delete;
};
