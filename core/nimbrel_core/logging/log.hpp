#pragma once

// The logging facade every module uses: `log(level, target, message)` with
// the module path as target. Lines go to standard error as
//   [2026-01-02T03:04:05Z WARN  nimbrel_core::astrolog::engine] message
// The filter comes from the environment variable NIMBREL_LOG: a comma-
// separated list of `prefix=level` directives (the longest prefix of a
// target decides) and bare levels. The level of targets no directive names
// is always warn: a bare level in the variable is replaced, so that only the
// modules named there log below warn.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

namespace spdlog::sinks {
class sink;
}

namespace nimbrel_core::logging {

enum class Level : std::uint8_t { Off, Error, Warn, Info, Debug, Trace };

// A parsed filter: per-prefix levels and the level of everything else.
class Filter {
public:
    // Reads a directive list ("nimbrel_core::astrolog=debug,info"). A bare
    // module name enables all its levels; a directive whose level is not one
    // of off, error, warn, info, debug, trace is ignored.
    static Filter parse(std::string_view directives);

    // The most detailed level `target` may log at.
    Level level_for(std::string_view target) const;

    // Replaces the level of targets that no directive names.
    void set_global(Level level) { global_ = level; }
    Level global() const { return global_; }

private:
    std::vector<std::pair<std::string, Level>> directives_;
    Level global_ = Level::Error;
};

// Installs the process-wide filter from NIMBREL_LOG with the global level
// forced to warn. Logging before this call behaves as if it had been made.
void init_from_env();
// Installs `directives` as the filter with the global level forced to warn.
void init(std::string_view directives);

// Sends lines to `sink` instead of standard error (tests capture them);
// null restores standard error.
void set_sink(std::shared_ptr<spdlog::sinks::sink> sink);

bool enabled(Level level, std::string_view target);
void log(Level level, std::string_view target, std::string_view message);

template <class... Args>
void error(std::string_view target, fmt::format_string<Args...> format, Args&&... args) {
    if (enabled(Level::Error, target))
        log(Level::Error, target, fmt::format(format, std::forward<Args>(args)...));
}
template <class... Args>
void warn(std::string_view target, fmt::format_string<Args...> format, Args&&... args) {
    if (enabled(Level::Warn, target))
        log(Level::Warn, target, fmt::format(format, std::forward<Args>(args)...));
}
template <class... Args>
void info(std::string_view target, fmt::format_string<Args...> format, Args&&... args) {
    if (enabled(Level::Info, target))
        log(Level::Info, target, fmt::format(format, std::forward<Args>(args)...));
}
template <class... Args>
void debug(std::string_view target, fmt::format_string<Args...> format, Args&&... args) {
    if (enabled(Level::Debug, target))
        log(Level::Debug, target, fmt::format(format, std::forward<Args>(args)...));
}

} // namespace nimbrel_core::logging
