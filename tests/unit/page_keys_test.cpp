/*
 * Pins down how key presses, DOM key names and mouse buttons become an optional PageKey, and how a
 * zoom key turns one zoom level into the next. Tables feed the key tests, with std::nullopt for
 * input that must stay unmapped. GDK keyvals and DOM names go through two separate functions that
 * accept different sets of keys. The zoom tests pass plain numbers to zoom_after, so they need no
 * window.
 */
#include "runtime/window/page_keys.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using dorvi::runtime::PageKey;
using dorvi::runtime::page_key_for;
using dorvi::runtime::zoom_after;

struct KeyCase {
  const char* name;
  guint keyval;
  // An int because joining two GDK flags with | gives an int in C++, which does not convert back
  // to the enum by itself; the test casts it at the call.
  int state;
  std::optional<PageKey> expected;
};

constexpr int ctrl = GDK_CONTROL_MASK;
constexpr int shift = GDK_SHIFT_MASK;
constexpr int alt = GDK_MOD1_MASK;

// GoogleTest finds this through the argument's namespace and prints the row's name when a case
// fails, instead of the struct's raw bytes.
void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }

class PageKeyFor : public testing::TestWithParam<KeyCase> {};

// Lock keys in the state must not change the answer, but an extra real modifier must: Ctrl+0 with
// Num Lock still resets the zoom, Ctrl+Shift+0 gives nothing.
TEST_P(PageKeyFor, MapsOnlyTheBrowserKeys) {
  EXPECT_EQ(page_key_for(GetParam().keyval, static_cast<GdkModifierType>(GetParam().state)), GetParam().expected);
}

// Caps Lock turns the keyval into R without Shift, so the Shift bit, not the letter's case, tells
// a plain reload from one that bypasses the cache. Shift is let through for plus, which many
// layouts type with it. With Num Lock on, the keypad's left arrow arrives as the digit KP_4 and
// must not go back.
INSTANTIATE_TEST_SUITE_P(
    Table, PageKeyFor,
    testing::Values(
        KeyCase{"CtrlR", GDK_KEY_r, ctrl, PageKey::reload},
        KeyCase{"CtrlRWithCapsLock", GDK_KEY_R, ctrl | GDK_LOCK_MASK, PageKey::reload},
        KeyCase{"F5", GDK_KEY_F5, 0, PageKey::reload},
        KeyCase{"CtrlShiftR", GDK_KEY_R, ctrl | shift, PageKey::reload_bypassing_cache},
        KeyCase{"ShiftF5", GDK_KEY_F5, shift, PageKey::reload_bypassing_cache},
        KeyCase{"CtrlF5", GDK_KEY_F5, ctrl, PageKey::reload_bypassing_cache},
        KeyCase{"CtrlPlusTypedWithShift", GDK_KEY_plus, ctrl | shift, PageKey::zoom_in},
        KeyCase{"CtrlEquals", GDK_KEY_equal, ctrl, PageKey::zoom_in},
        KeyCase{"CtrlKeypadPlus", GDK_KEY_KP_Add, ctrl, PageKey::zoom_in},
        KeyCase{"CtrlMinus", GDK_KEY_minus, ctrl, PageKey::zoom_out},
        KeyCase{"CtrlKeypadMinus", GDK_KEY_KP_Subtract, ctrl, PageKey::zoom_out},
        KeyCase{"Ctrl0", GDK_KEY_0, ctrl, PageKey::zoom_reset},
        KeyCase{"CtrlKeypad0", GDK_KEY_KP_0, ctrl, PageKey::zoom_reset},
        KeyCase{"CtrlWithNumLock0", GDK_KEY_0, ctrl | GDK_MOD2_MASK, PageKey::zoom_reset},
        KeyCase{"AltLeft", GDK_KEY_Left, alt, PageKey::back},
        KeyCase{"AltRight", GDK_KEY_Right, alt, PageKey::forward},
        KeyCase{"AltKeypadLeft", GDK_KEY_KP_Left, alt, PageKey::back},
        KeyCase{"AltKeypadRight", GDK_KEY_KP_Right, alt, PageKey::forward},
        KeyCase{"AltLeftWithNumLock", GDK_KEY_Left, alt | GDK_MOD2_MASK, PageKey::back},
        KeyCase{"BackKey", GDK_KEY_Back, 0, PageKey::back},
        KeyCase{"ForwardKey", GDK_KEY_Forward, 0, PageKey::forward},
        KeyCase{"PlainLeft", GDK_KEY_Left, 0, std::nullopt},
        KeyCase{"ShiftAltLeft", GDK_KEY_Left, alt | shift, std::nullopt},
        KeyCase{"CtrlAltRight", GDK_KEY_Right, ctrl | alt, std::nullopt},
        KeyCase{"CtrlLeft", GDK_KEY_Left, ctrl, std::nullopt},
        KeyCase{"AltUp", GDK_KEY_Up, alt, std::nullopt},
        KeyCase{"AltKeypad4WithNumLock", GDK_KEY_KP_4, alt | GDK_MOD2_MASK, std::nullopt},
        KeyCase{"CtrlBackKey", GDK_KEY_Back, ctrl, std::nullopt},
        KeyCase{"PlainR", GDK_KEY_r, 0, std::nullopt},
        KeyCase{"PlainPlus", GDK_KEY_plus, shift, std::nullopt},
        KeyCase{"Plain0", GDK_KEY_0, 0, std::nullopt},
        KeyCase{"CtrlAltR", GDK_KEY_r, ctrl | GDK_MOD1_MASK, std::nullopt},
        KeyCase{"CtrlSuperPlus", GDK_KEY_plus, ctrl | GDK_SUPER_MASK, std::nullopt},
        KeyCase{"AltF5", GDK_KEY_F5, GDK_MOD1_MASK, std::nullopt},
        KeyCase{"CtrlShift0", GDK_KEY_0, ctrl | shift, std::nullopt},
        KeyCase{"CtrlS", GDK_KEY_s, ctrl, std::nullopt},
        KeyCase{"F6", GDK_KEY_F6, 0, std::nullopt}),
    [](const testing::TestParamInfo<KeyCase>& info) { return std::string(info.param.name); });

