// The federation services' answers from any bytes, read as the message and
// friend-request lists, the alert stream's event, a coupon answer and a
// friend page: never a throw (the program has no exceptions), one member
// per distinct sender, and a page never larger than asked or than the list.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "fed_reply.h"
#include "online_json.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string body(reinterpret_cast<const char*>(data), size);
    IsKickAlert(body);
    ParseCouponAnswer(body);

    Json::Value root;
    std::vector<Json::Value> items;
    if (ParseOnlineJson(body, root, false, false) && root.isArray())
        for (const Json::Value& item : root)
            items.push_back(item);

    const Json::Value messages = BuildMessageList(items);
    std::set<std::string> senders;
    for (const Json::Value& item : items) {
        const std::string gift = FedMember(item, "gift_type");
        senders.insert(gift == "customer_care"   ? "CustomCare"
                       : gift == "hacker_redeem" ? "HackerRedeem"
                                                 : FedMember(item, "from"));
    }
    if (messages.size() != senders.size())
        std::abort();
    BuildFriendRequestList(items);

    std::vector<std::string> credentials;
    for (const Json::Value& item : items)
        credentials.push_back(FedMember(item, "credential"));
    const int64_t offset = size > 0 ? static_cast<int8_t>(data[0]) : 0;
    const int64_t count = size > 1 ? static_cast<int8_t>(data[1]) : 0;
    const Json::Value page = BuildFriendPage(credentials, offset, count);
    if (!page.isNull() &&
        (page.size() > static_cast<uint64_t>(count) || page.size() > credentials.size()))
        std::abort();
    return 0;
}
