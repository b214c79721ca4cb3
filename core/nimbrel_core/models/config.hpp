/*
 * Defines the preferences as nested plain records whose member initialisers are the defaults, and
 * describes each record to the JSON codec. The top record groups engine, interface and folder
 * settings, and its validation reports findings in a separate result instead of altering the
 * settings. Comparison is member by member through all levels, so two configurations are equal
 * only if each nested setting is.
 */
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "nimbrel_core/json/codec.hpp"
#include "nimbrel_core/models/chart_data.hpp"

namespace nimbrel_core::models {

enum class Theme : std::uint8_t { Light, Dark, System };

// These are the paths that validation looks up. They are full defaults of their own and are not
// built from the folders in PathConfig, so changing a folder there does not move them.
struct AstrologConfig {
    std::filesystem::path binary_path = "resources/bin/astrolog";
    std::filesystem::path ephemeris_path = "resources/ephemeris";
    std::filesystem::path config_path = "resources/config/astrolog.as";
    HouseSystem default_house_system = HouseSystem::Placidus;
    ZodiacSystem default_zodiac_system = ZodiacSystem::Tropical;
    // Taken from the shared default orbs, so a change to those reaches new configurations too.
    AspectOrbs default_aspect_orbs = AspectOrbs::defaults();
    // Whole seconds, unsigned, so a negative timeout cannot be held; zero can, and is left to
    // validation to refuse.
    std::uint64_t calculation_timeout_seconds = 30;

    static AstrologConfig defaults() { return {}; }
    bool operator==(const AstrologConfig&) const = default;
};

struct UiConfig {
    Theme theme = Theme::System;
    bool remember_birth_data = true;
    bool auto_copy_to_clipboard = false;
    bool show_calculation_metadata = true;

    bool operator==(const UiConfig&) const = default;
};

// Each folder is stated in full: setting resources_dir to another place leaves bin_dir at
// "resources/bin" until it is set as well.
struct PathConfig {
    std::filesystem::path resources_dir = "resources";
    std::filesystem::path bin_dir = "resources/bin";
    std::filesystem::path ephemeris_dir = "resources/ephemeris";
    std::filesystem::path config_dir = "resources/config";
    std::filesystem::path user_data_dir = "user_data";

    static PathConfig defaults() { return {}; }
    bool operator==(const PathConfig&) const = default;
};

// The outcome of `AppConfig::validate`: errors make the record unacceptable,
// warnings are advice.
struct ConfigValidation {
    std::vector<std::string> errors;
    std::vector<std::string> warnings;
    // Starts true to agree with the empty error list; validation sets it again once its checks are
    // done.
    bool valid = true;
};

// The native side's stored preferences. Relative paths are taken against
// the working directory.
struct AppConfig {
    AstrologConfig astrolog;
    UiConfig ui;
    PathConfig paths;

    static AppConfig defaults() { return {}; }

    // Warns about engine paths where nothing exists and a timeout above five
    // minutes; a timeout of 0 is an error. Only looks, never changes.
    ConfigValidation validate() const;

    // Paths are compared by their text elements without asking the file system, so two spellings
    // of one folder, such as "a/../b" and "b", count as different.
    bool operator==(const AppConfig&) const = default;
};

} // namespace nimbrel_core::models

namespace nimbrel_core::json {

template <>
struct Codec<models::Theme> : EnumCodec<models::Theme> {
    // The names stand in the order of the enumerators; keep both in step when adding a theme, and
    // raise the array size with them.
    static constexpr std::array<std::string_view, 3> names = {"Light", "Dark", "System"};
};

template <>
struct Codec<models::AstrologConfig> : RecordCodec<models::AstrologConfig> {
    using T = models::AstrologConfig;
    static constexpr std::string_view name = "AstrologConfig";
    static constexpr auto fields = std::tuple{
        field("binary_path", &T::binary_path),
        field("ephemeris_path", &T::ephemeris_path),
        field("config_path", &T::config_path),
        field("default_house_system", &T::default_house_system),
        field("default_zodiac_system", &T::default_zodiac_system),
        field("default_aspect_orbs", &T::default_aspect_orbs),
        field("calculation_timeout_seconds", &T::calculation_timeout_seconds),
    };
};

template <>
struct Codec<models::UiConfig> : RecordCodec<models::UiConfig> {
    using T = models::UiConfig;
    static constexpr std::string_view name = "UiConfig";
    static constexpr auto fields = std::tuple{
        field("theme", &T::theme),
        field("remember_birth_data", &T::remember_birth_data),
        field("auto_copy_to_clipboard", &T::auto_copy_to_clipboard),
        field("show_calculation_metadata", &T::show_calculation_metadata),
    };
};

template <>
struct Codec<models::PathConfig> : RecordCodec<models::PathConfig> {
    using T = models::PathConfig;
    static constexpr std::string_view name = "PathConfig";
    static constexpr auto fields = std::tuple{
        field("resources_dir", &T::resources_dir), field("bin_dir", &T::bin_dir),
        field("ephemeris_dir", &T::ephemeris_dir), field("config_dir", &T::config_dir),
        field("user_data_dir", &T::user_data_dir),
    };
};

// Nests the three section records under their own keys, each handled by its codec above, which
// therefore has to be declared before this one is used.
template <>
struct Codec<models::AppConfig> : RecordCodec<models::AppConfig> {
    using T = models::AppConfig;
    static constexpr std::string_view name = "AppConfig";
    static constexpr auto fields = std::tuple{
        field("astrolog", &T::astrolog),
        field("ui", &T::ui),
        field("paths", &T::paths),
    };
};

} // namespace nimbrel_core::json
