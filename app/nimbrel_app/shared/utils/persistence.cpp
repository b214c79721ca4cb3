/*
 * Resolves the per-user data folder, keeps the installation identifier in it and clears out what
 * interrupted writes left there. data_home only chooses between the candidates it is given, while
 * app_data_dir feeds it the real environment and user list. Reading and writing the identifier
 * share get_id_file_path and is_installation_id, so a text the writer refuses is never returned by
 * the reader either. A file with no usable identifier gives an empty optional, whereas a failed
 * read gives an error.
 */
#include "nimbrel_app/shared/utils/persistence.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "nimbrel_core/base/try.hpp"
#include "nimbrel_core/logging/log.hpp"
#include "nimbrel_core/utils/files.hpp"
#include "nimbrel_core/utils/text.hpp"
#include "nimbrel_shell/updater.hpp"

namespace nimbrel_app_lib::shared::utils::persistence {

namespace fs = std::filesystem;
namespace log = nimbrel_core::logging;
constexpr std::string_view target = "nimbrel_app_lib::shared::utils::persistence";

// The first usable candidate wins: with "data" for XDG_DATA_HOME and "/home/u" for HOME, the
// relative value is passed over and the result is /home/u/.local/share.
std::expected<fs::path, std::string> data_home(std::optional<std::string_view> xdg_data_home,
                                               std::optional<std::string_view> home,
                                               std::optional<std::string_view> account_home) {
    auto usable = [](std::optional<std::string_view> v) { return v && !v->empty() && fs::path(*v).is_absolute(); };
    if (usable(xdg_data_home))
        return fs::path(*xdg_data_home);
    if (usable(home))
        return fs::path(*home) / ".local" / "share";
    if (usable(account_home))
        return fs::path(*account_home) / ".local" / "share";
    return std::unexpected(std::string(
        "Nimbrel has no folder for its data: neither XDG_DATA_HOME nor HOME is set to an absolute path, and the "
        "system's user list names no home folder for this user. Set HOME (or XDG_DATA_HOME) to a folder of yours "
        "and start Nimbrel again."));
}

namespace {

// Returns a copy, so later changes to the environment do not reach it. A variable set to nothing
// gives an empty string, which data_home passes over.
std::optional<std::string> env(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
}

// This user's home folder in the user list, when it has an entry.
std::optional<std::string> account_home() {
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when the system states no limit; 16384 bytes are used then.
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    // getpwuid_r also returns 0 when the user has no entry and then leaves `found` null, so both
    // are tested.
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_dir)
        return std::nullopt;
    // pw_dir points into `buffer`, which ends with this function, so the text is copied out.
    return std::string(found->pw_dir);
}

} // namespace

std::expected<fs::path, std::string> app_data_dir(std::string_view identifier) {
    const auto xdg = env("XDG_DATA_HOME"), home = env("HOME");
    // The user list is asked only when the environment names no folder.
    auto base = data_home(xdg, home, std::nullopt);
    // Both environment values have already been found unusable here, so only the account's folder
    // is passed. If that fails too, its error goes to the caller.
    if (!base)
        base = data_home(std::nullopt, std::nullopt, account_home());
    if (!base)
        return std::unexpected(base.error());
    return *base / identifier;
}

bool is_installation_id(std::string_view id) {
    // The length is checked first so that the fixed indexes below stay inside the text.
    if (id.size() != 36)
        return false;
    for (std::size_t i = 0; i < id.size(); ++i) {
        const char c = id[i];
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != '-')
                return false;
        } else if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
            return false;
        }
    }
    // Index 14 opens the third group (8+1+4+1) and holds the version digit. Index 19 opens the
    // fourth (14+4+1) and holds the variant, whose leading bits 10 leave only 8, 9, a and b.
    return id[14] == '4' && (id[19] == '8' || id[19] == '9' || id[19] == 'a' || id[19] == 'b');
}

std::expected<fs::path, std::string> get_id_file_path(const AppHandle& app) {
    if (app.data_dir.empty())
        return std::unexpected(std::string("Failed to resolve app data directory: no data directory"));
    return app.data_dir / ".installation_id";
}

std::expected<std::optional<std::string>, std::string> get_persistent_id(const AppHandle& app) {
    log::info(target, "Starting command: get_persistent_id");
    const auto path = TRY(get_id_file_path(app));
    std::error_code ec;
    // A check that itself fails counts as no file, not as an error.
    if (!fs::exists(path, ec) || ec) {
        log::info(target, "No persistent installation ID file found");
        return std::optional<std::string>{};
    }
    // An identifier and a line end or two fit in far less; a bigger file
    // holds no identifier and is not read into memory.
    constexpr std::uintmax_t largest = 1024;
    // When the size cannot be had, the read below still goes ahead and reports its own failure.
    if (auto size = fs::file_size(path, ec); !ec && size > largest) {
        log::warn(target, "Persistent installation ID file does not hold an installation ID");
        return std::optional<std::string>{};
    }
    auto read = nimbrel_core::utils::read_file(path);
    if (!read)
        return std::unexpected("Failed to read installation ID file: " + read.error());
    // A read that yields no content becomes blank text and ends in the empty-file branch.
    std::string text = read->value_or("");
    if (!nimbrel_core::utils::is_valid_utf8(text))
        return std::unexpected(std::string("Failed to read installation ID file: stream did not contain valid UTF-8"));
    std::string id(nimbrel_core::utils::trim(text));
    if (id.empty()) {
        log::warn(target, "Persistent installation ID file is empty");
        return std::optional<std::string>{};
    }
    // Anything else (a truncated or altered text) is no identifier: the
    // pages then use the store's copy or a new one, which repairs the file.
    if (!is_installation_id(id)) {
        log::warn(target, "Persistent installation ID file does not hold an installation ID");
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
    // Tested before any folder is created, so a refused identifier leaves the disk as it was.
    if (!is_installation_id(id))
        return std::unexpected(std::string("Invalid installation ID: expected a version 4 UUID in lower case"));
    const auto path = TRY(get_id_file_path(app));
    std::error_code ec;
    // A folder that already exists sets no error here.
    fs::create_directories(path.parent_path(), ec);
    if (ec)
        return std::unexpected("Failed to create app data directory: " + ec.message());
    if (auto written = nimbrel_core::utils::write_file_atomically(path, id); !written)
        return std::unexpected("Failed to write installation ID file: " + written.error());
    log::info(target, "Persisted installation ID to {}", nimbrel_core::utils::debug_quote(path.string()));
    return {};
}

void remove_stale_temporary_files(const fs::path& data_dir) {
    // With an empty data_dir the joined paths would be relative, and the clean-up would work on
    // "user_data" below the working folder.
    if (data_dir.empty())
        return;
    for (const fs::path& folder : {data_dir, data_dir / "user_data", data_dir / "mundane_events"})
        for (const auto& file : nimbrel_core::utils::remove_stale_temporaries(folder))
            log::info(target, "Removed a temporary file an interrupted save left: {}", file.string());
    // No download has started yet, and no other process downloads into a
    // folder this one has locked: a partial file is a killed update's.
    for (const auto& file : nimbrel_shell::updater::remove_partial_downloads(data_dir))
        log::info(target, "Removed the partial download an interrupted update left: {}", file.string());
}

} // namespace nimbrel_app_lib::shared::utils::persistence
