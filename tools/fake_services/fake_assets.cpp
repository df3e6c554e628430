/*
 * Keeps named assets and coupons in memory and answers uploads, downloads and coupon redemptions
 * from them. One handler serves both path families: it cuts the path into pieces, decides by their
 * number, their text and the method, and returns at the first answer that fits, so the order of
 * its checks matters. A test's Put and an upload over HTTP end in the same State::Put, which gives
 * the bytes a fresh tag. The handler holds the state weakly and locks it for the whole request.
 */
#include "fake_assets.h"

#include <cstdlib>
#include <map>
#include <mutex>
#include <sstream>
#include <vector>

#include "fake_accounts.h"

namespace fake_services {

struct FakeAssets::State {
    std::mutex mutex;
    struct Asset {
        std::string bytes;
        std::string tag;
    };
    std::map<std::string, Asset> assets;
    struct Coupon {
        std::string data;
        unsigned uses = 1;
    };
    std::map<std::string, Coupon> coupons;
    int version = 0;
    int couponCount = 0;
    // Empty means that no tag header is sent.
    std::string tagHeader = "ETag";

    // The version is shared by all assets and goes up with each put, so even the same bytes get a
    // new tag: the first put is tagged "v1", the next one, of whatever name, "v2", the quotes
    // being part of the tag. The caller holds the lock.
    void Put(const std::string& name, const std::string& bytes) {
        assets[name] = Asset{bytes, "\"v" + std::to_string(++version) + "\""};
    }
};

namespace {

void AssetsAnswer(Route& route, int status, const std::string& body,
                  const std::string& type = "application/json") {
    route.status = status;
    route.contentType = type;
    route.body = body;
}

// Empty pieces are dropped, so "/assets//id/name" gives the same three pieces as "/assets/id/name"
// and the handler can count on fixed positions.
std::vector<std::string> AssetPieces(const std::string& path) {
    std::vector<std::string> pieces;
    std::string piece;
    std::istringstream in(path);
    while (std::getline(in, piece, '/'))
        if (!piece.empty())
            pieces.push_back(piece);
    return pieces;
}

}  // namespace

FakeAssets::FakeAssets(FakeHttpsServer& server)
    : server_(server), state_(std::make_shared<State>()) {
    Install();
}

FakeAssets::~FakeAssets() = default;

void FakeAssets::Put(const std::string& name, const std::string& bytes) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->Put(name, bytes);
}

std::string FakeAssets::Bytes(const std::string& name) const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    auto found = state_->assets.find(name);
    return found == state_->assets.end() ? std::string() : found->second.bytes;
}

// Empty for an unknown asset. A stored one has a tag even when its bytes are empty, two cases that
// Bytes cannot tell apart.
std::string FakeAssets::Tag(const std::string& name) const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    auto found = state_->assets.find(name);
    return found == state_->assets.end() ? std::string() : found->second.tag;
}

void FakeAssets::SpellTagHeader(const std::string& header) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->tagHeader = header;
}

