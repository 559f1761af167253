/*
 * Checks calls whose payload goes ahead of them. A payload is staged for a page and a command,
 * which gives a ticket; a short message, the turn, later brings that ticket, and claim moves the
 * payload into the turn's call. Pages are also issued keys, each spent once, and both keys and
 * staged payloads go when their page is forgotten. Two small functions recognise the messages that
 * start these steps by their prefix.
 */
#include "runtime/calls/call_upload.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

using dorvi::runtime::Bytes;
using dorvi::runtime::Call;
using dorvi::runtime::CommandResult;
using dorvi::runtime::Json;
using dorvi::runtime::Payload;
using dorvi::runtime::Responder;
using dorvi::runtime::StagedCalls;

// A call as the turn brings it: the command and no arguments yet.
Call turn_of(const std::string& command) {
  // The arguments start as an empty object, so a test can see whether claim filled them in or left
  // them alone.
  return Call{command, Json::object(), "main", "main", "https://panel/", Responder(command, [](const CommandResult&) {})};
}

// The first newline ends the ticket, and later ones belong to the message, which may carry text
// after its JSON.
TEST(StagedTurn, SplitsTicketFromTheMessage) {
  auto turn = dorvi::runtime::staged_turn("staged:17\n{\"secret\":\"s\"}\nrest");
  ASSERT_TRUE(turn);
  EXPECT_EQ(turn->ticket, "17");
  EXPECT_EQ(turn->message, "{\"secret\":\"s\"}\nrest");
}

// The prefix must stand at the very start in lower case, with a ticket that is not empty and a
// newline after it.
TEST(StagedTurn, OtherMessagesAreNoTurn) {
  for (const char* text : {"{\"secret\":\"s\"}", "staged:17", "staged:\n{}", " staged:1\n{}", "Staged:1\n{}", ""})
    EXPECT_FALSE(dorvi::runtime::staged_turn(text)) << text;
}

// A successful claim removes the entry, so repeating the same turn finds nothing and size falls to
// 0.
TEST(StagedCalls, TurnGetsTheStagedPayloadOnce) {
  StagedCalls staged;
  std::string ticket = staged.stage("main", "dorvi_update_chunk", Json{{"data", "QUJD"}});
  Call first = turn_of("dorvi_update_chunk");
  ASSERT_TRUE(staged.claim("main", ticket, first));
  EXPECT_EQ(std::get<Json>(first.payload), (Json{{"data", "QUJD"}}));
  Call again = turn_of("dorvi_update_chunk");
  EXPECT_FALSE(staged.claim("main", ticket, again));
  EXPECT_EQ(staged.size(), 0u);
}

TEST(StagedCalls, TicketsAreDistinctAndKeepTheirOwnPayload) {
  StagedCalls staged;
  std::string a = staged.stage("main", "c", Json{{"n", 1}});
  std::string b = staged.stage("main", "c", Bytes{1, 2});
  EXPECT_NE(a, b);
  // Claimed in the reverse order of staging: the ticket finds the payload, not its place in a
  // queue.
  Call second = turn_of("c");
  ASSERT_TRUE(staged.claim("main", b, second));
  EXPECT_EQ(std::get<Bytes>(second.payload), (Bytes{1, 2}));
  Call first = turn_of("c");
  ASSERT_TRUE(staged.claim("main", a, first));
  EXPECT_EQ(std::get<Json>(first.payload), (Json{{"n", 1}}));
}

// A turn from another window, for another command or with an unknown
// ticket gets nothing, and the staged call still waits for its own turn.
TEST(StagedCalls, ForeignTurnsClaimNothing) {
  struct Case {
    const char* page;
    const char* command;
    bool same_ticket;
  };
  for (const Case& turn : {Case{"other", "dorvi_update_chunk", true}, Case{"main", "app.version", true},
                           Case{"main", "dorvi_update_chunk", false}}) {
    StagedCalls staged;
    std::string ticket = staged.stage("main", "dorvi_update_chunk", Json{{"data", "QUJD"}});
    Call call = turn_of(turn.command);
    // A single call is staged, so its ticket with "0" added matches nothing.
    EXPECT_FALSE(staged.claim(turn.page, turn.same_ticket ? ticket : ticket + "0", call)) << turn.page;
    // A failed claim must leave the arguments as they were.
    EXPECT_EQ(std::get<Json>(call.payload), Json::object());
    Call own = turn_of("dorvi_update_chunk");
    EXPECT_TRUE(staged.claim("main", ticket, own)) << turn.page << " " << turn.command;
  }
}

TEST(StagedCalls, ForgettingAPageDropsOnlyItsCalls) {
  StagedCalls staged;
  std::string gone = staged.stage("main", "c", Json::object());
  std::string kept = staged.stage("other", "c", Json::object());
  staged.forget_page("main");
  Call call = turn_of("c");
  EXPECT_FALSE(staged.claim("main", gone, call));
  EXPECT_TRUE(staged.claim("other", kept, call));
}

TEST(UploadKeyRequest, SplitsTheMessageFromThePrefix) {
  EXPECT_EQ(dorvi::runtime::upload_key_request("upload-key\n{\"a\":1}"), "{\"a\":1}");
  for (const char* text : {"upload-key", "upload-key{}", "{\"upload-key\":1}", "staged:1\n{}"})
    EXPECT_FALSE(dorvi::runtime::upload_key_request(text)) << text;
}

TEST(StagedCalls, AKeyIsGoodForOneUploadOfItsOwnPage) {
  StagedCalls staged;
  auto key = staged.issue_key("main");
  ASSERT_TRUE(key);
  EXPECT_EQ(key->size(), 32u);
  // A failed attempt from another page must not use the key up, since its own page spends it
  // below.
  EXPECT_FALSE(staged.spend_key("other", *key));
  EXPECT_FALSE(staged.spend_key("main", ""));
  EXPECT_TRUE(staged.spend_key("main", *key));
  EXPECT_FALSE(staged.spend_key("main", *key));
}

TEST(StagedCalls, KeysAreBoundedPerPageAndForgottenWithIt) {
  StagedCalls staged;
  std::vector<std::string> keys;
  for (std::size_t i = 0; i < StagedCalls::keys_per_page; ++i) keys.push_back(staged.issue_key("main").value());
  EXPECT_EQ(std::set<std::string>(keys.begin(), keys.end()).size(), keys.size());
  // The limit counts unspent keys: at keys_per_page a further request gets none, and spending one
  // makes room again. Another page has its own count.
  EXPECT_FALSE(staged.issue_key("main"));
  auto other = staged.issue_key("other");
  ASSERT_TRUE(other);
  ASSERT_TRUE(staged.spend_key("main", keys.back()));
  EXPECT_TRUE(staged.issue_key("main"));
  staged.forget_page("main");
  // This key was still unspent, as keys.back() was the one used above, so it is the forgetting
  // that voids it.
  EXPECT_FALSE(staged.spend_key("main", keys.front()));
  EXPECT_TRUE(staged.spend_key("other", *other));
}

}  // namespace
