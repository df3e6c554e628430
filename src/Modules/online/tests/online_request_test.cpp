// The online request record: its fresh values, copies that keep the state
// and the target, the reuse reset, the callback that a null one does not
// replace, and the keychain text the Game Center backend reads.
#include "online_request.h"

#include <gtest/gtest.h>

#include "Nimbra/KeychainStore.h"
#include "temp_sandbox.h"

namespace {

TEST(OnlineRequest, FreshCopiedAndReset) {
    COnlineRequest fresh;
    EXPECT_EQ(fresh.target, COnlineRequest::kNoTarget);
    EXPECT_EQ(fresh.GetOpcode(), COnlineRequest::kNoRequest);
    EXPECT_FALSE(fresh.HasOpcode());
    EXPECT_EQ(fresh.GetState(), 0);
    // Param returns a reference that can be written through, as the assignment to "socialType"
    // below does.
    EXPECT_TRUE(fresh.Param("missing").isNull());
    EXPECT_TRUE(fresh.params.isObject()) << "a null parameter set becomes an object";

    COnlineRequest done;
    done.SetOpcode(78);
    done.target = COnlineRequest::kSocial;
    done.Param("socialType") = 4;
    done.response = Json::Value(Json::arrayValue);
    done.response.append(1);
    done.result = -40001;
    done.SetState(COnlineRequest::kDone);
    // Being const, the copy also shows that the parameters can be read through GetParams without
    // changing the request.
    const COnlineRequest copy(done);
    EXPECT_EQ(copy.GetState(), COnlineRequest::kDone);
    EXPECT_EQ(copy.target, COnlineRequest::kSocial);
    EXPECT_EQ(copy.GetParams()["socialType"].asInt(), 4);
    COnlineRequest assigned;
    // Assigned after its declaration, so this runs the assignment operator and not the copy
    // constructor checked above.
    assigned = done;
    EXPECT_EQ(assigned.GetState(), COnlineRequest::kDone);
    EXPECT_EQ(assigned.GetOpcode(), 78);
    EXPECT_EQ(assigned.result, -40001);
    EXPECT_EQ(assigned.response.size(), 1u);

    int calls = 0;
    assigned.SetCallback([&](const COnlineResponse&) { ++calls; });
    assigned.SetContext(&calls);
    assigned.Reset();
    EXPECT_TRUE(assigned.params.isObject() && assigned.params.empty());
    // Reset empties the response but keeps its kind: the array holding 1 becomes an empty array
    // and not a null value.
    EXPECT_TRUE(assigned.response.isArray() && assigned.response.empty());
    EXPECT_EQ(assigned.target, COnlineRequest::kNoTarget);
    EXPECT_EQ(assigned.GetState(), 0);
    EXPECT_EQ(assigned.GetOpcode(), COnlineRequest::kNoRequest);
    EXPECT_EQ(assigned.result, 0);
    EXPECT_EQ(assigned.extra, nullptr);
    // Completing a request that has no callback must simply do nothing.
    assigned.Complete();
    EXPECT_EQ(calls, 0) << "the reset dropped the callback";

    COnlineRequest plain;
    // A number has no members to empty, so this covers the case the array above does not.
    plain.response = 7;
    plain.Reset();
    EXPECT_EQ(plain.response, Json::Value(7)) << "a plain value is left as it is";
}

TEST(OnlineRequest, CompleteHandsBackTheOutcomeAndChangesNoState) {
    COnlineRequest request;
    // These two integers only lend distinct addresses, so a mix-up between the context and the
    // user data would show.
    int context = 0;
    int user = 0;
    COnlineResponse seen;
    int calls = 0;
    request.SetCallback([&](const COnlineResponse& response) {
        // Copied, because the reference is only known to be valid during the call.
        seen = response;
        ++calls;
    });
    // Passing null leaves the callback in place; Reset is what removes one.
    request.SetCallback(nullptr);
    request.SetOpcode(80);
    request.SetContext(&context);
    request.userData = &user;
    request.result = -10009;
    request.response["User"] = "x";
    request.Param("request_id") = "r1";
    request.Complete();
    ASSERT_EQ(calls, 1) << "the null callback left the first one";
    EXPECT_EQ(seen.opcode, 80);
    EXPECT_EQ(seen.result, -10009);
    EXPECT_EQ(seen.extra, &context);
    EXPECT_EQ(seen.userData, &user);
    EXPECT_EQ(seen.message, "");
    EXPECT_EQ(seen.response["User"].asString(), "x");
    EXPECT_EQ(seen.params["request_id"].asString(), "r1");
    // Completing only reports the outcome. Moving the request to kDone is a separate SetState
    // call.
    EXPECT_EQ(request.GetState(), 0);
}

TEST(OnlineRequest, KeychainTextsOfTheSharedStore) {
    platform::testing::TempSandbox sandbox("online-request-keychain");
    // Asserted first, so the keychain is not touched when the sandbox could not be set up.
    ASSERT_TRUE(sandbox.Ok());
    // A null name and an unknown name both give an empty text, so a caller cannot tell a missing
    // entry from an empty one.
    EXPECT_EQ(GetKeychainString(nullptr), "");
    EXPECT_EQ(GetKeychainString("online-request-test-missing"), "");
    ASSERT_EQ(KeychainStore::GetInstance().SetShared("online-request-test", "v1"), 0);
    EXPECT_EQ(GetKeychainString("online-request-test"), "v1");
    KeychainStore::GetInstance().DeleteShared("online-request-test");
    // Reading again after the delete shows that the earlier "v1" is not kept anywhere outside the
    // store.
    EXPECT_EQ(GetKeychainString("online-request-test"), "");
}

}  // namespace
