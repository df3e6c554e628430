// Feeds a lobby game-server stream of up to 64 KB, in reads whose sizes the
// first two bytes choose, to the receive side's framing and packet reader,
// with sixteen requests waiting. The buffer never holds more than its
// capacity, and no request of its owner is destroyed by a packet.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "lobby_requests.h"

namespace {

class FuzzRequest : public CRequest {
public:
    void OnRecvSuccess() override {
        if (GetReplyLength() != static_cast<int32_t>(GetReply().size()))
            std::abort();
    }
    void OnTimeOut() override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2 || size > 65536 + 2)
        return 0;
    CRequestManager::SetReceivePausedForTesting(true);
    CRequestManager::SetSocketSourceForTesting([] { return nullptr; });
    CRequestManager* manager = CRequestManager::GetInstance();
    manager->FeedForTesting(nullptr, -1);
    std::vector<FuzzRequest*> requests;
    for (int i = 0; i < 16; ++i) {
        requests.push_back(new FuzzRequest());
        manager->AddRequest(requests.back());
    }
    const size_t step = 1 + ((size_t{data[0]} << 8) | data[1]);
    for (size_t at = 2; at < size; at += step) {
        const size_t take = size - at < step ? size - at : step;
        manager->FeedForTesting(data + at, static_cast<int32_t>(take));
        if (manager->BufferedBytes() > CRequestManager::kReceiveCapacity)
            std::abort();
    }
    // Whatever is still waiting leaves the list before its request goes.
    for (FuzzRequest* request : requests) {
        while (manager->GetAndDeleteRequest(request->GetNetId() & 0xFFFF) != nullptr) {
        }
        delete request;
    }
    return 0;
}
