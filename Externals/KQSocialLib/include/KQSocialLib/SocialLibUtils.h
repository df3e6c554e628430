// Free functions the social library's core and backends share: texts, a
// small table of open files, fields of separator-delimited texts, the
// String2Blob packing of the makers' network, the documents path, a wall
// clock, device facts, a synchronous download, reachability and the log
// entry points. Arrays they return are the caller's (delete[]). Every
// copier takes its destination's size and never writes past it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>

#include "KQSocialLib/MemoryStream.h"

namespace sociallib {

class SNSRequestState;

int SocialLibStrlen(const char* text);
// A null text compares as "".
int SocialLibStrcmp(const char* a, const char* b);
char* SocialLibStrdup(const char* text);
// Copy and append, cut to what `size` bytes hold with their terminator.
char* SocialLibStrcpy(char* destination, size_t size, const char* source);
char* SocialLibStrncpy(char* destination, size_t size, const char* source, size_t count);
char* SocialLibStrcat(char* destination, size_t size, const char* source);
int SocialLibAtoi(const char* text);
double SocialLibAtof(const char* text);
// Removes leading blanks (32 only) in place; null for null.
char* SocialLibTrimLeadingSpaces(char* text);
// `value` in `base` (2 to 36) into `buffer` of `size` bytes; the most
// negative value is written in full. Empty text when it does not fit.
char* SocialLibItoa(int value, char* buffer, size_t size, int base);

// Logging entry points that keep nothing.
const char* DebugLogFormat(const char* format);
int SocialLibLog(int channel, int level, const char* format, ...);
bool SocialLibLogRequest(int level, const SNSRequestState* request);

// Whole wall-clock seconds x 1000. The clock answers seconds since the
// epoch; tests may replace it (null restores the system's).
uint64_t SocialLibGetTimeMs();
void SetSocialLibClockForTesting(std::function<int64_t()> seconds);

// The documents folder, "/" and `fileName`, cut to `size` bytes; false
// when it did not fit.
bool SocialLibGetDocumentsPath(char* buffer, size_t size, const char* fileName);
// The hardware model ("hw.machine") and the system version as new arrays;
// answers the version.
char* SocialLibGetDeviceInfo(char** model, char** version);

// A synchronous GET of an http or https URL through the HTTP library, the
// peer verified against the setting "http.caFile" (else the system's
// store), 10 s, at most kDownloadCap bytes. Empty on any failure.
constexpr uint64_t kDownloadCap = 16u << 20;
CDynamicMemoryStream SocialLibDownloadUrl(const char* url);

// True only when the internet's reachability flags can be read and carry
// the reachable flag (2).
bool SocialLibIsNetworkReachable();

// A table of 8 open files, guarded by one lock; handles 1 to 8, 0 none.
int SocialLibFileOpen(const char* path, const char* mode);
void SocialLibFileClose(int handle);
size_t SocialLibFileRead(void* buffer, size_t size, size_t count, int handle);
size_t SocialLibFileWrite(const void* buffer, size_t size, size_t count, int handle);
int SocialLibFileSize(int handle);

// Field `field` (from 0) of `source`, fields split by `separator`, copied
// into `destination` of `size` bytes (cut to fit). Answers the field's
// start, or -1 when it is missing or empty.
int GetDelimitedFieldAt(const char* source, char* destination, size_t size, int field,
                        char separator);
// The same copy; answers 0.
int GetDelimitedField(const char* source, char* destination, size_t size, int field,
                      char separator);
// The field in a new array of its exact size (empty for a missing field).
int GetDelimitedFieldAlloc(const char* source, char** destination, int field, char separator);

// Packs bytes as 6-bit groups, least significant bit first, in the
// URL-safe alphabet (a-z A-Z 0-9 _ -), with one extra 0 group when the
// count is a non-zero multiple of 3.
char* String2Blob(const char* text);
char* String2Blob(const char* bytes, size_t count);

}  // namespace sociallib
