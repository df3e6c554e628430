/*
 * Keeps each thread's pushed blocks as plain pointers in a thread-local vector, with the latest
 * push at the back.
 */
#include "param_block_stack.h"

#include <vector>

#include "kqf/assert.h"

namespace {

thread_local std::vector<const CParamBlock*> tBlockStack;

}  // namespace

const CParamBlock& CParamBlockStack::Top() {
    // Static, so the reference returned for an empty stack outlives the call.
    static const CParamBlock kEmpty;
    return tBlockStack.empty() ? kEmpty : *tBlockStack.back();
}

void CParamBlockStack::Push(const CParamBlock& block) {
    tBlockStack.push_back(&block);
}

void CParamBlockStack::Pop() {
    if (!KQF_ASSERT(!tBlockStack.empty())) {
        return;
    }
    tBlockStack.pop_back();
}

size_t CParamBlockStack::Depth() {
    return tBlockStack.size();
}
