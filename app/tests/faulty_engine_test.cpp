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
#include "nimbrel_app/features/daily_planning/api.hpp"
#include "nimbrel_app/features/home/api.hpp"
#include "nimbrel_app/features/mercury_retro_planner/api.hpp"
#include "nimbrel_app/features/moon_voc_planner/api.hpp"
#include "nimbrel_app/features/personality/api.hpp"
#include "nimbrel_app/features/quarterly_planner/api.hpp"
#include "nimbrel_app/features/relationship_chart/api.hpp"
#include "nimbrel_app/features/travel_planner/api.hpp"
#include "nimbrel_app/features/weekly_planner/api.hpp"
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
    // The views that may still answer with a report, each for a reason
    // given below; every other view must refuse it.
    std::vector<std::string> reported_by = {};
};

std::vector<Faulty> faulty_engines() {
    const std::string real = "SE_EPHE_PATH='" + real_ephemeris() + "' '" + real_engine() + "' \"$@\"";
    return {
        {"junk", "#!/bin/sh\nprintf 'Astro\\001\\002\\377\\376 junk\\000 more\\n'\n"},
        // The first half of the real listing, cut wherever it falls.
        {"half a listing, cut anywhere", "#!/bin/sh\nout=$(" + real + "; echo .)\nn=${#out}\nprintf '%s' \"$out\" | head -c $((n / 2))\n"},
        // The first half of its lines, each whole: a natal chart is cut
        // inside its aspects, which their summary's counts catch. The week
        // needs only its day searches, which show no end of their own, and
        // leaves out (and names) each section whose listing is refused.
        {"half a listing, cut at a line", "#!/bin/sh\nout=$(" + real + ")\nn=$(printf '%s\\n' \"$out\" | wc -l)\n"
                                          "printf '%s\\n' \"$out\" | head -n $((n / 2))\n",
         {"weekly"}},
        // The first third of its lines: a natal chart cut inside its
        // positions, before its aspects.
        {"a third of a listing, cut at a line", "#!/bin/sh\nout=$(" + real + ")\nn=$(printf '%s\\n' \"$out\" | wc -l)\n"
                                                "printf '%s\\n' \"$out\" | head -n $((n / 3))\n",
         {"weekly"}},
        // Nothing at all, with success: no month of the Moon, no week or
        // day of the sky and no chart is ever empty, so every view refuses
        // it rather than report a sky without voids, phases or aspects.
        {"nothing", "#!/bin/sh\nexit 0\n"},
    };
}

