/*
 * Copies, resets and completes online requests, and reads texts from the shared keychain. The copy
 * operations are written out because the atomic state has no copy of its own. Complete turns the
 * request's fields into a separate record for the callback, and Reset brings a used request back
 * to its opening values.
 */
#include "online_request.h"

#include "Nimbra/KeychainStore.h"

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

COnlineRequest& COnlineRequest::operator=(const COnlineRequest& other) {
    if (this == &other)
        return *this;
    extra = other.extra;
    userData = other.userData;
    target = other.target;
    response = other.response;
    result = other.result;
    params = other.params;
    opcode_ = other.opcode_;
    callback_ = other.callback_;
    // The state goes last: its release store publishes the fields copied above to a thread that
    // reads it with acquire.
    SetState(other.GetState());
    return *this;
}

namespace {

// Members go, the container type stays; a plain value is left as it is.
void EmptyKeepingType(Json::Value& value) {
    if (value.isObject())
        value = Json::Value(Json::objectValue);
    else if (value.isArray())
        value = Json::Value(Json::arrayValue);
}

}  // namespace

void COnlineRequest::Reset() {
    callback_ = nullptr;
    EmptyKeepingType(params);
    EmptyKeepingType(response);
    target = kNoTarget;
    SetState(0);
    extra = nullptr;
    userData = nullptr;
    result = 0;
    opcode_ = kNoRequest;
}

Json::Value& COnlineRequest::Param(const char* key) {
    // JsonCpp refuses a lookup by name in an array or a string, so such a value is replaced and
    // its content lost.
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
    // The request has no text of its own, so record.message stays empty.
    record.result = result;
    record.opcode = opcode_;
    record.userData = userData;
    record.extra = extra;
    record.response = response;
    record.params = params;
    callback_(record);
}

std::string GetKeychainString(const char* key) {
    if (key == nullptr)
        return {};
    return KeychainStore::GetInstance().GetShared(key);
}
