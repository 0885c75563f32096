#include "shell/gtk/bridge.hpp"

#include <jsc/jsc.h>

#include <atomic>
#include <memory>

#include "shell/app_config.hpp"
#include "shell/gtk/bridge_scripts.hpp"
#include "shell/gtk/gtk_app.hpp"
#include "shell/gtk/main_thread.hpp"
#include "shell/page_call.hpp"
#include "support/glib_ptr.hpp"
#include "support/json_text.hpp"
#include "support/log.hpp"

namespace korvik::shell::gtk {
namespace {

constexpr const char* kHandlerName = "korvik";

using UserScriptPtr = GOwned<WebKitUserScript, webkit_user_script_unref>;

// The call's message, {"cmd": <string>, "args": <any>}; nothing when malformed or nested too deep.
std::optional<PageCall> parse_call(JSCValue* value) {
  if (!jsc_value_is_string(value)) return std::nullopt;
  GCharPtr text(jsc_value_to_string(value));
  return parse_page_call(text.get());
}

// Answers on the main thread. The text is built with invalid UTF-8 replaced, so no answer can throw.
void reply_with(JSCContext* context, WebKitScriptMessageReply* reply, const Result<Json>& answer) {
  if (answer) {
    const std::string text = json_text(*answer);
    GObjectPtr<JSCValue> result(jsc_value_new_string(context, text.c_str()));
    webkit_script_message_reply_return_value(reply, result.get());
  } else {
    webkit_script_message_reply_return_error_message(reply, answer.error().c_str());
  }
}

gboolean on_script_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                           gpointer self) {
  auto& app = *static_cast<GtkApp*>(self);
  // The relay is only injected into the app's own top frame; the view's address is checked as well, so a page
  // of another origin can never reach a command.
  if (!app.current_page_is_app()) {
    log::warn(log::target::shell, "Llamada al host rechazada: la página no es de la app");
    webkit_script_message_reply_return_error_message(reply, "origen no autorizado para llamar al host");
    return TRUE;
  }
  auto call = parse_call(value);
  if (!call) {
    webkit_script_message_reply_return_error_message(reply, "llamada al host mal formada");
    return TRUE;
  }
  // Both stay alive until the answer, which may come from another thread much later.
  auto context = std::shared_ptr<JSCContext>(JSC_CONTEXT(g_object_ref(jsc_value_get_context(value))),
                                             [](JSCContext* c) { g_object_unref(c); });
  auto kept_reply = std::shared_ptr<WebKitScriptMessageReply>(
      webkit_script_message_reply_ref(reply),
      [](WebKitScriptMessageReply* r) { webkit_script_message_reply_unref(r); });
  auto answered = std::make_shared<std::atomic<bool>>(false);
  CommandResponder respond = [context, kept_reply, answered](Result<Json> answer) {
    // Exactly one answer per call, delivered on the main thread.
    if (answered->exchange(true)) return;
    post_to_main([context, kept_reply, answer = std::move(answer)] {
      reply_with(context.get(), kept_reply.get(), answer);
    });
  };
  app.handle_call(std::move(call->name), std::move(call->args), std::move(respond));
  return TRUE;
}

}  // namespace

Result<GObjectPtr<WebKitUserContentManager>> make_bridge_content(GtkApp& app) {
  GObjectPtr<WebKitUserContentManager> content(webkit_user_content_manager_new());
  if (!webkit_user_content_manager_register_script_message_handler_with_reply(content.get(), kHandlerName,
                                                                              kBridgeWorld)) {
    return fail("no se pudo registrar el puente de comandos");
  }
  g_signal_connect(content.get(), "script-message-with-reply-received::korvik", G_CALLBACK(on_script_message),
                   &app);
  const std::string origin_pattern = std::string(kAppOrigin) + "/*";
  const char* allow[] = {origin_pattern.c_str(), nullptr};
  UserScriptPtr relay(webkit_user_script_new_for_world(kRelayScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                       WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
                                                       kBridgeWorld, allow, nullptr));
  UserScriptPtr page(webkit_user_script_new(kPageScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                            WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr));
  webkit_user_content_manager_add_script(content.get(), relay.get());
  webkit_user_content_manager_add_script(content.get(), page.get());
  return content;
}

void deliver_events(GtkApp& app, const std::vector<QueuedEvent>& batch) {
  if (batch.empty() || app.view() == nullptr || !app.current_page_is_app()) return;
  std::string script = "window.__korvikDeliver && window.__korvikDeliver(";
  script += json_text(Json(EventQueue::batch_json(batch)));
  script += ");";
  webkit_web_view_evaluate_javascript(app.view(), script.c_str(), static_cast<gssize>(script.size()),
                                      kBridgeWorld, nullptr, nullptr, nullptr, nullptr);
}

}  // namespace korvik::shell::gtk