struct DomKeyCase {
  const char* name;
  const char* key;
  dorvi::runtime::DomModifiers modifiers;
  std::optional<PageKey> expected;
};

void PrintTo(const DomKeyCase& c, std::ostream* os) { *os << c.name; }

class PageKeyForDom : public testing::TestWithParam<DomKeyCase> {};

TEST_P(PageKeyForDom, MapsTheArrowKeysTheEngineKeeps) {
  EXPECT_EQ(dorvi::runtime::page_key_for_dom(GetParam().key, GetParam().modifiers), GetParam().expected);
}

// Alt must be the sole modifier and the name the DOM one: ArrowLeft goes back, GDK's Left does
// not. Ctrl+R gives nothing here although page_key_for maps it.
INSTANTIATE_TEST_SUITE_P(
    Table, PageKeyForDom,
    testing::Values(DomKeyCase{"AltArrowLeft", "ArrowLeft", {.alt = true}, PageKey::back},
                    DomKeyCase{"AltArrowRight", "ArrowRight", {.alt = true}, PageKey::forward},
                    DomKeyCase{"ArrowLeft", "ArrowLeft", {}, std::nullopt},
                    DomKeyCase{"AltShiftArrowLeft", "ArrowLeft", {.alt = true, .shift = true}, std::nullopt},
                    DomKeyCase{"CtrlAltArrowRight", "ArrowRight", {.alt = true, .ctrl = true}, std::nullopt},
                    DomKeyCase{"AltMetaArrowLeft", "ArrowLeft", {.alt = true, .meta = true}, std::nullopt},
                    DomKeyCase{"AltArrowUp", "ArrowUp", {.alt = true}, std::nullopt},
                    DomKeyCase{"AltArrowDown", "ArrowDown", {.alt = true}, std::nullopt},
                    DomKeyCase{"AltLeftAsAKeyvalName", "Left", {.alt = true}, std::nullopt},
                    DomKeyCase{"CtrlR", "r", {.ctrl = true}, std::nullopt},
                    DomKeyCase{"Empty", "", {.alt = true}, std::nullopt}),
    [](const testing::TestParamInfo<DomKeyCase>& info) { return std::string(info.param.name); });

// On X11, 8 and 9 are the usual back and forward buttons, while 4 to 7 stand for scrolling.
TEST(PageKeyForButton, BackAndForwardButtonsOnly) {
  using dorvi::runtime::page_key_for_button;
  EXPECT_EQ(page_key_for_button(8), PageKey::back);
  EXPECT_EQ(page_key_for_button(9), PageKey::forward);
  for (guint other : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 10u})
    EXPECT_EQ(page_key_for_button(other), std::nullopt) << other;
}

TEST(ZoomAfter, StepsAlongTheLadderAndStopsAtItsEnds) {
  EXPECT_DOUBLE_EQ(zoom_after(PageKey::zoom_in, 1.0), 1.1);
  EXPECT_DOUBLE_EQ(zoom_after(PageKey::zoom_in, 1.1), 1.25);
  EXPECT_DOUBLE_EQ(zoom_after(PageKey::zoom_out, 1.0), 0.9);
  // At either end of the ladder, 0.3 or 3.0, a step further returns the same level.
  EXPECT_DOUBLE_EQ(zoom_after(PageKey::zoom_out, 0.3), 0.3);
  EXPECT_DOUBLE_EQ(zoom_after(PageKey::zoom_in, 3.0), 3.0);
  EXPECT_DOUBLE_EQ(zoom_after(PageKey::zoom_reset, 2.5), 1.0);
}

TEST(ZoomAfter, ALevelOffTheLadderJoinsItAtTheNextStep) {
  // A level set some other way, or a float that came back a little off.
  EXPECT_DOUBLE_EQ(zoom_after(PageKey::zoom_in, 1.3), 1.5);
  EXPECT_DOUBLE_EQ(zoom_after(PageKey::zoom_out, 1.3), 1.25);
  // A hair below 1.1 counts as 1.1, so the step goes on to 1.25. Simply taking the next higher
  // level would give 1.1, and the key would seem to do nothing.
  EXPECT_DOUBLE_EQ(zoom_after(PageKey::zoom_in, 1.0999999), 1.25);
  EXPECT_DOUBLE_EQ(zoom_after(PageKey::zoom_out, 0.9000001), 0.8);
  // From beyond an end, the step back lands on that end: 5.0 on 3.0, and 0.1 on 0.3.
  EXPECT_DOUBLE_EQ(zoom_after(PageKey::zoom_out, 5.0), 3.0);
  EXPECT_DOUBLE_EQ(zoom_after(PageKey::zoom_in, 0.1), 0.3);
}

// Holds for starts on the ladder below its top. From 1.3, in and out would end at 1.25; from 3.0,
// zooming in stays put, so zooming out would end lower.
TEST(ZoomAfter, InThenOutComesBack) {
  for (double start : {0.5, 0.9, 1.0, 1.75}) {
    EXPECT_DOUBLE_EQ(zoom_after(PageKey::zoom_out, zoom_after(PageKey::zoom_in, start)), start) << start;
  }
}

}  // namespace
