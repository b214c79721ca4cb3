/*
 * Judges a configuration by looking at the file system and the timeout, collecting each finding
 * rather than stopping at the first.
 */
#include "nimbrel_core/models/config.hpp"

#include <system_error>

namespace nimbrel_core::models {

namespace {

// Whether anything at all can be reached at `path` (a file, a folder, a link
// that resolves); nothing is opened.
bool reachable(const std::filesystem::path& path) {
    // The error code overload keeps a failed lookup, such as a denied folder, from throwing; it
    // counts as not reachable.
    std::error_code ec;
    auto st = std::filesystem::status(path, ec);
    return !ec && std::filesystem::exists(st);
}

} // namespace

ConfigValidation AppConfig::validate() const {
    ConfigValidation result;
    if (!reachable(astrolog.binary_path))
        result.warnings.push_back("Astrolog binary not found at: " + astrolog.binary_path.string());
    if (!reachable(astrolog.ephemeris_path))
        result.warnings.push_back("Ephemeris directory not found at: " + astrolog.ephemeris_path.string());
    if (!reachable(astrolog.config_path))
        result.warnings.push_back("Astrolog config file not found at: " + astrolog.config_path.string());
    // Zero is an error, 1 to 300 pass silently and 301 upwards gives a warning.
    if (astrolog.calculation_timeout_seconds == 0)
        result.errors.push_back("Calculation timeout must be greater than 0");
    else if (astrolog.calculation_timeout_seconds > 300)
        result.warnings.push_back("Calculation timeout is very high (>5 minutes)");
    // Derived last, from the errors alone, so missing engine paths leave the record valid.
    result.valid = result.errors.empty();
    return result;
}

} // namespace nimbrel_core::models
