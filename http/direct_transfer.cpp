// A blocking exchange for the clients that run their own worker, on the
// same shared bounds as the library's connections.
#include "kqwebtools/direct_transfer.h"

#include <curl/curl.h>
#include <strings.h>

#include <string_view>

#include "impl.h"
#include "kqwebtools/mask.h"
#include "kqwebtools/result.h"

namespace kqwebtools {

namespace {

// Collects the body into the caller's text; the header lines, the limit and
// the redirect check are the base class's.
class DirectTransfer final : public Transfer {
public:
    explicit DirectTransfer(std::string& out) : out_(out) {}

    // Returning less than size is how a libcurl write callback stops a transfer. The limit is
    // asked before the append, so a refused piece never reaches the body.
    size_t OnData(const char* bytes, size_t size) override {
        lastActivityMs.store(NowMs());
        NoteBodyBytes();
        if (cancelled.load() || !WithinBodyLimit(size)) {
            return 0;
        }
        out_.append(bytes, size);
        bytesReceived += size;
        return size;
    }

private:
    // Refers to the caller's response body, which has to outlive the transfer; the body grows
    // there directly, without a second copy.
    std::string& out_;
};

// Undoes the counted libcurl set-up however the exchange ends.
struct CurlUse {
    CurlUse() { InitCurl(); }
    ~CurlUse() { DestroyCurl(); }
    // A copy would call DestroyCurl a second time for a single InitCurl and upset the count.
    CurlUse(const CurlUse&) = delete;
    CurlUse& operator=(const CurlUse&) = delete;
};

// Leaves the response in one consistent failed state: no status, and no part of a body that had
// already arrived. CURLE_OK is mapped to a general failure so that the error can't read as
// success.
void FailDirect(DirectResponse& response, CURLcode code, const std::string& url) {
    response.error = code == CURLE_OK ? kResultFailure : MapCurlError(code);
    response.transportCode = static_cast<int32_t>(code);
    response.transportText = curl_easy_strerror(code);
    response.status = 0;
    response.body.clear();
    // Asked first so that the URL is masked only when the line will be written.
    if (LogWanted(2)) {
        Log(2, "The transfer of %s failed (%d): %s", MaskSecrets(url).c_str(),
            static_cast<int>(response.error), response.transportText.c_str());
    }
}

}  // namespace

int32_t PerformDirect(const DirectRequest& request, DirectResponse& response) {
    response = DirectResponse();
    // Declared before the handle is made and destroyed on return, so libcurl stays set up until
    // after the handle's clean-up.
    const CurlUse use;
    CURL* easy = curl_easy_init();
    if (easy == nullptr) {
        FailDirect(response, CURLE_FAILED_INIT, request.url);
        return response.error;
    }
    DirectTransfer transfer(response.body);
    // Methods are compared without regard to case. One that is neither POST nor DELETE sets no
    // method option in this function.
    const bool post = strcasecmp(request.method.c_str(), "POST") == 0;
    SharedBounds bounds;
    bounds.url = &request.url;
    bounds.sendsBody = post && (!request.body.empty() || !request.parts.empty());
    bounds.secure = strncasecmp(request.url.c_str(), "https://", 8) == 0;
    bounds.followRedirects = request.followRedirects;
    bounds.maxRedirects = request.maxRedirects;
    bounds.caFile = &request.caFile;
    bounds.maxBodyBytes = request.maxBodyBytes;
    bounds.totalTimeoutMs = request.totalTimeoutMs;
    ApplySharedBounds(easy, &transfer, bounds);
    // The same encodings as a connection's: a compressed answer is counted
    // against the body limit as it is decoded.
    curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING,
                     UrlConnection::CreationSettings().acceptedEncodings.c_str());

    // From here code keeps the first failure. The later set-up steps and the transfer run only
    // while it is CURLE_OK, but the clean-up at the end is reached either way.
    CURLcode code = curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str());
    curl_slist* headers = nullptr;
    for (const std::string& line : request.headers) {
        if (code != CURLE_OK) {
            break;
        }
        // A failed append returns null and leaves the old list alive, so headers is replaced only
        // on success; otherwise the lines gathered so far could not be freed.
        curl_slist* grown = curl_slist_append(headers, line.c_str());
        if (grown == nullptr) {
            code = CURLE_OUT_OF_MEMORY;
            break;
        }
        headers = grown;
    }
    if (code == CURLE_OK && headers != nullptr) {
        curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
    }
    curl_mime* mime = nullptr;
    if (code == CURLE_OK && strcasecmp(request.method.c_str(), "DELETE") == 0) {
        curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, "DELETE");
    } else if (code == CURLE_OK && post && !request.parts.empty()) {
        mime = curl_mime_init(easy);
        if (mime == nullptr) {
            code = CURLE_OUT_OF_MEMORY;
        }
        for (const DirectRequest::Part& part : request.parts) {
            // If the form itself could not be made, the field is null too, and the first turn ends
            // the loop.
            curl_mimepart* field = mime != nullptr ? curl_mime_addpart(mime) : nullptr;
            if (field == nullptr) {
                code = CURLE_OUT_OF_MEMORY;
                break;
            }
            curl_mime_name(field, part.name.c_str());
            // The explicit size lets a part contain zero bytes.
            curl_mime_data(field, part.data.data(), part.data.size());
            if (!part.fileName.empty()) {
                curl_mime_filename(field, part.fileName.c_str());
            }
            if (!part.type.empty()) {
                curl_mime_type(field, part.type.c_str());
            }
        }
        if (code == CURLE_OK) {
            curl_easy_setopt(easy, CURLOPT_MIMEPOST, mime);
        }
    } else if (code == CURLE_OK && post) {
        // The size has to be set before the body: libcurl copies that many bytes, and without it
        // would stop at the first zero byte.
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE,
                         static_cast<curl_off_t>(request.body.size()));
        curl_easy_setopt(easy, CURLOPT_COPYPOSTFIELDS, request.body.c_str());
    }
    if (code == CURLE_OK) {
        code = curl_easy_perform(easy);
    }
    long status = 0;
    // The status is read while the handle still exists. The form and the header list go after the
    // handle that refers to them; both free functions accept null.
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup(easy);
    curl_mime_free(mime);
    curl_slist_free_all(headers);
    if (code != CURLE_OK) {
        FailDirect(response, code, request.url);
        return response.error;
    }
    // An HTTP error status such as 404 is not judged here: once the transfer itself succeeds, the
    // caller gets kResultOk and has to look at the status.
    response.status = status;
    return kResultOk;
}

}  // namespace kqwebtools
