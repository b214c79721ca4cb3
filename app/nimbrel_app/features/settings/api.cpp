/*
 * Loads, saves and resets the application settings, kept as JSON in one file under a base
 * directory or, without one, the current directory. Reading is forgiving: a missing file means
 * defaults, and a file that cannot be read also gives defaults to get_app_settings. Writing is
 * strict: failures are reported, and an unreadable file is first moved aside. Update and reset
 * share save_settings_to_file, which itself uses the loader to judge the file already there.
 */
#include "nimbrel_app/features/settings/api.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "nimbrel_core/logging/log.hpp"
#include "nimbrel_core/utils/files.hpp"
#include "nimbrel_core/utils/text.hpp"
#include "nimbrel_core/base/fd.hpp"

namespace nimbrel_app_lib::features::settings::api {

namespace fs = std::filesystem;
namespace json = nimbrel_core::json;
namespace log = nimbrel_core::logging;
namespace utils = nimbrel_core::utils;
using nimbrel_core::NimbrelError;
using nimbrel_core::Result;
using nimbrel_core::models::AppConfig;

namespace {

constexpr std::string_view target = "nimbrel_app_lib::features::settings::api";

// Must be called straight after the failing system call, since a later call may overwrite errno.
std::error_code last_error() { return {errno, std::system_category()}; }

[[nodiscard]] Result<std::string> read_whole_file(const fs::path& file) {
    // O_CLOEXEC keeps the descriptor from being inherited by programs this process starts.
    const nimbrel_core::base::Fd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd)
        return nimbrel_core::fail(last_error());
    std::string text;
    char buffer[8192];
    for (;;) {
        // One read may return less than the buffer holds, so only n bytes are appended and zero
        // marks the end. A file of 10000 bytes typically takes reads of 8192, 1808 and 0.
        ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0) {
            // A signal interrupted the read before any data arrived, so it is simply tried again.
            if (errno == EINTR)
                continue;
            return nimbrel_core::fail(last_error());
        }
        if (n == 0)
            break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    // Checked on the whole text, because a multi-byte character may be split between two reads.
    if (!utils::is_valid_utf8(text))
        return nimbrel_core::fail(NimbrelError::file_system("stream did not contain valid UTF-8"));
    return text;
}

[[nodiscard]] Result<fs::path> settings_file(const std::optional<fs::path>& base_dir) {
    if (base_dir)
        return get_settings_file_path(*base_dir);
    return get_settings_file_path();
}

// The diagnostic form of a list of texts: ["a", "b"].
std::string debug_list(const std::vector<std::string>& texts) {
    std::string out = "[";
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (i > 0)
            out += ", ";
        out += utils::debug_quote(texts[i]);
    }
    return out + "]";
}

// Puts the separator between entries only: "a" and "b" with ", " give "a, b", and an empty list
// gives an empty string.
std::string joined(const std::vector<std::string>& texts, std::string_view separator) {
    std::string out;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (i > 0)
            out += separator;
        out += texts[i];
    }
    return out;
}

// Moves a settings file that cannot be read out of the way of a save, so
// that a user's hand-edited text is never replaced without a trace.
[[nodiscard]] Result<void> keep_unreadable_file_aside(const fs::path& file) {
    // The loader decides what counts as readable. A missing file loads as defaults, so a first
    // save moves nothing.
    auto current = load_settings_from_file(file);
    if (current)
        return {};
    auto aside = utils::keep_aside(file);
    if (!aside) {
        std::error_code ec;
        // Another save may have moved it (or replaced it) in the meantime;
        // then there is nothing left to protect.
        if (!fs::exists(file, ec) && !ec)
            return {};
        return nimbrel_core::fail(
            NimbrelError::file_system("could not move the unreadable settings file aside: " + aside.error()));
    }
    log::warn(target, "Settings file {} could not be read ({}); kept it as {}",
              utils::debug_quote(file.string()), current.error().to_string(), utils::debug_quote(aside->string()));
    return {};
}

} // namespace

