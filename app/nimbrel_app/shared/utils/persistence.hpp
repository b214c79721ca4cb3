#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "nimbrel_app/commands.hpp"

namespace nimbrel_app_lib::shared::utils::persistence {

// The folder user data goes in, as the XDG Base Directory rules give it:
// `xdg_data_home`, else `home`/.local/share, where `home` is $HOME or, with
// none, the home folder the system's user list gives (`account_home`). A
// value that is empty or not an absolute path counts as none. The error
// says what was missing and what to set.
[[nodiscard]] std::expected<std::filesystem::path, std::string>
data_home(std::optional<std::string_view> xdg_data_home, std::optional<std::string_view> home,
          std::optional<std::string_view> account_home);

// The per-user data folder of an application identifier:
// `data_home` of $XDG_DATA_HOME, $HOME and this user's entry in the user
// list, then <identifier>.
[[nodiscard]] std::expected<std::filesystem::path, std::string> app_data_dir(std::string_view identifier);

// Whether `id` is an installation identifier: a version 4 UUID in its
// canonical lower-case form ("xxxxxxxx-xxxx-4xxx-yxxx-xxxxxxxxxxxx", y one
// of 8, 9, a, b). Nothing else is read from the file or written to it.
bool is_installation_id(std::string_view id);

// The installation identifier file, ".installation_id" in the data folder.
[[nodiscard]] std::expected<std::filesystem::path, std::string> get_id_file_path(const AppHandle& app);

// The stored identifier with surrounding white space trimmed; nothing when
// there is no file or it holds no identifier (blank, truncated, too big).
[[nodiscard]] std::expected<std::optional<std::string>, std::string> get_persistent_id(const AppHandle& app);

// Stores `id` exactly as given (no line end), creating the data folder;
// refuses anything that is not an identifier.
[[nodiscard]] std::expected<void, std::string> set_persistent_id(const AppHandle& app, const std::string& id);

// Deletes the temporary files that saves interrupted by a crash or a kill
// left in the folders the application writes: the data folder (stores,
// installation identifier), its "user_data" (settings) and its
// "mundane_events" (the event cache), and the partial file a killed update
// download left in the data folder. Each removal is logged. Only for the
// process that holds the data folder's lock: it leaves its own and those a
// running process may still be writing.
void remove_stale_temporary_files(const std::filesystem::path& data_dir);

} // namespace nimbrel_app_lib::shared::utils::persistence
