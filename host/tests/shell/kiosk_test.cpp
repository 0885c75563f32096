// The locked window's decisions: what the page may ask of the view in a strict and a free window, when the
// host puts a strict window back, how fast it may do it, and when crashes stop the reloading.
#include "shell/kiosk.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace korvik::shell {
namespace {

using namespace std::chrono_literals;
using TimePoint = std::chrono::steady_clock::time_point;

TEST(KioskRules, WhatThePageMayAskInAStrictAndInAFreeWindow) {
  struct Case {
    PageRequest request;
    PageAnswer strict;
    PageAnswer free;
  };
  const Case cases[] = {
      {PageRequest::Download, PageAnswer::Refuse, PageAnswer::Refuse},
      {PageRequest::Print, PageAnswer::Refuse, PageAnswer::Refuse},
      {PageRequest::FileChooser, PageAnswer::Refuse, PageAnswer::Refuse},
      {PageRequest::ColorChooser, PageAnswer::Refuse, PageAnswer::Refuse},
      {PageRequest::DropFromOutside, PageAnswer::Refuse, PageAnswer::Refuse},
      {PageRequest::Notification, PageAnswer::Refuse, PageAnswer::Refuse},
      // A strict window is full screen already: an element cannot take it, and leaving puts it back.
      {PageRequest::EnterFullscreen, PageAnswer::Refuse, PageAnswer::Allow},
      {PageRequest::LeaveFullscreen, PageAnswer::AllowThenRelock, PageAnswer::Allow},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(answer_page_request(c.request, true), c.strict) << describe(c.request);
    EXPECT_EQ(answer_page_request(c.request, false), c.free) << describe(c.request);
  }
}

TEST(KioskRules, OnlyAWindowThatStillAsksForStrictIsPutBack) {
  const WindowSettings soft{};  // the free window's settings
  WindowSettings leaving = kStrictWindow;
  leaving.fullscreen = false;  // an adult's apply to soft has begun
  const ReportedWindowState locked{.fullscreen = true, .above = true, .iconified = false};
  struct Case {
    const char* name;
    WindowSettings asked;
    ReportedWindowState reported;
    bool undone;
  };
  const Case cases[] = {
      {"strict and held", kStrictWindow, locked, false},
      {"minimised", kStrictWindow, {.fullscreen = true, .above = true, .iconified = true}, true},
      {"out of full screen", kStrictWindow, {.fullscreen = false, .above = true, .iconified = false}, true},
      {"no longer above", kStrictWindow, {.fullscreen = true, .above = false, .iconified = false}, true},
      {"on another desktop", kStrictWindow, {.fullscreen = true, .above = true, .elsewhere = true}, true},
      {"everything undone", kStrictWindow, {}, true},
      {"soft window minimised", soft, {.fullscreen = false, .above = false, .iconified = true}, false},
      {"soft window on another desktop", soft, {.elsewhere = true}, false},
      {"adult leaving strict", leaving, {.fullscreen = false, .above = true, .iconified = false}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(lockdown_undone(c.asked, c.reported), c.undone) << c.name;
}

TEST(KioskRules, OnlyAStrictWindowOnScreenHoldsTheKeyboard) {
  WindowSettings leaving = kStrictWindow;
  leaving.fullscreen = false;
  struct Case {
    const char* name;
    WindowSettings asked;
    bool iconified;
    bool elsewhere;
    bool holds;
  };
  const Case cases[] = {
      {"strict on screen", kStrictWindow, false, false, true},
      {"strict minimised (until it is put back)", kStrictWindow, true, false, false},
      {"strict on another desktop (until it is put back)", kStrictWindow, false, true, false},
      {"adult leaving strict", leaving, false, false, false},
      {"soft", WindowSettings{}, false, false, false},
  };
  for (const auto& c : cases) {
    const ReportedWindowState reported{
        .fullscreen = true, .above = true, .iconified = c.iconified, .elsewhere = c.elsewhere};
    EXPECT_EQ(wants_keyboard(c.asked, reported), c.holds) << c.name;
  }
}

TEST(KioskRules, RestoresAreCoalescedAndCappedSoAFightingWindowManagerCannotMakeALoop) {
  RestorePacer pacer;
  const TimePoint t0{};
  // Changes seen while a restore is pending join it.
  EXPECT_EQ(pacer.on_undone(t0), RestorePacer::kDelay);
  EXPECT_EQ(pacer.on_undone(t0 + 10ms), std::nullopt);
  EXPECT_EQ(pacer.on_undone(t0 + 100ms), std::nullopt);
  pacer.on_checked(t0 + 150ms, true);
  // Checks that found the window whole again restore nothing and use up no restore.
  for (int i = 0; i < 20; ++i) {
    EXPECT_EQ(pacer.on_undone(t0 + 200ms), RestorePacer::kDelay) << i;
    pacer.on_checked(t0 + 350ms, false);
  }

  // Up to kMaxRestores within the span come after the short delay ...
  TimePoint now = t0 + 150ms;
  for (std::size_t i = 1; i < RestorePacer::kMaxRestores; ++i) {
    now += 200ms;
    EXPECT_EQ(pacer.on_undone(now), RestorePacer::kDelay) << i;
    now += RestorePacer::kDelay;
    pacer.on_checked(now, true);
  }
  // ... the next waits until the oldest restore leaves the span.
  now += 200ms;
  const auto wait = pacer.on_undone(now);
  ASSERT_TRUE(wait);
  EXPECT_EQ(now + *wait, t0 + 150ms + RestorePacer::kRestoreSpan + RestorePacer::kDelay);
  pacer.on_checked(now + *wait, true);
  // A quiet span later the short delay is back.
  EXPECT_EQ(pacer.on_undone(now + *wait + RestorePacer::kRestoreSpan), RestorePacer::kDelay);
}

TEST(KioskRules, TheThirdCrashWithinAMinuteShowsTheErrorPage) {
  struct Case {
    const char* name;
    std::vector<std::chrono::milliseconds> crashes;  // since the start
    CrashAnswer last;
  };
  const Case cases[] = {
      {"one crash", {0ms}, CrashAnswer::ReloadEntryPage},
      {"two quickly", {0ms, 1000ms}, CrashAnswer::ReloadEntryPage},
      {"three within a minute", {0ms, 20000ms, 59999ms}, CrashAnswer::ShowErrorPage},
      {"three spread over more than a minute", {0ms, 30000ms, 60000ms}, CrashAnswer::ReloadEntryPage},
      {"the old one ages out, three recent", {0ms, 70000ms, 80000ms, 90000ms}, CrashAnswer::ShowErrorPage},
      {"one an hour", {0ms, 3600000ms, 7200000ms}, CrashAnswer::ReloadEntryPage},
  };
  for (const auto& c : cases) {
    CrashCounter counter;
    std::optional<CrashAnswer> last;
    for (auto at : c.crashes) last = counter.on_crash(TimePoint{} + at);
    EXPECT_EQ(last, c.last) << c.name;
  }
}

}  // namespace
}  // namespace korvik::shell
