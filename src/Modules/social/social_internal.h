// What the social screen's source files share.
#pragma once

class ISocialRequests;
class ISocialWorld;

namespace social_detail {
// The installed world, or one that answers every question with "no".
ISocialWorld& World();
// The installed requests, or null.
ISocialRequests* Requests();
// The screen is alive: an answer may reach it.
bool IsLive(const void* screen);
}  // namespace social_detail
