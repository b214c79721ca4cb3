#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "nimbrel_app/commands.hpp"

namespace nimbrel_app_lib::shared::utils::persistence {

// The per-user data folder of an application identifier:
// $XDG_DATA_HOME/<identifier>, or ~/.local/share/<identifier>.
std::expected<std::filesystem::path, std::string> app_data_dir(std::string_view identifier);

// The installation identifier file, ".installation_id" in the data folder.
std::expected<std::filesystem::path, std::string> get_id_file_path(const AppHandle& app);

// The stored identifier with surrounding white space trimmed; nothing when
// there is no file or it holds only white space.
std::expected<std::optional<std::string>, std::string> get_persistent_id(const AppHandle& app);

// Stores `id` exactly as given (no line end), creating the data folder.
std::expected<void, std::string> set_persistent_id(const AppHandle& app, const std::string& id);

} // namespace nimbrel_app_lib::shared::utils::persistence