// A data folder of its own for the views that keep Mercury's years, new
// for each call so that nothing one engine left is read for the next.
nimbrel_app_lib::AppHandle data_folder() {
    static int calls = 0;
    // Removed when the tests end.
    static struct Folders {
        std::vector<fs::path> made;
        ~Folders() {
            for (const auto& f : made)
                fs::remove_all(f);
        }
    } folders;
    nimbrel_app_lib::AppHandle app;
    app.data_dir = fs::temp_directory_path() / ("nimbrel-faulty-" + std::to_string(::getpid()) + "-" + std::to_string(++calls));
    fs::remove_all(app.data_dir);
    fs::create_directories(app.data_dir);
    folders.made.push_back(app.data_dir);
    return app;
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
        {"moon month record",
         [](const Factory& f) {
             auto r = app_api::moon_voc_planner::api::get_monthly_moon_voc_planner("UTC", 2, 2025, f);
             return r ? std::nullopt : std::optional<std::string>(r.error());
         }},
        {"mercury year",
         [](const Factory& f) {
             return failure_of(app_api::mercury_retro_planner::api::get_mercury_retrograde_year(data_folder(), 2025, "UTC", f));
         }},
        {"weekly",
         [](const Factory& f) {
             return failure_of(app_api::weekly_planner::api::get_weekly_planner("2025-01-13", nimbrel_test::ada_lovelace(),
                                                                              "UTC", f));
         }},
        {"daily",
         [](const Factory& f) {
             return failure_of(app_api::daily_planning::api::calculate_daily_planning_view(
                 data_folder(), nimbrel_test::ada_lovelace(), "2025-01-15", "UTC", true, f));
         }},
        {"quarterly",
         [](const Factory& f) {
             return failure_of(
                 app_api::quarterly_planner::api::quarterly_planner(nimbrel_test::ada_lovelace(), 1, 2025, "UTC", f));
         }},
        {"travel",
         [](const Factory& f) {
             return failure_of(app_api::travel_planner::api::travel_planner(data_folder(), nimbrel_test::ada_lovelace(),
                                                                          1, 2025, "UTC", f));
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
            const bool must_refuse = std::ranges::find(engine.reported_by, view.name) == engine.reported_by.end();
            std::printf("faulty engine %-32s %-14s %s\n", engine.what, view.name, failure ? "refused" : "REPORT");
            if (!must_refuse)
                continue;
            if (!failure) {
                ADD_FAILURE() << "a report from a faulty engine";
                continue;
            }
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

// An engine that refuses its input says why in its own words on standard
// error, with a failure status. Those words go to the log; every view
// answers in its own.
TEST(FaultyEngines, the_engines_own_words_never_reach_the_page) {
    FakeInstall install(FakeInstall::Layout::Development,
                        "#!/bin/sh\necho \"Astrolog: -qa2 month value 13 out of range ($0)\" >&2\nexit 1\n");
    const auto factory = [&] { return astrolog::AstrologEngine::create_for_executable(install.executable()); };
    for (const auto& view : views()) {
        SCOPED_TRACE(view.name);
        const auto failure = view.run(factory);
        if (!failure) {
            ADD_FAILURE() << "a report from an engine that failed every run";
            continue;
        }
        for (const char* word : {"out of range", "-qa2", "Astrolog:"})
            EXPECT_EQ(failure->find(word), std::string::npos) << *failure;
    }
    // Only the daily planner's bi-wheel (the one run with a second chart)
    // refused, every other run the real engine's.
    FakeInstall biwheel(FakeInstall::Layout::Development,
                        "#!/bin/sh\ncase \" $* \" in *\" -qa2 \"*) echo 'Astrolog: -qa2 month value 13 out of range' >&2; "
                        "exit 1 ;; esac\nSE_EPHE_PATH='" + real_ephemeris() + "' exec '" + real_engine() + "' \"$@\"\n");
    const auto daily = app_api::daily_planning::api::calculate_daily_planning_view(
        data_folder(), nimbrel_test::ada_lovelace(), "2025-01-15", "UTC", true,
        [&] { return astrolog::AstrologEngine::create_for_executable(biwheel.executable()); });
    ASSERT_FALSE(daily);
    EXPECT_EQ(daily.error(), "Calculation failed. Please try again.");
}

// An engine that crashes (ends by a signal) is no fault of the user's
// input: every view says the calculation stopped, never to check the input.
TEST(FaultyEngines, a_crashing_engine_is_not_blamed_on_the_input) {
    FakeInstall install(FakeInstall::Layout::Development, "#!/bin/sh\nkill -SEGV $$\n");
    const auto factory = [&] { return astrolog::AstrologEngine::create_for_executable(install.executable()); };
    for (const auto& view : views()) {
        SCOPED_TRACE(view.name);
        const auto failure = view.run(factory);
        ASSERT_TRUE(failure);
        std::printf("crashing engine %-14s %s\n", view.name, failure->c_str());
        EXPECT_FALSE(failure->contains("input")) << *failure;
    }
}

// Days of the sky that list nothing while every other run is the real
// engine's: one day may be quiet, but not a week's seven or the daily
// planner's three, which say the result was invalid rather than report no
// aspects, voids or stations.
TEST(FaultyEngines, days_of_the_sky_that_list_nothing_are_no_quiet_week) {
    FakeInstall install(FakeInstall::Layout::Development,
                        "#!/bin/sh\ncase \" $* \" in *\" -d \"*) exit 0 ;; esac\nSE_EPHE_PATH='" + real_ephemeris() +
                            "' exec '" + real_engine() + "' \"$@\"\n");
    const auto factory = [&] { return astrolog::AstrologEngine::create_for_executable(install.executable()); };
    const auto weekly = app_api::weekly_planner::api::get_weekly_planner("2025-01-13", std::nullopt, "UTC", factory);
    ASSERT_FALSE(weekly) << weekly.value_or("").substr(0, 400);
    EXPECT_EQ(weekly.error(), "Invalid calculation result. Please try again.");
    const auto daily = app_api::daily_planning::api::calculate_daily_planning_view(
        data_folder(), nimbrel_test::ada_lovelace(), "2025-01-15", "UTC", true, factory);
    ASSERT_FALSE(daily);
    EXPECT_EQ(daily.error(), "Invalid calculation result. Please try again.");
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
