#include "nimbrel_app/shared/utils/persistence.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "nimbrel_core/logging/log.hpp"
#include "nimbrel_core/utils/files.hpp"
#include "nimbrel_core/utils/text.hpp"

namespace nimbrel_app_lib::shared::utils::persistence {

namespace fs = std::filesystem;
namespace log = nimbrel_core::logging;
constexpr std::string_view target = "nimbrel_app_lib::shared::utils::persistence";

std::expected<fs::path, std::string> app_data_dir(std::string_view identifier) {
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg && fs::path(xdg).is_absolute())
        return fs::path(xdg) / identifier;
    const char* home = std::getenv("HOME");
    if (!home || !*home)
        return std::unexpected(std::string("neither XDG_DATA_HOME nor HOME is set"));
    return fs::path(home) / ".local" / "share" / identifier;
}

std::expected<fs::path, std::string> get_id_file_path(const AppHandle& app) {
    if (app.data_dir.empty())
        return std::unexpected(std::string("Failed to resolve app data directory: no data directory"));
    return app.data_dir / ".installation_id";
}

std::expected<std::optional<std::string>, std::string> get_persistent_id(const AppHandle& app) {
    log::info(target, "Starting command: get_persistent_id");
    auto path = get_id_file_path(app);
    if (!path)
        return std::unexpected(path.error());
    std::error_code ec;
    if (!fs::exists(*path, ec) || ec) {
        log::info(target, "No persistent installation ID file found");
        return std::optional<std::string>{};
    }
    std::ifstream in(*path, std::ios::binary);
    if (!in)
        return std::unexpected("Failed to read installation ID file: " + std::string(std::strerror(errno)));
    std::stringstream ss;
    ss << in.rdbuf();
    std::string text = ss.str();
    if (!nimbrel_core::utils::is_valid_utf8(text))
        return std::unexpected(std::string("Failed to read installation ID file: stream did not contain valid UTF-8"));
    std::string id(nimbrel_core::utils::trim(text));
    if (id.empty()) {
        log::warn(target, "Persistent installation ID file is empty");
        return std::optional<std::string>{};
    }
    // Only the ends of the identifier are logged.
    auto chars = [&](std::size_t from, std::size_t count) { return id.substr(from, count); };
    std::string first = id.size() <= 8 ? id : chars(0, 8);
    std::string last = id.size() < 4 ? id : chars(id.size() - 4, 4);
    log::info(target, "Read persistent installation ID: {}...{}", first, last);
    return std::optional<std::string>(id);
}

std::expected<void, std::string> set_persistent_id(const AppHandle& app, const std::string& id) {
    log::info(target, "Starting command: set_persistent_id");
    auto path = get_id_file_path(app);
    if (!path)
        return std::unexpected(path.error());
    std::error_code ec;
    fs::create_directories(path->parent_path(), ec);
    if (ec)
        return std::unexpected("Failed to create app data directory: " + ec.message());
    if (auto written = nimbrel_core::utils::write_file_atomically(*path, id); !written)
        return std::unexpected("Failed to write installation ID file: " + written.error());
    log::info(target, "Persisted installation ID to {}", nimbrel_core::utils::debug_quote(path->string()));
    return {};
}

} // namespace nimbrel_app_lib::shared::utils::persistence
