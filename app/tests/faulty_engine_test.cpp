// Engines that exit well but print no usable listing, put in the engine's
// place: junk, half of the real listing, and far too much. No view may
// show such output as a report or cache it, and each ends with its
// failure message rather than the engine's bytes.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "astrolog/fake_engine.hpp"
#include "nimbrel_app/features/bitcoin_news/api.hpp"
#include "nimbrel_app/features/home/api.hpp"
#include "nimbrel_app/features/mercury_retro_planner/api.hpp"
#include "nimbrel_app/features/moon_voc_planner/api.hpp"
#include "nimbrel_app/features/personality/api.hpp"
#include "nimbrel_app/features/relationship_chart/api.hpp"
#include "nimbrel_app/features/world_news/api.hpp"
#include "sample_people.hpp"

namespace {

namespace fs = std::filesystem;
using namespace nimbrel_core;
namespace app_api = nimbrel_app_lib::features;

const date::year_month_day frozen_today = date::year{2025} / 6 / 15;

// The real engine built with the tests, and its data.
std::string real_engine() { return (fs::path(NIMBREL_BUILD_DIR) / "resources" / "bin" / "astrolog").string(); }
std::string real_ephemeris() { return (fs::path(NIMBREL_BUILD_DIR) / "resources" / "ephemeris").string(); }

struct Faulty {
    const char* what;
    std::string script;
    // The views that must refuse it; empty: every view. A listing cut
    // after a whole line reads as a shorter real one where nothing marks
    // its end (a natal chart's positions and aspects).
    std::vector<std::string> refused_by = {};
};

std::vector<Faulty> faulty_engines() {
    const std::string real = "SE_EPHE_PATH='" + real_ephemeris() + "' '" + real_engine() + "' \"$@\"";
    return {
        {"junk", "#!/bin/sh\nprintf 'Astro\\001\\002\\377\\376 junk\\000 more\\n'\n"},
        // The first half of the real listing, cut wherever it falls.
        {"half a listing, cut anywhere", "#!/bin/sh\nout=$(" + real + "; echo .)\nn=${#out}\nprintf '%s' \"$out\" | head -c $((n / 2))\n"},
        // The first half of its lines, each whole.
        {"half a listing, cut at a line", "#!/bin/sh\nout=$(" + real + ")\nn=$(printf '%s\\n' \"$out\" | wc -l)\n"
                                          "printf '%s\\n' \"$out\" | head -n $((n / 2))\n",
         {"world news", "bitcoin", "moon month", "mercury year"}},
        // A month's search that lists nothing reads as a month without
        // voids; the Moon page says so in its own words.
        {"nothing", "#!/bin/sh\nexit 0\n", {"world news", "bitcoin", "natal", "relationship", "home", "mercury year"}},
    };
}

// Each view's answer for one engine: its failure text, or nothing when it
// gave a report.
struct View {
    const char* name;
    std::function<std::optional<std::string>(const std::function<Result<astrolog::AstrologEngine>()>&)> run;
};

template <class T>
std::optional<std::string> failure_of(const std::expected<T, std::string>& r) {
    if (r)
        return std::nullopt;
    return r.error();
}

std::vector<View> views() {
    using Factory = std::function<Result<astrolog::AstrologEngine>()>;
    return {
        {"world news",
         [](const Factory& f) {
             return failure_of(app_api::world_news::api::calculate_world_news_data("2025-01-15", "UTC", f, frozen_today));
         }},
        {"bitcoin",
         [](const Factory& f) {
             return failure_of(
                 app_api::bitcoin_news::api::calculate_bitcoin_news_data("2025-01-15", "UTC", f, frozen_today));
         }},
        {"natal",
         [](const Factory& f) {
             return failure_of(app_api::personality::api::calculate_personality_view(nimbrel_test::ada_lovelace(),
                                                                                      std::nullopt, f));
         }},
        {"relationship",
         [](const Factory& f) {
             auto other = nimbrel_test::ada_lovelace();
             other.name = "Other";
             return failure_of(app_api::relationship_chart::api::calculate_relationship_chart_view(
                 nimbrel_test::ada_lovelace(), other, std::nullopt, f));
         }},
        {"home", [](const Factory& f) { return failure_of(app_api::home::api::calculate_home_view(std::nullopt, f)); }},
        {"moon month",
         [](const Factory& f) {
             return failure_of(app_api::moon_voc_planner::api::get_monthly_moon_voc_planner_formatted("UTC", 2, 2025, f));
         }},
        {"mercury year",
         [](const Factory& f) {
             return failure_of(app_api::mercury_retro_planner::api::get_mercury_retrograde_year(2025, "UTC", f));
         }},
    };
}

TEST(FaultyEngines, no_view_shows_what_a_faulty_engine_printed) {
    for (const auto& engine : faulty_engines()) {
        FakeInstall install(FakeInstall::Layout::Development, engine.script);
        const auto factory = [&] { return astrolog::AstrologEngine::create_for_executable(install.executable()); };
        for (const auto& view : views()) {
            SCOPED_TRACE(std::string(engine.what) + " / " + view.name);
            const auto failure = view.run(factory);
            const bool must_refuse =
                engine.refused_by.empty() || std::ranges::find(engine.refused_by, view.name) != engine.refused_by.end();
            std::printf("faulty engine %-32s %-14s %s\n", engine.what, view.name, failure ? "refused" : "REPORT");
            if (!must_refuse)
                continue;
            ASSERT_TRUE(failure) << "a report from a faulty engine";
            EXPECT_EQ(failure->find("junk"), std::string::npos) << *failure;
            EXPECT_EQ(failure->find('\x01'), std::string::npos) << *failure;
            EXPECT_EQ(failure->find(install.root().string()), std::string::npos) << *failure;
        }
    }
}

TEST(FaultyEngines, the_same_views_answer_with_the_real_engine) {
    FakeInstall install(FakeInstall::Layout::Development,
                        "#!/bin/sh\nSE_EPHE_PATH='" + real_ephemeris() + "' exec '" + real_engine() + "' \"$@\"\n");
    const auto factory = [&] { return astrolog::AstrologEngine::create_for_executable(install.executable()); };
    for (const auto& view : views()) {
        const auto failure = view.run(factory);
        EXPECT_FALSE(failure) << view.name << ": " << failure.value_or("");
    }
}

// An engine that prints without end is stopped at a few megabytes, at once.
TEST(FaultyEngines, an_engine_printing_without_end_is_stopped) {
    FakeInstall install(FakeInstall::Layout::Development,
                        "#!/bin/sh\nyes 'Sun : 24Gem13   + 0:00  (-) [10th house] [-] +0.955' | head -c 52428800\n");
    const auto engine = astrolog::AstrologEngine::create_for_executable(install.executable());
    ASSERT_TRUE(engine);
    const auto started = std::chrono::steady_clock::now();
    auto run = engine->execute_command(
        astrolog::EngineCommand{install.binary(), {"-q", "1", "1", "2025", "12:00", "-v"}, {}, std::nullopt}, 30);
    const auto took = std::chrono::steady_clock::now() - started;
    ASSERT_FALSE(run);
    ASSERT_TRUE(run.error().astrolog_error());
    EXPECT_EQ(run.error().astrolog_error()->kind(), AstrologError::Kind::InvalidOutput);
    EXPECT_EQ(run.error().user_message(), "Invalid calculation result. Please try again.");
    EXPECT_TRUE(run.error().to_string().contains("more than 8 MiB")) << run.error().to_string();
    // Not a speed target: a stopped engine must not run out its 50 MB or its time limit.
    EXPECT_LT(took, std::chrono::seconds(20));

    FakeInstall viewed(FakeInstall::Layout::Development, "#!/bin/sh\nyes 'Sun : 24Gem13' | head -c 52428800\n");
    const auto failure = failure_of(app_api::world_news::api::calculate_world_news_data(
        "2025-01-15", "UTC", [&] { return astrolog::AstrologEngine::create_for_executable(viewed.executable()); },
        frozen_today));
    ASSERT_TRUE(failure);
    EXPECT_LT(failure->size(), 300u) << *failure;
}

} // namespace
