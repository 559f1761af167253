#include "runtime/window/download_dialog_gate.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using dorvi::runtime::SaveDialogGate;

// A day of one window, a letter an event: 's' a download starts (and shows
// its dialog if admitted), 'a' the open dialog answers, 'i' the user
// presses a key or button on the page. `admitted` has one letter per start:
// 'y' it asks where to save, 'n' it is refused.
struct GateCase {
  const char* name;
  std::string events;
  std::string admitted;
};

void PrintTo(const GateCase& c, std::ostream* os) { *os << c.name; }

class SaveDialogGateTable : public testing::TestWithParam<GateCase> {};

TEST_P(SaveDialogGateTable, OneDialogAtATimeAndThenOnlyAfterAPress) {
  SaveDialogGate gate;
  std::string admitted;
  for (char event : GetParam().events) {
    if (event == 's') admitted += gate.admit() ? 'y' : 'n';
    if (event == 'a') gate.done_asking();
    if (event == 'i') gate.user_input();
  }
  EXPECT_EQ(admitted, GetParam().admitted) << GetParam().events;
}

INSTANTIATE_TEST_SUITE_P(
    Table, SaveDialogGateTable,
    testing::Values(GateCase{"FirstAsksWithoutAPress", "s", "y"},
                    GateCase{"FloodGetsOneDialog", "sssss", "ynnnn"},
                    GateCase{"NoneAfterTheAnswerWithoutAPress", "sasss", "ynnn"},
                    GateCase{"APressAfterTheAnswerLetsOneMore", "sais", "yy"},
                    GateCase{"APressLetsOnlyOneDialog", "saiss", "yyn"},
                    GateCase{"EachPressAnotherOne", "saisaisas", "yyyn"},
                    GateCase{"APressWhileTheDialogIsUpCountsForNothing", "sias", "yn"},
                    GateCase{"PressesBeforeTheFirstLetOnlyOne", "iiss", "yn"},
                    GateCase{"ManyPressesOneDialog", "saiiiss", "yyn"},
                    GateCase{"RefusedOnesDoNotHoldTheGate", "ssaiss", "ynyn"}),
    [](const testing::TestParamInfo<GateCase>& info) { return std::string(info.param.name); });

}  // namespace
