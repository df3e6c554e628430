// The asset and coupon interface: assets downloaded whole, by range or when
// their entity tag changed, their metadata, uploads and coupons, and a local
// copy of an asset kept in the caches folder and revalidated by its tag.
// The client owns it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Nimbra/NimbraServiceFrame.h"

extern const ServiceDescription kOketService;

// The entity-tag file beside a cached asset ("<name>_etag.data"): the styled
// JSON {"etag", "version": "v1"} enciphered whole with XXTEA under the key of
// the setting "online.gdidKeyText". The tool that writes one for tests and
// demos uses these too.
namespace AssetTagFile {
// 0, or -1 when the key text is no key.
int32_t Encode(const std::string& etag, std::string* bytes);
// 0 with the tag, or -1 when the bytes do not decipher to an object with a
// text "etag".
int32_t Decode(const std::string& bytes, std::string* etag);
}  // namespace AssetTagFile

class Nimbra_Oket : public ServiceFrame {
public:
    explicit Nimbra_Oket(std::weak_ptr<Nimbra> client);

    // Request forms, types 4501-4512.
    int32_t RunRequest(NimbraRequest& request);
    // A queued argument-form record of this service.
    bool RunQueued(NimbraAsyncRequest& call, int32_t* status);

    // The asset's bytes (from..to, -1 for an open end) in a buffer the caller
    // frees with free(); the body of a failed answer too.
    int32_t GetAsset(const std::string& assetName, void** data, int32_t* size, int32_t from,
                     int32_t to, bool async, NimbraArgumentCallback callback, void* userData);
    // `data` is only pointed to: it must live until an asynchronous call
    // has completed.
    int32_t UploadAsset(int32_t accountType, const std::string& assetName, const void* data,
                        uint32_t dataSize, bool override, bool onlyThisClient, bool async,
                        NimbraArgumentCallback callback, void* userData);
    // The service's answer (the new codes) in `coupons`.
    int32_t CreateCoupons(int32_t accountType, const std::string& data, std::string* coupons,
                          uint32_t length, uint32_t count, uint32_t uses, bool async,
                          NimbraArgumentCallback callback, void* userData);
    // The coupon's content in a buffer the caller frees with free().
    int32_t RedeemCoupon(const std::string& couponCode, void** data, int32_t* size, bool async,
                         NimbraArgumentCallback callback, void* userData);

    // A cache name or folder a path can be made of: not empty, no ".", "..",
    // no NUL and not absolute.
    static bool IsSafeCacheName(const std::string& text, bool folder);

protected:
    std::shared_ptr<BaseServiceManager> MakeManager(const std::string& host,
                                                    const std::string& clientId) override;

private:
    struct Answer;
    // One exchange of a catalogue row with its arguments.
    int32_t Exchange(int32_t type, const Json::Value& args, NimbraRequest* request, Answer* answer);
    int32_t Token(int32_t accountType, std::string* token);
    // The entity tag of an asset, 302 counting as success.
    int32_t FetchTag(const std::string& assetName, std::string* tag);
    int32_t CachedAsset(Nimbra& client, NimbraRequest& request, const Json::Value& params);
};
