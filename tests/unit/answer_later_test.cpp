/*
 * Checks that all copies of a function made by answer_later share one responder: the first call
 * answers the page, a later one is ignored, and dropping the last copy unanswered sends an error.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/calls/call.h"

namespace {

using dorvi::runtime::answer_later;
using dorvi::runtime::CommandResult;
using dorvi::runtime::Json;
using dorvi::runtime::Responder;

// What reached the page, as "value" or "error: text".
struct Page {
  std::vector<std::string> answers;
  // The callback keeps a pointer to this page, so the page must outlive every copy of the answer.
  Responder responder() {
    return Responder("tts_speak", [this](const CommandResult& result) {
      answers.push_back(result.ok() ? result.value().dump() : "error: " + result.error());
    });
  }
};

TEST(AnswerLater, CopiesShareOneAnswer) {
  Page page;
  auto answer = answer_later(page.responder());
  auto copy = answer;
  copy(Json(nullptr));
  answer(Json("late"));
  EXPECT_EQ(page.answers, std::vector<std::string>{"null"});
}

TEST(AnswerLater, LastCopyDroppedUnansweredAnswersWithAnError) {
  Page page;
  {
    auto answer = answer_later(page.responder());
    auto copy = answer;
    // One copy is left and could still answer, so the error may come only when the scope ends.
    answer = nullptr;
    EXPECT_TRUE(page.answers.empty()) << "answered while a copy was left";
  }
  EXPECT_EQ(page.answers, std::vector<std::string>{"error: Command tts_speak was not answered"});
}

}  // namespace
