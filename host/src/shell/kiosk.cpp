#include "shell/kiosk.hpp"

namespace korvik::shell {

PageAnswer answer_page_request(PageRequest request, bool window_strict) {
  switch (request) {
    case PageRequest::Download:
    case PageRequest::Print:
    case PageRequest::FileChooser:
    case PageRequest::ColorChooser:
    case PageRequest::DropFromOutside:
    case PageRequest::Notification:
      return PageAnswer::Refuse;
    case PageRequest::EnterFullscreen:
      return window_strict ? PageAnswer::Refuse : PageAnswer::Allow;
    case PageRequest::LeaveFullscreen:
      return window_strict ? PageAnswer::AllowThenRelock : PageAnswer::Allow;
  }
  return PageAnswer::Refuse;
}

const char* describe(PageRequest request) {
  switch (request) {
    case PageRequest::Download:
      return "descarga";
    case PageRequest::Print:
      return "impresión";
    case PageRequest::FileChooser:
      return "selector de archivos";
    case PageRequest::ColorChooser:
      return "selector de color";
    case PageRequest::DropFromOutside:
      return "arrastre desde otro programa";
    case PageRequest::Notification:
      return "notificación";
    case PageRequest::EnterFullscreen:
      return "entrada en pantalla completa";
    case PageRequest::LeaveFullscreen:
      return "salida de pantalla completa";
  }
  return "petición";
}

bool lockdown_undone(const WindowSettings& asked, const ReportedWindowState& reported) {
  if (!is_strict_window(asked)) return false;
  return reported.iconified || reported.elsewhere || !reported.fullscreen || !reported.above;
}

bool wants_keyboard(const WindowSettings& asked, const ReportedWindowState& reported) {
  return is_strict_window(asked) && !reported.iconified && !reported.elsewhere;
}

std::optional<std::chrono::milliseconds> RestorePacer::on_undone(Clock::time_point now) {
  if (pending_) return std::nullopt;
  pending_ = true;
  while (!recent_.empty() && now - recent_.front() >= kRestoreSpan) recent_.pop_front();
  if (recent_.size() < kMaxRestores) return kDelay;
  const auto slot_frees = recent_.front() + kRestoreSpan;
  return std::chrono::ceil<std::chrono::milliseconds>(slot_frees - now) + kDelay;
}

void RestorePacer::on_checked(Clock::time_point now, bool restored) {
  pending_ = false;
  if (!restored) return;
  recent_.push_back(now);
  while (recent_.size() > kMaxRestores) recent_.pop_front();
}

CrashAnswer CrashCounter::on_crash(Clock::time_point now) {
  while (!recent_.empty() && now - recent_.front() >= kCrashSpan) recent_.pop_front();
  recent_.push_back(now);
  if (recent_.size() >= kCrashesForErrorPage) return CrashAnswer::ShowErrorPage;
  return CrashAnswer::ReloadEntryPage;
}

}  // namespace korvik::shell
