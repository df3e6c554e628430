// The Graph API's stateful fake, for the Facebook client: the player ("me")
// with the fields a request names, the player's friends page by page
// (offset and limit, a next link while more remain), users by "?ids=",
// scores kept per user (posted, deleted, listed under the application's
// id), the application's details, likes, and the posts of the feed,
// photos, videos and achievements (each answered with a new id). Every call
// must carry the player's access token, or it is answered as Facebook
// answers an invalid one: status 400 with an OAuthException. Answers on
// the routes of a FakeHttpsServer it is given; routes added after it still
// win, so a test can make one answer go wrong.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "fake_https.h"

namespace fake_services {

struct GraphUser {
    std::string id, name, firstName, lastName, gender;
};

struct GraphWorld {
    std::string accessToken;
    std::string appId;
    GraphUser me;
    std::vector<GraphUser> friends;
    // The scores the application's players have before the player posts.
    std::map<std::string, int64_t> scores;
    // Pictures are named BASE/pictures/<id><pictureExtension>; their bytes
    // are routes of the caller's.
    std::string pictureBase;
    // Not empty: the pictures' BASE instead, another server's (a hostile one).
    std::string picturesElsewhere;
    std::string pictureExtension = ".png";
    // Empty: the Graph answers every path of the server. "/graph": only the
    // paths below it (as "/graph/me"), so it can share a server whose other
    // routes answer the rest.
    std::string pathPrefix;
};

// A world read from JSON text: "access_token", "app_id", "picture_base",
// "picture_extension", "path_prefix", "me" and "friends" (users with "id",
// "name", "first_name", "last_name", "gender"), "scores" (id to number).
// False with `error` set on text of another shape.
bool ParseGraphWorld(const std::string& text, GraphWorld& world, std::string& error);

class FakeGraph {
public:
    FakeGraph(FakeHttpsServer& server, GraphWorld world);
    ~FakeGraph();
    void Install();

private:
    struct State;
    FakeHttpsServer& server_;
    std::shared_ptr<State> state_;
};

// The percent-decoded value of `key` in a query or form text; empty when
// absent.
std::string GraphParameter(const std::string& text, const std::string& key);

}  // namespace fake_services
