// The process arguments a test hands to the host. The host keeps pointers into
// the argument vector, so the strings and the vector live here, as long as the
// fixture that owns this object.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kqf/host.h"

namespace kqf::testing {

class HostArguments {
public:
    void Apply(Host& host, std::vector<std::string> args) {
        args_ = std::move(args);
        argv_.clear();
        for (std::string& arg : args_) {
            argv_.push_back(arg.data());
        }
        argv_.push_back(nullptr);
        host.SetArguments(static_cast<int32_t>(args_.size()), argv_.data());
    }

private:
    std::vector<std::string> args_;
    std::vector<char*> argv_;
};

}  // namespace kqf::testing
