// The makers' network's run of the social probe, against our fake KQWT
// service (see social_probe.cpp for the other networks).
#pragma once

#include <functional>
#include <string>

#include "KQSocialLib/ClientSNSInterface.h"
#include "KQSocialLib/SNSWrapperBase.h"

namespace sociallib {

// What the probe lends the run: the facade, its finish-and-print step, its
// queue of requests without an entry point, and a restart of the facade.
struct KqliveProbeHooks {
    std::function<ClientSNSInterface*()> facade;
    std::function<bool(ClientSNSInterface*, std::string&)> finish;
    std::function<void(ClientSNSInterface*, int32_t, int32_t, void (SNSWrapperBase::*)(SNSRequestState&),
                       const std::function<void(SNSRequestState&)>&)>
        queue;
    std::function<void()> reset;
};

// `oconf` is the text of the game's "oconf.bar"; the saved copy and the
// fake's CA go into `sandbox`.
bool RunKqliveProbe(const KqliveProbeHooks& hooks, const std::string& sandbox,
                    const std::string& oconf, std::string& trace);

}  // namespace sociallib