void FakeAssets::Install() {
    std::weak_ptr<State> weak = state_;
    auto handler = [weak](const RecordedRequest& request, Route& out) {
        std::shared_ptr<State> state = weak.lock();
        if (!state)
            return AssetsAnswer(out, 500, "{}");
        std::lock_guard<std::mutex> lock(state->mutex);
        const std::vector<std::string> p = AssetPieces(request.path);
        const std::string& form = request.method == "POST" ? request.body : request.query;
        if (p.size() >= 2 && p[0] == "coupons") {
            if (request.method == "POST" && p.size() == 2) {
                if (FormField(form, "access_token").empty())
                    return AssetsAnswer(out, 401, "{}");
                const std::string num = FormField(form, "num");
                const std::string uses = FormField(form, "uses");
                std::string list = "[";
                // Without a number one coupon is made. With two made so far, num=3 answers ["C3",
                // "C4", "C5"]; num=0 answers an empty list.
                for (int i = 0; i < (num.empty() ? 1 : std::atoi(num.c_str())); ++i) {
                    const std::string code = "C" + std::to_string(++state->couponCount);
                    state->coupons[code] = {FormField(form, "data"),
                                            uses.empty()
                                                ? 1u
                                                : static_cast<unsigned>(std::strtoul(
                                                      std::string(uses).c_str(), nullptr, 10))};
                    list += (i ? ", \"" : "\"") + code + "\"";
                }
                return AssetsAnswer(out, 200, list + "]");
            }
            if (p.size() < 3)
                return AssetsAnswer(out, 404, "{}");
            auto coupon = state->coupons.find(p[2]);
            if (coupon == state->coupons.end())
                return AssetsAnswer(out, 404, "{\"error\": \"no coupon\"}");
            // Asking for the info must come before the redemption below, so that it uses nothing
            // up.
            if (p.size() == 4 && p[3] == "info")
                return AssetsAnswer(out, 200,
                                    "{\"uses\": " + std::to_string(coupon->second.uses) + "}");
            // Tested before the decrement, as the unsigned count would wrap from 0 to its largest
            // value.
            if (coupon->second.uses == 0)
                return AssetsAnswer(out, 410, "{\"error\": \"used\"}");
            --coupon->second.uses;
            return AssetsAnswer(out, 200, coupon->second.data);
        }
        if (p.size() < 3 || p[0] != "assets")
            return AssetsAnswer(out, 404, "{}");
        const std::string& name = p[2];
        if (request.method == "POST" && p.size() == 3) {
            if (FormField(form, "access_token").empty())
                return AssetsAnswer(out, 401, "{}");
            // Only the exact text "true" replaces an asset that exists.
            if (state->assets.count(name) && FormField(form, "override") != "true")
                return AssetsAnswer(out, 409, "{\"error\": \"exists\"}");
            state->Put(name, FormField(form, "data"));
            return AssetsAnswer(out, 200, "{}");
        }
        auto asset = state->assets.find(name);
        if (asset == state->assets.end())
            return AssetsAnswer(out, 404, "{\"error\": \"no asset\"}");
        const State::Asset& a = asset->second;
        // A name other than "size" gets the hash. std::hash gives equal bytes equal values within
        // one run, so the number must not be compared with one kept from another run.
        if (p.size() == 5 && p[3] == "metadata")
            return AssetsAnswer(
                out, 200,
                p[4] == "size"
                    ? "{\"size\": " + std::to_string(a.bytes.size()) + "}"
                    : "{\"hash\": \"" + std::to_string(std::hash<std::string>()(a.bytes)) + "\"}");
        if (p.size() == 4 && p[3] == "url")
            return AssetsAnswer(out, 200, "https://cdn.example/" + name, "text/plain");
        if (p.size() == 4 && p[3] == "rule")
            return AssetsAnswer(out, 200, "{\"rule\": \"everyone\"}");
        if (p.size() != 3)
            return AssetsAnswer(out, 404, "{}");
        // Added ahead of the answers below, so a 304 and a 206 carry the tag as well.
        if (!state->tagHeader.empty())
            out.headers.emplace_back(state->tagHeader, a.tag);
        // Compared as whole text, quotes included, and before the range, so an unchanged asset
        // answers 304 even to a ranged request.
        if (request.Header("If-None-Match") == a.tag)
            return AssetsAnswer(out, 304, "", "application/octet-stream");
        // The HTTP library cuts the slice of a "Range" out of the whole body
        // and writes its Content-Range; the fake only says it is partial.
        if (!request.Header("Range").empty())
            return AssetsAnswer(out, 206, a.bytes, "application/octet-stream");
        AssetsAnswer(out, 200, a.bytes, "application/octet-stream");
    };
    // No method is set here; the handler tells POST from the rest itself.
    for (const char* path : {"/assets/*", "/coupons/*"}) {
        Route route;
        route.path = path;
        route.handler = handler;
        server_.AddRoute(route);
    }
}

}  // namespace fake_services
