#pragma once

// The process's environment as the desktop's rules read it, settled once at
// start, before any thread, the toolkit or the web view reads it: the web
// view's processes inherit it and read the folders and the zone in their
// own way, so what they read must already be what the native side uses.

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace nimbrel_app_lib::shared::utils::environment {

// Unsets each of HOME, XDG_DATA_HOME, XDG_CONFIG_HOME, XDG_CACHE_HOME,
// XDG_STATE_HOME and XDG_RUNTIME_DIR that holds a path that is not
// absolute. The XDG Base Directory rules call such a value invalid and
// have it ignored; taken as it is, it names a folder below the
// working folder. Without them the defaults apply ($HOME/.local/share and
// the like, the user list's home folder for HOME). Returns each variable
// unset with the value it held.
std::vector<std::pair<std::string, std::string>> drop_relative_base_directories();

// When TZ is set, sets it to the name of the zone the native side takes for
// the machine: the zone a file path names (":/usr/share/zoneinfo/Europe/Berlin",
// "/etc/localtime"), the name itself, or "UTC" for a rule
// ("CET-1CEST,M3.5.0,M10.5.0/3") or a name the system database does not
// list, with a warning. The page's clock then reads the same zone. Returns
// the value set; nothing when TZ is unset.
std::optional<std::string> settle_machine_zone();

// Both of the above, with a log line for what each changed.
void settle();

} // namespace nimbrel_app_lib::shared::utils::environment
