// The workers' dispatchers: they run an operation of the live client, or
// end the call with -1996 when there is none.
#include "Nimbra/NimbraDispatch.h"

#include <mutex>

#include "Nimbra/NimbraDispatchTable.h"
#include "Nimbra/NimbraLog.h"

namespace {

std::mutex gOperationsMutex;
std::weak_ptr<INimbraOperations> gOperations;

std::shared_ptr<INimbraOperations> LiveOperations() {
    std::lock_guard<std::mutex> lock(gOperationsMutex);
    return gOperations.lock();
}

}  // namespace

namespace NimbraDispatch {

void SetOperations(std::weak_ptr<INimbraOperations> operations) {
    std::lock_guard<std::mutex> lock(gOperationsMutex);
    gOperations = std::move(operations);
}

int32_t DispatchRequest(void*, NimbraRequest* request) {
    if (request == nullptr) {
        return -301;
    }
    request->SetAsync(false);
    int32_t status = -1996;
    const DispatchRow* row = NimbraDispatchTable::Find(request->GetRequestType());
    if (std::shared_ptr<INimbraOperations> operations = LiveOperations()) {
        int32_t result = -1996;
        if (row != nullptr && row->type == 9004) {
            // The data-centre change has nothing to run: it completes.
            status = 0;
        } else if (row != nullptr && row->requestForm &&
                   operations->RunRequestForm(*request, &result)) {
            status = result;
        }
    }
    request->SetResponseCode(status);
    return RunRequestCallback(*request);
}

void DispatchAsyncCall(void*, NimbraAsyncRequest* call) {
    if (call == nullptr) {
        return;
    }
    int32_t status = -1996;
    std::string response;
    if (std::shared_ptr<INimbraOperations> operations = LiveOperations()) {
        if (call->requestType == kNimbraGenericTaskType && call->task) {
            call->task();
            status = 0;
        } else if (const DispatchRow* row = NimbraDispatchTable::Find(call->requestType);
                   row != nullptr && row->argumentForm) {
            call->arguments = NimbraDispatchTable::ReadArguments(*row, call->params);
            call->variant = NimbraDispatchTable::ArgumentVariant(call->requestType, call->params);
            int32_t result = -1996;
            if (operations->RunArgumentForm(*call, &response, &result)) {
                status = result;
            }
            // Only the initialisations answer with text: the locator's.
            if (row->type != 501 && row->type != 502)
                response.clear();
        }
    }
    RunAsyncCallback(*call, response, status);
}

int32_t RunRequestCallback(NimbraRequest& request) {
    return request.Complete();
}

void RunAsyncCallback(NimbraAsyncRequest& call, const std::string& response, int32_t status) {
    if (!call.callback) {
        NimbraLog(4, "[Nimbra] : Callback function is NULL");
        return;
    }
    call.callback(call.requestType, response, status, call.userData);
}

}  // namespace NimbraDispatch
