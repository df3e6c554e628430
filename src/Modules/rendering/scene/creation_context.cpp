#include "creation_context.h"

#include <memory>
#include <vector>

#include "kqf/assert.h"

namespace {

// Each block lives on the heap by itself, so a reference that Top handed out
// survives later pushes (a vector of blocks would move them when it grows).
// The thread's blocks are destroyed, top first, when the thread ends.
struct SContextStack {
    std::vector<std::unique_ptr<CParamBlock>> blocks;
    ~SContextStack() {
        while (!blocks.empty()) {
            blocks.pop_back();
        }
    }
};

thread_local SContextStack tContextStack;

const CParamBlock& EmptyContext() {
    static const CParamBlock kEmpty;
    return kEmpty;
}

}  // namespace

const CParamBlock& CParamBlockStack::Top() {
    const auto& blocks = tContextStack.blocks;
    return blocks.empty() ? EmptyContext() : *blocks.back();
}

void CParamBlockStack::Push(const CParamBlock& block) {
    auto copy = std::make_unique<CParamBlock>();
    copy->Merge(block);
    tContextStack.blocks.push_back(std::move(copy));
}

void CParamBlockStack::Pop() {
    if (!KQF_ASSERT(!tContextStack.blocks.empty())) {
        return;
    }
    tContextStack.blocks.pop_back();
}

size_t CParamBlockStack::Depth() {
    return tContextStack.blocks.size();
}
