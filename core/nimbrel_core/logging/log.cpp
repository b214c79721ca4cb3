/*
 * Filters log records by target and level and writes the ones that pass as single formatted lines
 * to one shared sink. The filter and the sink live in one mutex-guarded state, and both are filled
 * lazily: the filter on the first query if no init call came before, the sink on the first record
 * that passes. A record goes through the level check, then the indenting of its line breaks, then
 * the sink lookup, and is written after the mutex is released.
 */
#include "nimbrel_core/logging/log.hpp"

#include <cstdlib>
#include <mutex>

#include <spdlog/details/log_msg.h>
#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/sink.h>
#include <spdlog/sinks/stdout_color_sinks.h>

#include "nimbrel_core/utils/text.hpp"

namespace nimbrel_core::logging {

namespace {

// Ignores ASCII case, so "Warn" and "WARN" both match. Empty text gives nullopt, which is why a
// directive such as "name=" is dropped by the parser.
std::optional<Level> parse_level(std::string_view text) {
    std::string lower;
    for (char c : text)
        lower.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c));
    if (lower == "off")
        return Level::Off;
    if (lower == "error")
        return Level::Error;
    if (lower == "warn")
        return Level::Warn;
    if (lower == "info")
        return Level::Info;
    if (lower == "debug")
        return Level::Debug;
    if (lower == "trace")
        return Level::Trace;
    return std::nullopt;
}

spdlog::level::level_enum to_spdlog(Level level) {
    switch (level) {
    case Level::Error: return spdlog::level::err;
    case Level::Warn: return spdlog::level::warn;
    case Level::Info: return spdlog::level::info;
    case Level::Debug: return spdlog::level::debug;
    case Level::Trace: return spdlog::level::trace;
    case Level::Off: break;
    }
    return spdlog::level::off;
}

// The level column: capitals, left-aligned in five columns.
class LevelFlag final : public spdlog::custom_flag_formatter {
public:
    void format(const spdlog::details::log_msg& msg, const std::tm&, spdlog::memory_buf_t& dest) override {
        std::string_view name;
        switch (msg.level) {
        case spdlog::level::err: name = "ERROR"; break;
        case spdlog::level::warn: name = "WARN "; break;
        case spdlog::level::info: name = "INFO "; break;
        case spdlog::level::debug: name = "DEBUG"; break;
        default: name = "TRACE"; break;
        }
        dest.append(name.data(), name.data() + name.size());
    }
    // The pattern formatter clones its custom flags when it is cloned itself, so this has to
    // return a fresh object of the same type.
    std::unique_ptr<custom_flag_formatter> clone() const override { return std::make_unique<LevelFlag>(); }
};

std::unique_ptr<spdlog::formatter> make_formatter() {
    auto f = std::make_unique<spdlog::pattern_formatter>(spdlog::pattern_time_type::utc);
    // The flag must be added before the pattern is set, because setting the pattern compiles it
    // and '*' has to be known by then. %^ and %$ bound the coloured part, %n prints the target and
    // %v the message; the literal Z is right only because the formatter is built with UTC time.
    f->add_flag<LevelFlag>('*').set_pattern("[%Y-%m-%dT%H:%M:%SZ %^%*%$ %n] %v");
    return f;
}

// The mutex guards the other three members. A null sink means that standard error is to be set up
// by the next record that passes.
struct State {
    std::mutex mutex;
    bool initialised = false;
    Filter filter;
    std::shared_ptr<spdlog::sinks::sink> sink;
};

State& state() {
    static State s;
    return s;
}

// The caller must hold the mutex. The global level is overwritten after parsing, so "info,a=debug"
// leaves targets starting with "a" at debug and the rest at warn.
void install(State& s, std::string_view directives) {
    s.filter = Filter::parse(directives);
    s.filter.set_global(Level::Warn);
    s.initialised = true;
}

// The caller must hold the mutex. The environment is read here only if no filter has been
// installed yet, so an earlier explicit init is kept.
void ensure_initialised(State& s) {
    if (s.initialised)
        return;
    const char* directives = std::getenv("NIMBREL_LOG");
    install(s, directives ? directives : "");
}

std::shared_ptr<spdlog::sinks::sink> default_sink() {
    auto sink = std::make_shared<spdlog::sinks::stderr_color_sink_mt>();
    sink->set_formatter(make_formatter());
    return sink;
}

} // namespace

Filter Filter::parse(std::string_view directives) {
    Filter filter;
    // Anything after a '/' would be a message pattern; we do not filter on it.
    if (auto slash = directives.find('/'); slash != std::string_view::npos)
        directives = directives.substr(0, slash);
    while (!directives.empty()) {
        auto comma = directives.find(',');
        std::string_view part = utils::trim(directives.substr(0, comma));
        directives = comma == std::string_view::npos ? std::string_view{} : directives.substr(comma + 1);
        if (part.empty())
            continue;
        auto eq = part.find('=');
        if (eq == std::string_view::npos) {
            // A lone word that is a level name sets the global level, the last one winning; other
            // words become a prefix at Trace.
            if (auto level = parse_level(part))
                filter.global_ = *level;
            else
                filter.directives_.emplace_back(std::string(part), Level::Trace);
            continue;
        }
        auto name = utils::trim(part.substr(0, eq));
        auto level = parse_level(utils::trim(part.substr(eq + 1)));
        if (!level || name.empty())
            continue;
        filter.directives_.emplace_back(std::string(name), *level);
    }
    return filter;
}

Level Filter::level_for(std::string_view target) const {
    const std::pair<std::string, Level>* best = nullptr;
    // Prefixes are compared as plain text, so "ab" also covers "abc::d". With >= the later of two
    // equally long matches wins: "a=info,a=debug" gives debug.
    for (const auto& d : directives_)
        if (target.starts_with(d.first) && (!best || d.first.size() >= best->first.size()))
            best = &d;
    return best ? best->second : global_;
}

void init_from_env() {
    const char* directives = std::getenv("NIMBREL_LOG");
    init(directives ? directives : "");
}

void init(std::string_view directives) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    install(s, directives);
}

void set_sink(std::shared_ptr<spdlog::sinks::sink> sink) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    if (sink)
        sink->set_formatter(make_formatter());
    s.sink = std::move(sink);
}

bool enabled(Level level, std::string_view target) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    ensure_initialised(s);
    // Levels run from Off, the lowest, to Trace, so a record passes when its level is not above
    // the target's: with Info allowed, Warn passes and Debug does not.
    return level != Level::Off && level <= s.filter.level_for(target);
}

void log(Level level, std::string_view target, std::string_view message) {
    // This check takes and releases the mutex itself. The mutex is not recursive, so it must not
    // be held at this point.
    if (!enabled(level, target))
        return;
    // Continuation lines of a multi-line message are indented so that every
    // record still starts with its own bracketed header.
    std::string text;
    text.reserve(message.size());
    for (char c : message) {
        text.push_back(c);
        if (c == '\n')
            text += "    ";
    }
    std::shared_ptr<spdlog::sinks::sink> sink;
    {
        auto& s = state();
        std::lock_guard lock(s.mutex);
        if (!s.sink)
            s.sink = default_sink();
        // The copied pointer keeps the sink alive if another thread replaces it before the write
        // below.
        sink = s.sink;
    }
    // The message object only views the target and the text, so both must outlive the write.
    spdlog::details::log_msg msg(spdlog::string_view_t(target.data(), target.size()), to_spdlog(level),
                                 spdlog::string_view_t(text.data(), text.size()));
    sink->log(msg);
}

} // namespace nimbrel_core::logging
