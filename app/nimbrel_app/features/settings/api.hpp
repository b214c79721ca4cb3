#pragma once

// The native settings commands: the stored `AppConfig` in
// "user_data/settings.json", and the fixed catalogues of chart systems a
// user could choose from.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "nimbrel_core/error/error.hpp"
#include "nimbrel_core/json/codec.hpp"
#include "nimbrel_core/models/chart_data.hpp"
#include "nimbrel_core/models/config.hpp"

namespace nimbrel_app_lib::features::settings::api {

// ---- the settings file ----

// "user_data/settings.json" under the working directory as it is at the
// moment of the call. Fails (FileSystemError) only when the working
// directory cannot be obtained.
[[nodiscard]] nimbrel_core::Result<std::filesystem::path> get_settings_file_path();
// "user_data/settings.json" under `base_dir`.
std::filesystem::path get_settings_file_path(const std::filesystem::path& base_dir);

// Reads the record at `file`. A file whose status cannot be obtained (it
// does not exist, or a folder above it cannot be entered) gives the
// defaults; a file that cannot be read or is not valid UTF-8 is a
// FileSystemError; text that is not a complete record is a ParseError.
[[nodiscard]] nimbrel_core::Result<nimbrel_core::models::AppConfig>
load_settings_from_file(const std::filesystem::path& file);

// Writes `settings` to `file` in the indented layout, creating the missing
// folders above it. The text goes to a temporary file beside it that is
// renamed over it, so a reader never sees half a file. An existing file
// that `load_settings_from_file` cannot read is first renamed aside
// ("settings.json.corrupt-<time>") so that the user's text survives; when
// that rename fails nothing is written.
[[nodiscard]] nimbrel_core::Result<void> save_settings_to_file(const std::filesystem::path& file,
                                                               const nimbrel_core::models::AppConfig& settings);

// ---- commands ----
// `base_dir` is the folder holding "user_data"; nothing means the working
// directory.

// The stored record, or the defaults when there is no file or it cannot be
// read (logged as a warning). Never fails, and never writes.
nimbrel_core::models::AppConfig get_app_settings(const std::optional<std::filesystem::path>& base_dir = {});

// Validates `settings` and stores it. Fails with "Invalid settings: " and
// the validation errors joined by ", " (the file is not touched), or with
// "Failed to save settings: " and the error's display text. Validation
// warnings are dropped.
[[nodiscard]] std::expected<void, std::string>
update_app_settings(const nimbrel_core::models::AppConfig& settings,
                    const std::optional<std::filesystem::path>& base_dir = {});

// Stores the defaults and returns them; fails with "Failed to save default
// settings: " and the error's display text.
[[nodiscard]] std::expected<nimbrel_core::models::AppConfig, std::string>
reset_settings_to_defaults(const std::optional<std::filesystem::path>& base_dir = {});

// ---- catalogues ----

// One row of the house-system or zodiac-system catalogue. The codes are
// words of their own ("whole"), not the enumeration names of the chart
// options; nothing converts between the two.
struct HouseSystemInfo {
    std::string name;
    std::string code;
    std::string description;
    bool is_default = false;

    bool operator==(const HouseSystemInfo&) const = default;
};

// The seven house systems, Placidus first and the default.
std::vector<HouseSystemInfo> get_available_house_systems();
// Tropical (the default) and Sidereal.
std::vector<HouseSystemInfo> get_available_zodiac_systems();
// The default orbs, the same as those of the default configuration.
nimbrel_core::models::AspectOrbs get_default_aspect_orbs();

} // namespace nimbrel_app_lib::features::settings::api

namespace nimbrel_core::json {

template <>
struct Codec<nimbrel_app_lib::features::settings::api::HouseSystemInfo>
    : RecordCodec<nimbrel_app_lib::features::settings::api::HouseSystemInfo> {
    using T = nimbrel_app_lib::features::settings::api::HouseSystemInfo;
    static constexpr std::string_view name = "HouseSystemInfo";
    static constexpr auto fields = std::tuple{
        field("name", &T::name),
        field("code", &T::code),
        field("description", &T::description),
        field("is_default", &T::is_default),
    };
};

} // namespace nimbrel_core::json
