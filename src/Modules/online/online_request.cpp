#include "online_request.h"

COnlineRequest::COnlineRequest(const COnlineRequest& other)
    : extra(other.extra),
      userData(other.userData),
      target(other.target),
      response(other.response),
      result(other.result),
      params(other.params),
      state_(other.GetState()),
      opcode_(other.opcode_),
      callback_(other.callback_) {}

Json::Value& COnlineRequest::Param(const char* key) {
    if (!params.isObject())
        params = Json::Value(Json::objectValue);
    return params[key];
}

void COnlineRequest::SetCallback(Callback callback) {
    if (callback)
        callback_ = std::move(callback);
}

void COnlineRequest::Complete() {
    if (!callback_)
        return;
    COnlineResponse record;
    record.result = result;
    record.opcode = opcode_;
    record.userData = userData;
    record.extra = extra;
    record.response = response;
    record.params = params;
    callback_(record);
}
