#include "lib/hooks.hpp"

#include "kid_safe/kid_safe_state.hpp"
#include "kid_safe/page_load.hpp"
#include "lib/dispatch.hpp"
#include "support/log.hpp"
#include "ws/ws_state.hpp"

namespace korvik {

Status setup_hook(shell::AppHandle& app) {
  log::info(log::target::lib, "App setup completo. Handle ready.");
  app.states().manage(std::make_shared<ws::WsState>());
  app.states().manage(std::make_shared<kid_safe::KidSafeState>());
  return {};
}

shell::PageLoadDecision page_load_hook(shell::AppHandle& app, shell::Webview&,
                                       const shell::PageLoadEvent& event) {
  using shell::PageLoadDecision;
  if (event.phase == shell::PageLoadPhase::Finished) return PageLoadDecision::Allow;
  const std::string url = event.url;
  log::debug(log::target::lib, "on_page_load Started", {{"url", url}});

  auto state = app.states().try_get<kid_safe::KidSafeState>();
  if (!state) {
    log::debug(log::target::lib, "KidSafeState no encontrado, permitiendo navegación");
    return PageLoadDecision::Allow;
  }
  std::optional<kid_safe::KidSafeMode> mode;
  std::vector<std::string> allowlist;
  {
    auto guard = state->lock.try_lock();
    if (!guard) {
      log::warn(log::target::lib,
                "KidSafeState lock ocupado en on_page_load — permitiendo navegación (fallback conservador)");
      return PageLoadDecision::Allow;
    }
    mode = state->mode;
    allowlist = state->allowlist;
  }  // the lock is released before any check or event
  return kid_safe::page_load_decision(app, mode, allowlist, url);
}

bool close_requested_hook(shell::AppHandle& app) {
  auto state = app.states().try_get<kid_safe::KidSafeState>();
  if (!state) return true;
  auto guard = state->lock.try_lock();
  if (!guard) {
    // An apply is in progress; the request can be repeated in a moment.
    log::warn(log::target::lib, "Cierre de ventana rechazado: modo infantil cambiando");
    return false;
  }
  if (state->mode == kid_safe::KidSafeMode::Strict) {
    log::warn(log::target::lib, "Cierre de ventana rechazado en modo infantil estricto");
    return false;
  }
  return true;
}

shell::ShellHooks make_host_hooks() {
  shell::ShellHooks hooks;
  hooks.command_handler = [](shell::AppHandle& app, std::string_view name, Json args,
                             std::string window_label, shell::CommandResponder respond) {
    return dispatch(command_table(), name, std::move(args), CommandContext{app, std::move(window_label)},
                    std::move(respond));
  };
  hooks.page_load = page_load_hook;
  hooks.setup = setup_hook;
  hooks.close_requested = close_requested_hook;
  return hooks;
}

}  // namespace korvik
