/*
 * Tests how filter directives choose a level for a module and how log lines look once written.
 * Filter::parse is checked on its own first; the later tests go through the global logger, whose
 * sink and filter must be put back afterwards because other tests share them.
 */
#include "nimbrel_core/logging/log.hpp"

#include <cstdlib>
#include <regex>

#include <gtest/gtest.h>

#include "log_capture.hpp"

using namespace nimbrel_core::logging;

namespace {

TEST(LogFilter, longest_prefix_decides_and_bare_levels_set_the_global_level) {
    // Spaces around entries are ignored. The engine module matches both nimbrel_core entries and
    // takes the longer one, Debug; date_utils matches just the shorter one, Info.
    auto f = Filter::parse("nimbrel_core=info, nimbrel_core::astrolog=debug ,nimbrel_app_lib, bogus=loud, trace");
    EXPECT_EQ(f.level_for("nimbrel_core::astrolog::engine"), Level::Debug);
    EXPECT_EQ(f.level_for("nimbrel_core::utils::date_utils"), Level::Info);
    EXPECT_EQ(f.level_for("nimbrel_app_lib::features::birth_data::api"), Level::Trace);
    EXPECT_EQ(f.level_for("bogus"), Level::Trace); // a directive with an unknown level is dropped
    EXPECT_EQ(f.level_for("other"), Level::Trace);
    EXPECT_EQ(Filter::parse("").level_for("x"), Level::Error);
    EXPECT_EQ(Filter::parse("nimbrel_core=off").level_for("nimbrel_core::x"), Level::Off);
}

TEST(Logging, a_module_named_in_the_variable_logs_below_warn_while_others_stay_at_warn) {
    ::setenv("NIMBREL_LOG", "nimbrel_core::astrolog=debug", 1);
    // The variable is read during this call, so it has to be set first.
    init_from_env();
    std::ostringstream out;
    set_sink(std::make_shared<spdlog::sinks::ostream_sink_mt>(out));
    debug("nimbrel_core::astrolog::engine", "spawned {}", 42);
    info("nimbrel_core::astrolog", "ready");
    info("nimbrel_app_lib", "Starting Nimbrel application");
    debug("nimbrel_core::utils", "hidden");
    warn("nimbrel_core::utils::date_utils", "first\nsecond");
    error("nimbrel_app_lib", "failed");
    // The sink refers to the local stream, so it is detached before the stream goes out of scope.
    set_sink(nullptr);
    ::unsetenv("NIMBREL_LOG");
    init_from_env();

    std::string text = out.str();
    EXPECT_NE(text.find("DEBUG nimbrel_core::astrolog::engine] spawned 42\n"), std::string::npos);
    EXPECT_NE(text.find("INFO  nimbrel_core::astrolog] ready\n"), std::string::npos);
    EXPECT_EQ(text.find("Starting Nimbrel application"), std::string::npos);
    EXPECT_EQ(text.find("hidden"), std::string::npos);
    // A line break inside a message continues on a line indented by four spaces.
    EXPECT_NE(text.find("WARN  nimbrel_core::utils::date_utils] first\n    second\n"), std::string::npos);
    EXPECT_NE(text.find("ERROR nimbrel_app_lib] failed\n"), std::string::npos);
    static const std::regex line(R"(^\[\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ (ERROR|WARN |INFO |DEBUG) [a-z_:]+\] .*)");
    // The dot does not match a line break, so just the first line is handed to the pattern.
    EXPECT_TRUE(std::regex_match(text.substr(0, text.find('\n')), line)) << text;
}

// Filter::parse keeps a bare level as given, as the test above shows with trace; the limit to warn
// appears once the directives reach init.
TEST(Logging, a_bare_level_in_the_variable_is_held_at_warn) {
    LogCapture capture("debug");
    info("nimbrel_app_lib", "Starting Nimbrel application");
    warn("nimbrel_app_lib", "still shown");
    EXPECT_FALSE(capture.contains("Starting"));
    EXPECT_TRUE(capture.contains("WARN  nimbrel_app_lib] still shown"));
}

} // namespace
