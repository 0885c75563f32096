#include "shell/gtk/kiosk.hpp"

#include "shell/gtk/gtk_app.hpp"
#include "shell/kiosk.hpp"
#include "support/log.hpp"

namespace korvik::shell::gtk {
namespace {

// The core's answer for the window as it is now; refusals are logged.
PageAnswer answer(GtkApp& app, PageRequest request) {
  const PageAnswer verdict = answer_page_request(request, app.shell_window().asks_strict());
  if (verdict == PageAnswer::Refuse) {
    log::warn(log::target::shell, "Petición de la página rechazada", {{"peticion", describe(request)}});
  }
  return verdict;
}

// Cancelled before a destination is chosen, so nothing is written anywhere.
void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer self) {
  if (answer(*static_cast<GtkApp*>(self), PageRequest::Download) == PageAnswer::Refuse) {
    webkit_download_cancel(download);
  }
}

// Handled (TRUE) means WebKit shows no print dialog.
gboolean on_print(WebKitWebView*, WebKitPrintOperation*, gpointer self) {
  return answer(*static_cast<GtkApp*>(self), PageRequest::Print) == PageAnswer::Refuse;
}

gboolean on_file_chooser(WebKitWebView*, WebKitFileChooserRequest* request, gpointer self) {
  if (answer(*static_cast<GtkApp*>(self), PageRequest::FileChooser) != PageAnswer::Refuse) return FALSE;
  webkit_file_chooser_request_cancel(request);
  return TRUE;
}

gboolean on_color_chooser(WebKitWebView*, WebKitColorChooserRequest* request, gpointer self) {
  if (answer(*static_cast<GtkApp*>(self), PageRequest::ColorChooser) != PageAnswer::Refuse) return FALSE;
  webkit_color_chooser_request_cancel(request);
  return TRUE;
}

gboolean on_notification(WebKitWebView*, WebKitNotification* notification, gpointer self) {
  if (answer(*static_cast<GtkApp*>(self), PageRequest::Notification) != PageAnswer::Refuse) return FALSE;
  webkit_notification_close(notification);
  return TRUE;
}

// TRUE stops WebKit from taking the window to full screen; the page's request fails.
gboolean on_enter_fullscreen(WebKitWebView*, gpointer self) {
  return answer(*static_cast<GtkApp*>(self), PageRequest::EnterFullscreen) == PageAnswer::Refuse;
}

// WebKit leaves the element's full screen as usual (the page stays consistent); a strict window that it took
// out of full screen is put back by the window's own watch on its state.
gboolean on_leave_fullscreen(WebKitWebView*, gpointer self) {
  auto& app = *static_cast<GtkApp*>(self);
  if (answer(app, PageRequest::LeaveFullscreen) == PageAnswer::AllowThenRelock) {
    log::info(log::target::shell, "La página salió de pantalla completa: se mantiene el bloqueo estricto");
  }
  return FALSE;
}

// A drag whose source is not a widget of this process comes from another program: the view is no target
// for it (drags inside the page keep working).
bool drag_from_outside(GdkDragContext* context) { return gtk_drag_get_source_widget(context) == nullptr; }

gboolean on_drag_motion(GtkWidget*, GdkDragContext* context, gint, gint, guint time, gpointer self) {
  if (!drag_from_outside(context)) return FALSE;
  if (answer_page_request(PageRequest::DropFromOutside,
                          static_cast<GtkApp*>(self)->shell_window().asks_strict()) != PageAnswer::Refuse) {
    return FALSE;
  }
  gdk_drag_status(context, static_cast<GdkDragAction>(0), time);
  return TRUE;
}

gboolean on_drag_drop(GtkWidget*, GdkDragContext* context, gint, gint, guint time, gpointer self) {
  if (!drag_from_outside(context)) return FALSE;
  if (answer(*static_cast<GtkApp*>(self), PageRequest::DropFromOutside) != PageAnswer::Refuse) return FALSE;
  gtk_drag_finish(context, FALSE, FALSE, time);
  return TRUE;
}

}  // namespace

void connect_kiosk(WebKitWebContext* context, WebKitWebView* view, GtkApp& app) {
  g_signal_connect(context, "download-started", G_CALLBACK(on_download_started), &app);
  g_signal_connect(view, "print", G_CALLBACK(on_print), &app);
  g_signal_connect(view, "run-file-chooser", G_CALLBACK(on_file_chooser), &app);
  g_signal_connect(view, "run-color-chooser", G_CALLBACK(on_color_chooser), &app);
  g_signal_connect(view, "show-notification", G_CALLBACK(on_notification), &app);
  g_signal_connect(view, "enter-fullscreen", G_CALLBACK(on_enter_fullscreen), &app);
  g_signal_connect(view, "leave-fullscreen", G_CALLBACK(on_leave_fullscreen), &app);
  // Connected before the view's own handlers, which run last.
  g_signal_connect(view, "drag-motion", G_CALLBACK(on_drag_motion), &app);
  g_signal_connect(view, "drag-drop", G_CALLBACK(on_drag_drop), &app);
}

}  // namespace korvik::shell::gtk
