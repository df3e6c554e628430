#include "service/ios_billing/iap_ios_store_delegate.h"

#include <cstdio>
#include <utility>

#include "OnlineLibsUtils/String/String.h"
#include "internal/Console.h"
#include "price/Price.h"

namespace iap::ios_billing {

namespace psk = platform::storekit;

namespace {

// Shared by every delegate and kept for the whole process, as the price
// locale of the App Store's answer is the same whoever asked.
std::mutex s_localeLock;
std::optional<std::string> s_storeLocale;

void Dump(int32_t line, const std::string& text) {
    Console::LogDump(kLevelInfo, __FILE__, line, OnlineLibsUtils::Format("{}", text));
}

// The code point starting at `at` and its length in bytes; a broken
// sequence reads as one byte that is no blank.
std::pair<uint32_t, size_t> Decode(const std::string& text, size_t at) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    size_t length = lead < 0x80           ? 1
                    : (lead >> 5) == 0x6  ? 2
                    : (lead >> 4) == 0xE  ? 3
                    : (lead >> 3) == 0x1E ? 4
                                          : 0;
    if (length == 0 || at + length > text.size())
        return {0xFFFFFFFFu, 1};
    uint32_t cp = length == 1 ? lead : lead & (0x7F >> length);
    for (size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80)
            return {0xFFFFFFFFu, 1};
        cp = (cp << 6) | (byte(at + i) & 0x3F);
    }
    return {cp, length};
}

bool IsBlank(uint32_t cp) {
    return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
           (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F ||
           cp == 0x205F || cp == 0x3000;
}

}  // namespace

std::string TrimBlanks(const std::string& text) {
    size_t begin = 0;
    while (begin < text.size()) {
        const auto [cp, length] = Decode(text, begin);
        if (!IsBlank(cp))
            break;
        begin += length;
    }
    // The end of the last non-blank code point.
    size_t end = begin;
    for (size_t at = begin; at < text.size();) {
        const auto [cp, length] = Decode(text, at);
        at += length;
        if (!IsBlank(cp))
            end = at;
    }
    return text.substr(begin, end - begin);
}

StoreDelegate* StoreDelegate::init() {
    std::lock_guard<std::mutex> guard(m_lock);
    m_request.reset();
    m_state = 0;
    return this;
}

StoreDelegate::~StoreDelegate() {
    cancelProductsRequest();
}

void StoreDelegate::requestProductData(const std::vector<std::string>& productIds) {
    if (productIds.empty())
        return;
    std::shared_ptr<psk::ProductsRequest> request;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_state == 1)
            return;
        m_state = 1;
        request = std::allocate_shared<psk::ProductsRequest>(Allocator<psk::ProductsRequest>(),
                                                             productIds);
        m_request = request;
    }
    request->SetDelegate(this);
    request->Start();
}

void StoreDelegate::cancelProductsRequest() {
    std::shared_ptr<psk::ProductsRequest> request;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (!m_request)
            return;
        request = std::move(m_request);
        m_request.reset();
        m_state = 0;
    }
    request->SetDelegate(nullptr);
    request->Cancel();
}

int32_t StoreDelegate::getState() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_state;
}

ItemInfoTable StoreDelegate::getMerchantItemInfo() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_itemInfo;
}

int32_t StoreDelegate::buyProduct(const char* productId) {
    if (productId == nullptr)
        return -10002;
    const psk::ProductRef product = getProduct(productId);
    if (!product)
        return -12001;
    // Outside the lock: the queue may call observers that read the tables.
    psk::PaymentQueue::Default().AddPayment(product);
    return 0;
}

psk::ProductRef StoreDelegate::getProduct(const char* productId) const {
    if (productId == nullptr)
        return nullptr;
    std::lock_guard<std::mutex> guard(m_lock);
    const std::string_view id(productId);
    if (const auto found = m_productMap.find(id); found != m_productMap.end())
        return found->second;
    const auto offered = m_offeredProducts.find(id);
    return offered == m_offeredProducts.end() ? nullptr : offered->second;
}

void StoreDelegate::addProduct(const psk::ProductRef& product) {
    if (!product)
        return;
    std::lock_guard<std::mutex> guard(m_lock);
    m_offeredProducts.emplace(product->productIdentifier, product);
}

void StoreDelegate::setStoreLocaleFromProduct(const psk::Product& product) {
    std::lock_guard<std::mutex> guard(s_localeLock);
    if (!s_storeLocale)
        s_storeLocale = product.priceLocale;
}

std::optional<std::string> StoreDelegate::storeLocale() {
    std::lock_guard<std::mutex> guard(s_localeLock);
    return s_storeLocale;
}

void StoreDelegate::resetStoreLocaleForTesting() {
    std::lock_guard<std::mutex> guard(s_localeLock);
    s_storeLocale.reset();
}

