/*
 * Decides what the web view may do on its own by answering its signals, each handler getting the
 * GtkApp as user data. Navigation requests and main-frame responses become Started PageLoadEvents
 * for the app's page_load hook, which may cancel them, and a finished load reports a Finished
 * event. New windows and web views are refused, and the context menu never shows. The page's
 * window.close() goes through the close_requested hook, and permission requests are sorted into
 * kinds and settled by permission_granted for the current page.
 */
#include "shell/gtk/policy.hpp"

#include "shell/device_permission.hpp"
#include "shell/gtk/gtk_app.hpp"
#include "support/log.hpp"

namespace korvik::shell::gtk {
namespace {

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer self) {
  auto& app = *static_cast<GtkApp*>(self);
  // Ignoring the decision and returning TRUE settles it; every FALSE return below leaves the
  // decision to WebKit's default.
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    // One window only: window.open and target=_blank are refused.
    log::warn(log::target::shell, "Ventana nueva rechazada");
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  // With no page_load hook set, navigations and responses are never reported or cancelled.
  if (!app.hooks().page_load) return FALSE;
  // Only main-frame responses set the frame; navigation actions keep whatever frame the struct
  // defaults to.
  PageLoadEvent event{"", PageLoadPhase::Started};
  WebKitURIRequest* request = nullptr;
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    // Asked before the request goes out (redirects included); WebKit does not say for which frame.
    auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
    request = webkit_navigation_action_get_request(
        webkit_navigation_policy_decision_get_navigation_action(navigation));
  } else if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
    // Asked once a document has answered, before it replaces anything: here WebKit says whether it is the
    // main frame's. Subframes were settled at the request.
    auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
    // Subframe responses go through without asking the hook a second time.
    if (!webkit_response_policy_decision_is_main_frame_main_resource(response)) return FALSE;
    request = webkit_response_policy_decision_get_request(response);
    event.frame = NavigationFrame::Main;
  } else {
    return FALSE;
  }
  // A missing request or URI is reported as an empty URL, never as null.
  const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
  event.url = uri ? uri : "";
  // Only Cancel stops the load; any other answer lets WebKit go on.
  if (app.hooks().page_load(app, app.webview(), event) == PageLoadDecision::Cancel) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  return FALSE;
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self) {
  auto& app = *static_cast<GtkApp*>(self);
  // Only WEBKIT_LOAD_FINISHED is reported here, since the start was already reported from
  // decide-policy.
  if (event != WEBKIT_LOAD_FINISHED || !app.hooks().page_load) return;
  const char* uri = webkit_web_view_get_uri(view);
  app.hooks().page_load(app, app.webview(), PageLoadEvent{uri ? uri : "", PageLoadPhase::Finished});
}

// Nothing in the app needs WebKit's menu, and its Back, Forward and Reload items only break it: never shown.
gboolean on_context_menu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*, gpointer) {
  // Returning TRUE tells WebKit the signal is handled, so no menu appears.
  return TRUE;
}

// window.close() from the page asks the same question as the window manager's close button.
void on_view_close(WebKitWebView*, gpointer self) {
  auto& app = *static_cast<GtkApp*>(self);
  const auto& close_requested = app.hooks().close_requested;
  if (close_requested && !close_requested(app)) {
    log::warn(log::target::shell, "Cierre pedido por la página rechazado");
    return;
  }
  if (app.gtk_window() != nullptr) gtk_widget_destroy(GTK_WIDGET(app.gtk_window()));
}

GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) {
  log::warn(log::target::shell, "Webview nuevo rechazado");
  // Returning null means no web view is made for the new page.
  return nullptr;
}

PermissionRequestKind kind_of(WebKitPermissionRequest* request) {
  if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) {
    auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
    // The display test comes first, so a screen capture that also asks for audio counts as
    // ScreenCapture.
    if (webkit_user_media_permission_is_for_display_device(media))
      return PermissionRequestKind::ScreenCapture;
    const bool video = webkit_user_media_permission_is_for_video_device(media);
    const bool audio = webkit_user_media_permission_is_for_audio_device(media);
    // For example, a request for both video and audio is CameraAndMicrophone, not Camera.
    if (video && audio) return PermissionRequestKind::CameraAndMicrophone;
    if (video) return PermissionRequestKind::Camera;
    if (audio) return PermissionRequestKind::Microphone;
    return PermissionRequestKind::Other;
  }
  if (WEBKIT_IS_DEVICE_INFO_PERMISSION_REQUEST(request)) return PermissionRequestKind::DeviceList;
  return PermissionRequestKind::Other;
}

gboolean on_permission_request(WebKitWebView*, WebKitPermissionRequest* request, gpointer self) {
  auto& app = *static_cast<GtkApp*>(self);
  if (permission_granted(kind_of(request), app.current_page_is_app())) {
    webkit_permission_request_allow(request);
  } else {
    webkit_permission_request_deny(request);
  }
  // TRUE in both branches, so WebKit never falls back to its own handling of the request.
  return TRUE;
}

}  // namespace

// The handlers keep &app with no disconnect, so the app must outlive the view.
void connect_policies(WebKitWebView* view, GtkApp& app) {
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), &app);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), &app);
  g_signal_connect(view, "create", G_CALLBACK(on_create), &app);
  g_signal_connect(view, "permission-request", G_CALLBACK(on_permission_request), &app);
  g_signal_connect(view, "context-menu", G_CALLBACK(on_context_menu), &app);
  g_signal_connect(view, "close", G_CALLBACK(on_view_close), &app);
}

}  // namespace korvik::shell::gtk
