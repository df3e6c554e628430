// The pending-items cache: the catalogue items of purchases under way, kept
// across restarts in one enciphered file ("tcache.bin"). The record is the
// document's length (u64 LE), the document {"items": [...]} and the
// lower-case MD5 text of both, enciphered with XXTEA under the cache key
// (the platform setting "store.cacheKey", 32 hexadecimal digits). Every
// change writes a temporary file beside the cache, flushes and syncs it and
// renames it over the old one, so a crash leaves the old list or the new.
// Synchronous, on the thread that drives the store.
#pragma once

#include <cstdint>
#include <string>

namespace iap {

class StoreItemCRMArray;

inline constexpr int32_t kCacheEmpty = -201;
inline constexpr int32_t kCacheDamaged = -202;
inline constexpr int32_t kCacheCipherRefused = -203;
inline constexpr int32_t kCacheCannotOpen = -204;

int32_t EncodeCacheText(const std::string& text, std::string& out);
int32_t DecodeCacheText(const std::string& cipher, std::string& out);
// 0, -201 (empty), -202 (damaged: the file is emptied), -204.
int32_t GetPendingItems(StoreItemCRMArray& list, const std::string& path);
// 0; -203 when the cipher refuses the record, -204 when the file cannot be
// written (both keep the old file).
int32_t SaveItemInfoToCache(const std::string& itemJson, const std::string& path);
// 0 with the newest item of that content id; -201.
int32_t ReadItemInfoFromCache(const std::string& contentId, const std::string& path,
                              std::string& out);
// Removes the oldest item of that content id: 0, -201, -204.
int32_t EraseItemInfoFromCache(const std::string& contentId, const std::string& path);

// Writes `bytes` to a synced temporary file beside `path` and renames it
// over the old file: 0 or -204 (the old file stays).
int32_t WriteCacheFileAtomically(const std::string& path, const std::string& bytes);

// Test hook: called between the temporary file's sync and the rename.
using CacheWriteHook = void (*)(const std::string& temporaryPath);
void SetCacheWriteHookForTesting(CacheWriteHook hook);

}  // namespace iap
