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
  // One line per page load: the main frame's second look at the same navigation is not a new one.
  if (event.frame == shell::NavigationFrame::Unknown) {
    log::debug(log::target::lib, "on_page_load Started", {{"url", event.url}});
  }

  auto state = app.states().try_get<kid_safe::KidSafeState>();
  if (!state) {
    log::debug(log::target::lib, "KidSafeState no encontrado, permitiendo navegación");
    return PageLoadDecision::Allow;
  }
  // The published snapshot, not the lock: an apply or a command holding it never makes this wait or allow.
  const auto snapshot = state->snapshot();
  return kid_safe::page_load_decision(app, *snapshot, event.url, event.frame);
}

bool close_requested_hook(shell::AppHandle& app) {
  auto state = app.states().try_get<kid_safe::KidSafeState>();
  if (!state) return true;
  auto guard = state->lock.try_lock();
  if (!guard) {
    // An apply is recording a mode; the request can be repeated in a moment. Refusing is the safe side.
    log::warn(log::target::lib, "Cierre de ventana rechazado: modo infantil cambiando");
    return false;
  }
  if (state->snapshot()->mode == kid_safe::KidSafeMode::Strict) {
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
