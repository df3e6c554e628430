// How a worker runs a queued call. The client installs the operations it
// knows; with none installed (no client, or one that is gone) every call ends
// with -1996, as it does for a request type no operation has.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "Nimbra/NimbraRequest.h"

// The operations of a live client, run synchronously on a worker thread.
class INimbraOperations {
public:
    virtual ~INimbraOperations() = default;
    // Runs the request form of request.GetRequestType(); false when no
    // operation has that type.
    virtual bool RunRequestForm(NimbraRequest& request, int32_t* status) = 0;
    // Runs the argument form of call.requestType with its stored parameters
    // and outputs; false when no operation has that type.
    virtual bool RunArgumentForm(NimbraAsyncRequest& call, std::string* response,
                                 int32_t* status) = 0;
};

namespace NimbraDispatch {

// Held weakly: a client that goes away while a worker runs leaves -1996.
void SetOperations(std::weak_ptr<INimbraOperations> operations);

// The body of a request-form worker: clears async, runs the operation, stores
// its status and completes the request.
int32_t DispatchRequest(void* queue, NimbraRequest* request);
// The body of an argument-form worker; the generic task type runs its task.
void DispatchAsyncCall(void* queue, NimbraAsyncRequest* call);
int32_t RunRequestCallback(NimbraRequest& request);
void RunAsyncCallback(NimbraAsyncRequest& call, const std::string& response, int32_t status);

}  // namespace NimbraDispatch
