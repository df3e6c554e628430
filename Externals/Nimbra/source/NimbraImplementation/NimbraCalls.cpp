#include "Nimbra/NimbraCalls.h"

#include <utility>

#include "Nimbra/Nimbra.h"
#include "Nimbra/NimbraRequest.h"
#include "Nimbra/NimbraTessin.h"

void RequestNimbraServerTime(Nimbra& client, int32_t timeoutSeconds,
                             std::function<void(int64_t)> done) {
    NimbraRequest request;
    request.UpdateTransferState([timeoutSeconds](RequestTransferState& state) {
        state.timeout = timeoutSeconds;
        state.maxRetries = 0;
    });
    request.SetRunAsynchronous(
        [done = std::move(done)](NimbraRequest finished) {
            int64_t seconds = 0;
            if (finished.GetResponseCode() != 0 || finished.GetResponseValue(&seconds) != 0)
                seconds = 0;
            done(seconds);
        },
        nullptr, true);
    (void)client.GetServerTimeRequest(request);
}

int32_t RunNimbraTransaction(Nimbra& client, int32_t requestType, const Json::Value& members,
                             std::function<void(int32_t, std::string)> done) {
    NimbraRequest request;
    for (const std::string& name : members.getMemberNames())
        request[name] = members[name];
    request.SetRequestType(requestType);
    request.SetRunAsynchronous(
        [done = std::move(done)](NimbraRequest finished) {
            std::string error;
            const int32_t status = finished.GetResponseCode();
            if (status != 0)
                (void)finished.GetResponseAsString(&error);
            done(status, error);
        },
        nullptr, true);
    return client.Transactions().RunRequest(request);
}
