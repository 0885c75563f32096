#pragma once
// The locked window's decisions, free of GTK: what the page may ask of the view (downloads, printing, file
// and colour choosers, drops from other programs, notifications, the Fullscreen API), when and how fast the
// host puts a strict window back the way it asked for it after the window manager changed it, and what a
// crash of the web process leads to. The GTK backend only performs the answers.
#include <chrono>
#include <cstddef>
#include <deque>
#include <optional>

namespace korvik::shell {

// The five window settings as the window last asked for them (not as the window manager reports them).
struct WindowSettings {
  bool fullscreen = false;
  bool decorations = true;
  bool always_on_top = false;
  bool skip_taskbar = false;
  bool resizable = true;
  bool operator==(const WindowSettings&) const = default;
};

// Strict's lockdown: full screen, undecorated, above the others, off the taskbar, fixed size.
inline constexpr WindowSettings kStrictWindow{.fullscreen = true,
                                              .decorations = false,
                                              .always_on_top = true,
                                              .skip_taskbar = true,
                                              .resizable = false};

inline bool is_strict_window(const WindowSettings& asked) { return asked == kStrictWindow; }

// Something the page (or a program dropping onto the window) asks of the view.
enum class PageRequest {
  Download,         // a link with `download`, a response the view cannot show
  Print,            // window.print()
  FileChooser,      // a file input's dialog
  ColorChooser,     // a colour input's dialog (a second top-level window)
  DropFromOutside,  // a URL, file or text dragged in from another program
  Notification,     // new Notification()
  EnterFullscreen,  // element.requestFullscreen()
  LeaveFullscreen,  // document.exitFullscreen(), Escape in an element's full screen
};

enum class PageAnswer {
  Refuse,           // the view does nothing; the page learns it was refused where the API says so
  Allow,            // WebKit's own behaviour
  AllowThenRelock,  // WebKit's own behaviour, then the window's lockdown is put back at once
};

// Nothing in the app downloads, prints, picks files or colours, takes drops from other programs or shows
// system notifications, so those are refused whatever the mode. The Fullscreen API may move the window in
// and out of full screen only while the window is not strict; a strict window is full screen already, so an
// element's request is refused and a leave (of a full screen entered before strict) ends with the lockdown
// restored.
PageAnswer answer_page_request(PageRequest request, bool window_strict);

// The request's name in the host's log.
const char* describe(PageRequest request);

// What the window manager last reported about the window.
struct ReportedWindowState {
  bool fullscreen = false;
  bool above = false;
  bool iconified = false;  // minimised, or unmapped by the window manager (moved to another desktop)
  bool elsewhere = false;  // on a desktop other than the one shown
};

// True when the window asked for strict's lockdown and the window manager shows it undone: minimised or
// moved to another desktop, out of full screen, or no longer above. A window that no longer asks for strict
// (an adult has just left it) is never put back.
bool lockdown_undone(const WindowSettings& asked, const ReportedWindowState& reported);

// True while the window should hold the keyboard: a strict window on screen. Held, the keyboard's chords
// reach the page only, never the window manager's own bindings (its window menu, another desktop, showing the
// desktop, switching windows). Let go as soon as the window stops asking for strict, so an adult's soft
// window gets the window manager's keys (Alt+F4) back.
bool wants_keyboard(const WindowSettings& asked, const ReportedWindowState& reported);

// Paces the restores of a strict window, so a window manager that keeps undoing them cannot make the host
// loop: changes seen together are handled together after a short delay (the window manager's own steps on the
// way back often show a half-restored window for a moment; a check that finds it whole again restores
// nothing and costs nothing), and at most kMaxRestores restores run in any kRestoreSpan (later ones wait for
// the oldest to leave the span).
class RestorePacer {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds kDelay{150};
  static constexpr std::size_t kMaxRestores = 8;
  static constexpr std::chrono::milliseconds kRestoreSpan{10000};

  // The lockdown was seen undone at `now`: the delay after which to restore, or nothing when a restore is
  // already pending.
  std::optional<std::chrono::milliseconds> on_undone(Clock::time_point now);
  // The pending check ran at `now`; `restored` says whether it had to restore anything.
  void on_checked(Clock::time_point now, bool restored);

 private:
  bool pending_ = false;
  std::deque<Clock::time_point> recent_;
};

enum class CrashAnswer {
  ReloadEntryPage,  // load the entry page again; the mode and the window stay as they are
  ShowErrorPage,    // the page keeps crashing: stop reloading and show the local error page
};

// Counts web-process crashes: the third within kCrashSpan shows the error page instead of reloading.
class CrashCounter {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::size_t kCrashesForErrorPage = 3;
  static constexpr std::chrono::milliseconds kCrashSpan{60000};

  CrashAnswer on_crash(Clock::time_point now);

 private:
  std::deque<Clock::time_point> recent_;
};

}  // namespace korvik::shell
