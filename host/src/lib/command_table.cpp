// The command table, in the order the handler compares names. Adding a command is one line here.
#include "kid_safe/commands.hpp"
#include "lib/app_commands.hpp"
#include "lib/dispatch.hpp"
#include "mic/mic_commands.hpp"
#include "oauth/loopback_receiver.hpp"
#include "secure_storage/secure_storage_commands.hpp"
#include "ws/commands.hpp"

namespace korvik {

namespace {
const CommandEntry kCommands[] = {
    {"greet", &greet_command},
    {"get_app_version", &get_app_version_command},
    {"close_app", &close_app_command},
    {"kid_safe_verify_pin", &kid_safe::verify_pin_command},
    {"secure_store_session_token", &secure_storage::secure_store_session_token_command},
    {"secure_get_session_token", &secure_storage::secure_get_session_token_command},
    {"secure_delete_session_token", &secure_storage::secure_delete_session_token_command},
    {"oauth_start_loopback", &oauth::start_loopback_command},
    {"oauth_cancel_loopback", &oauth::cancel_loopback_command},
    {"start_mic_capture", &mic::start_mic_capture_command},
    {"stop_mic_capture", &mic::stop_mic_capture_command},
    {"ws_connect", &ws::connect_command},
    {"ws_disconnect", &ws::disconnect_command},
    {"ws_send_text", &ws::send_text_command},
    {"kid_safe_apply", &kid_safe::apply_command},
    {"kid_safe_reset_inactivity", &kid_safe::reset_inactivity_command},
    {"kid_safe_check_url", &kid_safe::check_url_command},
    {"kid_safe_report_shortcut", &kid_safe::report_shortcut_command},
    {"kid_safe_get_mode", &kid_safe::get_mode_command},
};
}  // namespace

std::span<const CommandEntry> command_table() { return kCommands; }

}  // namespace korvik