// Uses the error_code form of current_path, so a working directory that cannot be determined
// becomes a Result error and not an exception.
Result<fs::path> get_settings_file_path() {
    std::error_code ec;
    fs::path cwd = fs::current_path(ec);
    if (ec)
        return nimbrel_core::fail(ec);
    return get_settings_file_path(cwd);
}

// For a base of /srv/app this is /srv/app/user_data/settings.json; the directory need not exist
// yet.
fs::path get_settings_file_path(const fs::path& base_dir) { return base_dir / "user_data" / "settings.json"; }

Result<AppConfig> load_settings_from_file(const fs::path& file) {
    std::error_code ec;
    auto status = fs::status(file, ec);
    // A path whose status cannot be obtained is treated like a missing one.
    if (ec || !fs::exists(status))
        return AppConfig::defaults();
    auto text = TRY(read_whole_file(file));
    auto config = json::from_text<AppConfig>(text);
    if (!config)
        return nimbrel_core::fail(config.error());
    return std::move(*config);
}

Result<void> save_settings_to_file(const fs::path& file, const AppConfig& settings) {
    std::error_code ec;
    // On a first save user_data may not exist; directories already there are not an error.
    fs::create_directories(file.parent_path(), ec);
    if (ec)
        return nimbrel_core::fail(ec);
    // The text is made before the old file is touched, so settings that cannot be serialized leave
    // it where it was.
    auto text = json::to_text(settings, json::Style::Pretty);
    if (!text)
        return nimbrel_core::fail(text.error());
    // This has to come before the write, which would otherwise replace the unreadable text.
    TRY(keep_unreadable_file_aside(file));
    if (auto written = utils::write_file_atomically(file, *text); !written)
        return nimbrel_core::fail(NimbrelError::file_system(written.error()));
    return {};
}

AppConfig get_app_settings(const std::optional<fs::path>& base_dir) {
    log::info(target, "Starting command: get_app_settings");
    log::info(target, "Getting application settings");
    // TRY returns early on an error, and the lambda catches that return as a Result, since this
    // function itself can only return an AppConfig.
    auto loaded = [&]() -> Result<AppConfig> { return load_settings_from_file(TRY(settings_file(base_dir))); }();
    if (!loaded) {
        log::warn(target, "Failed to load settings from file: {}, using defaults", loaded.error().to_string());
        return AppConfig::defaults();
    }
    log::info(target, "Loaded settings from file");
    return std::move(*loaded);
}

std::expected<void, std::string> update_app_settings(const AppConfig& settings, const std::optional<fs::path>& base_dir) {
    log::info(target, "Starting command: update_app_settings");
    log::info(target, "Updating application settings");
    // Invalid settings are refused before any path is worked out or file touched, and the message
    // lists the validator's errors together.
    auto validation = settings.validate();
    if (!validation.valid) {
        log::error(target, "Invalid settings: {}", debug_list(validation.errors));
        return std::unexpected("Invalid settings: " + joined(validation.errors, ", "));
    }
    auto saved = [&]() -> Result<void> { return save_settings_to_file(TRY(settings_file(base_dir)), settings); }();
    if (!saved) {
        std::string message = "Failed to save settings: " + saved.error().to_string();
        log::error(target, "{}", message);
        return std::unexpected(message);
    }
    log::info(target, "Settings saved successfully");
    return {};
}

std::expected<AppConfig, std::string> reset_settings_to_defaults(const std::optional<fs::path>& base_dir) {
    log::info(target, "Starting command: reset_settings_to_defaults");
    log::info(target, "Resetting settings to defaults");
    auto defaults = AppConfig::defaults();
    // The defaults are saved without a validate call, and through the same path as an update, so
    // an unreadable file is kept aside here too.
    auto saved = [&]() -> Result<void> { return save_settings_to_file(TRY(settings_file(base_dir)), defaults); }();
    if (!saved) {
        std::string message = "Failed to save default settings: " + saved.error().to_string();
        log::error(target, "{}", message);
        return std::unexpected(message);
    }
    log::info(target, "Default settings saved successfully");
    // The caller receives the same values that were just written, with no second read of the file.
    return defaults;
}

} // namespace nimbrel_app_lib::features::settings::api
