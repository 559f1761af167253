/*
 * Checks what a download's notice offers at each stage and that its buttons can be told apart from
 * the keyboard. The table drives download_offer with a stage and whether the user has closed the
 * notice. The later tests pass button labels through mnemonic, for the notices and for the
 * question asked while downloads are running.
 */
#include "runtime/window/download_notice.h"

#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>

#include "runtime/window/download_text.h"

namespace {

using dorvi::runtime::download_action_label;
using dorvi::runtime::download_offer;
using dorvi::runtime::DownloadAction;
using dorvi::runtime::DownloadStage;
using dorvi::runtime::NoticeKind;
using dorvi::runtime::running_downloads_question;

struct OfferCase {
  const char* name;
  DownloadStage stage;
  bool dismissed;
  bool shown;
  // Compared only when `shown` is true; rows that show nothing fill in progress and no actions
  // just to complete the struct.
  NoticeKind kind;
  std::vector<DownloadAction> actions;
};

void PrintTo(const OfferCase& c, std::ostream* os) { *os << c.name; }

class DownloadOffer : public testing::TestWithParam<OfferCase> {};

TEST_P(DownloadOffer, ShowsWhatTheUserCanDoNow) {
  const auto& c = GetParam();
  auto offer = download_offer(c.stage, c.dismissed);
  // Must be an ASSERT: the lines below read the offer, which a mere EXPECT would let them reach
  // when it is missing.
  ASSERT_EQ(offer.has_value(), c.shown);
  if (!offer) return;
  EXPECT_EQ(offer->kind, c.kind);
  EXPECT_EQ(offer->actions, c.actions);
}

// Closing the notice silences only the running stage. Saved and failed appear even after that,
// since the outcome is news to the user, and cancelled shows nothing either way.
INSTANTIATE_TEST_SUITE_P(
    Table, DownloadOffer,
    testing::Values(
        OfferCase{"RunningOffersCancel", DownloadStage::running, false, true, NoticeKind::progress,
                  {DownloadAction::cancel}},
        OfferCase{"RunningClosedStaysClosed", DownloadStage::running, true, false, NoticeKind::progress, {}},
        OfferCase{"SavedOffersOpenAndFolder", DownloadStage::saved, false, true, NoticeKind::done,
                  {DownloadAction::open, DownloadAction::show_in_folder}},
        OfferCase{"SavedAfterClosingShowsAgain", DownloadStage::saved, true, true, NoticeKind::done,
                  {DownloadAction::open, DownloadAction::show_in_folder}},
        OfferCase{"FailedSaysSo", DownloadStage::failed, false, true, NoticeKind::failure, {}},
        OfferCase{"FailedAfterClosingSaysSo", DownloadStage::failed, true, true, NoticeKind::failure, {}},
        OfferCase{"CancelledSaysNothing", DownloadStage::cancelled, false, false, NoticeKind::progress, {}},
        OfferCase{"CancelledAfterClosingSaysNothing", DownloadStage::cancelled, true, false, NoticeKind::progress,
                  {}}),
    [](const testing::TestParamInfo<OfferCase>& info) { return std::string(info.param.name); });

// The letter after the one '_' of a label, lower case; '\0' when there is
// not exactly one.
char mnemonic(const std::string& label) {
  // "_Open" gives 'o' and "Show in _Folder" gives 'f', while "Open", "Open_" and "_Open _it" all
  // give '\0'.
  auto at = label.find('_');
  if (at == std::string::npos || at + 1 >= label.size() || label.find('_', at + 1) != std::string::npos) return '\0';
  // The cast to unsigned char is needed because std::tolower is undefined for negative values,
  // which bytes outside ASCII can be as plain char.
  return static_cast<char>(std::tolower(static_cast<unsigned char>(label[at + 1])));
}

// Alt and a letter press a button: two buttons shown together must not
// share one.
TEST(DownloadButtons, EachNoticeHasOneMnemonicPerButtonAndNoneTwice) {
  // Cancelled is left out because it has no offer, and the ASSERT below would fail. Failed has an
  // offer without buttons, so its inner loop does nothing.
  for (auto stage : {DownloadStage::running, DownloadStage::saved, DownloadStage::failed}) {
    auto offer = download_offer(stage, false);
    ASSERT_TRUE(offer);
    std::set<char> letters;
    for (auto action : offer->actions) {
      char letter = mnemonic(download_action_label(action));
      EXPECT_NE(letter, '\0') << download_action_label(action);
      // insert reports false for a letter already in the set. The set is new for each stage, so
      // separate notices may reuse a letter.
      EXPECT_TRUE(letters.insert(letter).second) << download_action_label(action);
    }
  }
}

TEST(RunningDownloadsQuestion, SaysHowManyAndOffersTwoDistinctAnswers) {
  for (std::size_t running : {1u, 2u, 7u}) {
    auto question = running_downloads_question(running);
    // Compares two truths: the title holds the number exactly when there is more than one
    // download. For 1 it must not contain "1".
    EXPECT_EQ(question.title.find(std::to_string(running)) != std::string::npos, running > 1) << question.title;
    EXPECT_NE(mnemonic(question.stop), '\0') << question.stop;
    EXPECT_NE(mnemonic(question.keep), '\0') << question.keep;
    EXPECT_NE(mnemonic(question.stop), mnemonic(question.keep));
  }
}

}  // namespace