int32_t StoreDelegate::localizePrice(double price, std::string& priceText,
                                     std::string& currencyCode, std::string& currencySymbol) {
    const std::optional<std::string> locale = storeLocale();
    if (locale) {
        const psk::LocaleParts parts = psk::ReadLocale(*locale);
        currencyCode = parts.currencyCode;
        priceText = LocalizePrice(parts.currencyCode.c_str(), parts.countryCode.c_str(),
                                  parts.languageCode.c_str(), price);
        currencySymbol = GetCurrencySymbol(parts.currencyCode.c_str());
    } else {
        priceText = LocalizePrice("UKN", "US", "en", price);
    }
    if (!priceText.empty() && !currencySymbol.empty())
        return 0;
    if (locale) {
        // A currency the store's own table lacks is shown as the system
        // formats it.
        psk::CurrencyText system = psk::FormatCurrency(*locale, price);
        priceText = std::move(system.text);
        currencyCode = std::move(system.currencyCode);
        currencySymbol = std::move(system.currencySymbol);
        return 0;
    }
    priceText = LocalizePrice("UKN", "US", "en", price);
    return 0;
}

void StoreDelegate::DidReceiveResponse(const std::vector<psk::ProductRef>& products,
                                       const std::vector<std::string>& invalidIdentifiers) {
    Dump(__LINE__, "Product found :\n");
    if (products.empty()) {
        Dump(__LINE__, "none\n");
    } else {
        {
            std::lock_guard<std::mutex> guard(s_localeLock);
            s_storeLocale.reset();
        }
        ItemInfoTable items;
        ProductTable productTable;
        for (uint32_t index = 0; index < products.size(); ++index) {
            const psk::ProductRef& product = products[index];
            // The stand-in's identifier is never nil; an empty one is the
            // nearest thing, and a product nobody can buy.
            if (!product || product->productIdentifier.empty()) {
                Console::Log(
                    kLevelMinor, kModeError, "IAP", __FILE__, __LINE__,
                    OnlineLibsUtils::Format("Item {} has invalid field, rejecting item", index));
                continue;
            }
            const std::string& id = product->productIdentifier;
            Dump(__LINE__, id);
            Dump(__LINE__, OnlineLibsUtils::Format("{}", product->price));
            productTable[id] = product;
            AppleItemInfo info;
            info.m_productId = id;
            if (product->localizedDescription) {
                info.m_description = TrimBlanks(*product->localizedDescription);
                Dump(__LINE__, info.m_description);
            } else {
                Dump(__LINE__, OnlineLibsUtils::Format("Description missing for {}", id));
            }
            if (product->localizedTitle) {
                info.m_title = *product->localizedTitle;
                Dump(__LINE__, info.m_title);
            } else {
                Dump(__LINE__, OnlineLibsUtils::Format("Title missing for {}", id));
            }
            setStoreLocaleFromProduct(*product);
            localizePrice(product->price, info.m_localizedPrice, info.m_currencyCode,
                          info.m_currencySymbol);
            info.m_price = product->price;
            info.m_locale = product->priceLocale.value_or("");
            items[id] = std::move(info);
        }
        std::lock_guard<std::mutex> guard(m_lock);
        m_itemInfo = std::move(items);
        m_productMap = std::move(productTable);
    }
    std::string missing = "Product not found :";
    if (invalidIdentifiers.empty())
        missing += "\nnone";
    for (const std::string& id : invalidIdentifiers)
        missing += "\n" + id;
    Dump(__LINE__, missing);
    std::lock_guard<std::mutex> guard(m_lock);
    m_request.reset();
    m_state = 2;
}

void StoreDelegate::DidFail(const psk::Error& error) {
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_request.reset();
    }
    std::fprintf(stderr, "%s\n", error.localizedDescription.value_or("").c_str());
    std::lock_guard<std::mutex> guard(m_lock);
    m_state = -1;
}

ReceiptDelegate::~ReceiptDelegate() {
    std::lock_guard<std::mutex> guard(m_lock);
    for (const auto& weak : m_refreshes)
        if (const auto refresh = weak.lock())
            refresh->SetDelegate(nullptr);
}

void ReceiptDelegate::startRefresh() {
    auto refresh =
        std::allocate_shared<psk::ReceiptRefreshRequest>(Allocator<psk::ReceiptRefreshRequest>());
    refresh->SetDelegate(this);
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // Ended refreshes are forgotten as new ones start.
        std::erase_if(m_refreshes, [](const auto& weak) { return weak.expired(); });
        m_refreshes.push_back(refresh);
    }
    refresh->Start();
}

void ReceiptDelegate::RequestDidFail(const psk::Error& error) {
    m_state.store(-1);
    Console::Log(kLevelMajor, kModeError, "IAP", __FILE__, __LINE__,
                 OnlineLibsUtils::Format("[Get App Receipt] {}, code: {}",
                                         error.localizedDescription.value_or(""),
                                         std::to_string(error.code)));
}

}  // namespace iap::ios_billing
