// The messaging interface: push endpoints per transport, messages to one
// user or several, the inbox and named lists, for an account with a token
// of scope "message". The client owns it.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Nimbra/NimbraServiceFrame.h"

extern const ServiceDescription kFerrinService;

// A message given field by field; empty members are not sent. The caller
// keeps it alive until an asynchronous call has completed.
struct MessageFields {
    std::string from;
    std::string body;
    std::string replyTo;
    std::string attachment;
    std::string sound;
    std::string launchButton;
    std::string templateName;
    std::string templateArgs;
    std::map<std::string, std::string> extras;
};

class Nimbra_Ferrin : public ServiceFrame {
public:
    explicit Nimbra_Ferrin(std::weak_ptr<Nimbra> client);

    // The transport's path word ("c2dm", "apns", "inbox", "secured", "wns",
    // "mpns", "gcm", "adm"); empty outside 0-7.
    static const char* TransportWord(int32_t transport);
    // Whether a retrieved message may move the client's data centre: only
    // one read from the secured transport, which players cannot write to,
    // and with no sender.
    static bool MayMoveDataCenter(int32_t transport, const Json::Value& message);
    // Hands the data-centre messages of a retrieved inbox to the selection
    // and leaves the others in `messages`; the ids of the consumed ones that
    // have a text id, to delete on the server.
    static std::vector<std::string> SortInbox(int32_t transport, DataCenterSelection& selection,
                                              std::vector<NimbraResponse>* messages);

    // Request forms, types 3501-3511; the list forms store the messages and
    // return the parser's status.
    int32_t RunRequest(NimbraRequest& request);
    // A queued argument-form record of 3501-3511.
    bool RunQueued(NimbraAsyncRequest& call, int32_t* status);

    // Argument forms.
    int32_t RegisterEndpoint(int32_t accountType, const std::string& endpoint, int32_t transport,
                             bool async, NimbraArgumentCallback callback, void* userData);
    int32_t SendMessageToUser(int32_t accountType, int32_t transport,
                              const std::string& receiverUserName, int32_t receiverCredentialType,
                              const std::string& replaceLabel, int32_t delay,
                              const MessageFields* fields, const char* payload,
                              int32_t payloadLength, bool alert, bool async,
                              NimbraArgumentCallback callback, void* userData);
    int32_t SendMessageToUsers(int32_t accountType, const Json::Value& credentials,
                               const MessageFields* fields, const char* payload,
                               int32_t payloadLength, bool async, NimbraArgumentCallback callback,
                               void* userData);
    // Every message, the data-centre ones included.
    int32_t RetrieveMessages(int32_t accountType, int32_t transport,
                             std::vector<NimbraResponse>* messages, bool deleteAfterRetrieval,
                             bool async, NimbraArgumentCallback callback, void* userData);
    int32_t DeleteMessage(int32_t accountType, int32_t transport, const std::string& messageId,
                          bool async, NimbraArgumentCallback callback, void* userData);
    int32_t UnregisterDevices(int32_t accountType, int32_t transport, bool async,
                              NimbraArgumentCallback callback, void* userData);
    // `deleteAfterRetrieval` is carried in the record and has no effect.
    int32_t RetrieveMessage(int32_t accountType, int32_t transport, const std::string& messageId,
                            std::vector<NimbraResponse>* messages, bool deleteAfterRetrieval,
                            bool async, NimbraArgumentCallback callback, void* userData);
    // `messageIds` as the service takes them; empty deletes every message.
    int32_t DeleteMessages(int32_t accountType, int32_t transport, const std::string& messageIds,
                           bool async, NimbraArgumentCallback callback, void* userData);
    int32_t UpdateListSubscription(int32_t accountType, const std::string& listName,
                                   bool unsubscribe, bool async, NimbraArgumentCallback callback,
                                   void* userData);
    int32_t SubscribeToList(int32_t accountType, const std::string& listName, bool async,
                            NimbraArgumentCallback callback, void* userData);
    int32_t UnsubscribeFromList(int32_t accountType, const std::string& listName, bool async,
                                NimbraArgumentCallback callback, void* userData);
    int32_t ShowSubscriptions(int32_t accountType, std::vector<NimbraResponse>* lists, bool async,
                              NimbraArgumentCallback callback, void* userData);
    int32_t ListRegisteredDevices(int32_t accountType, int32_t transport,
                                  std::vector<NimbraResponse>* devices, bool async,
                                  NimbraArgumentCallback callback, void* userData);

protected:
    std::shared_ptr<BaseServiceManager> MakeManager(const std::string& host,
                                                    const std::string& clientId) override;

private:
    // One exchange with the catalogue's arguments; a token given in `args`
    // is used as it is, else the account's for "message". `list` receives
    // the parsed answer of the list operations (their status).
    int32_t Exchange(int32_t type, Json::Value args, NimbraRequest* request,
                     std::vector<NimbraResponse>* list, int32_t* parseStatus);
    int32_t Token(int32_t accountType, std::string* token);
    // Argument forms: the checks, then queued or run now.
    int32_t ArgumentForm(int32_t type, int32_t accountType, const Json::Value& args,
                         std::initializer_list<const std::string*> nonEmpty,
                         std::vector<NimbraResponse>* list, const MessageFields* fields, bool async,
                         NimbraArgumentCallback callback, void* userData);
};
