// The current-moment command through the bundled engine: the Sun's place it
// reports is the one the Swiss Ephemeris gives for the same moment.
#include "nimbrel_app/features/home/api.hpp"
#include "nimbrel_app/features/home/start_screen.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <regex>
#include <unistd.h>

extern "C" {
#include <swephexp.h>
}

#include "astrolog/fake_engine.hpp"
#include "bundled_engine.hpp"

namespace {

namespace fs = std::filesystem;

// What the shell tells the start page, for the files a data folder may hold.
TEST(StartScreenMarks, follow_the_people_file_and_the_banner_switch) {
    const struct {
        const char* name;
        const char* people;   // nullptr: no people file
        const char* settings; // nullptr: no settings file
        const char* marks;
    } cases[] = {
        {"a first run", nullptr, nullptr, "first-run help"},
        {"people stored", R"({"birth_data_records":[{"id":"a"}]})", nullptr, "cards help"},
        {"people stored, banners off", R"({"birth_data_records":[{"id":"a"},{"id":"b"}]})",
         R"({"display.showHelpBanners": false})", "cards"},
        // The store reads every person but the one it cannot hold.
        {"a person kept aside beside one read", R"({"birth_data_records":[{"id":"a"},{"id":"b","latitude":1e400}]})",
         nullptr, "cards help"},
        // Only the pages can tell what an empty, odd or unreadable file holds.
        {"an empty people file", R"({"birth_data_records":[]})", nullptr, "help"},
        {"a list of something else", R"({"birth_data_records":[{"id":"a"},"b"]})", nullptr, "help"},
        {"no list", R"({"birth_data_records":{"id":"a"}})", nullptr, "help"},
        {"an unreadable people file", "{not json", nullptr, "help"},
        {"banners off", nullptr, R"({"display.showHelpBanners": false})", "first-run"},
        {"banners on", nullptr, R"({"display.showHelpBanners": true})", "first-run help"},
        // The settings pages ignore a value of the wrong kind, and so does this.
        {"a switch stored as text", nullptr, R"({"display.showHelpBanners": "false"})", "first-run help"},
        {"unreadable settings", "{}", "{oops", "help"},
    };
    const fs::path dir = fs::temp_directory_path() / ("nimbrel-start-marks-" + std::to_string(::getpid()));
    for (const auto& c : cases) {
        fs::remove_all(dir);
        fs::create_directories(dir);
        if (c.people)
            std::ofstream(dir / "nimbrel.dat") << c.people;
        if (c.settings)
            std::ofstream(dir / "settings.json") << c.settings;
        EXPECT_EQ(nimbrel_app_lib::features::home::start_screen_marks(dir), c.marks) << c.name;
    }
    // A folder where the settings file belongs cannot be read as one; the
    // start page takes the defaults and leaves the rest to the settings store.
    fs::remove_all(dir);
    fs::create_directories(dir / "settings.json");
    EXPECT_EQ(nimbrel_app_lib::features::home::start_screen_marks(dir), "first-run help");
    EXPECT_TRUE(fs::is_directory(dir / "settings.json"));
    fs::remove_all(dir);
}

TEST(HomeViewCommand, reports_the_present_sun_through_the_bundled_engine) {
    auto resources = nimbrel_test::bundled_resources();
    ASSERT_TRUE(resources) << "the bundled engine is not built";
    const std::time_t before = std::time(nullptr);
    auto text = nimbrel_app_lib::features::home::api::calculate_home_view(
        std::nullopt, [&] { return nimbrel_core::Result<nimbrel_core::astrolog::AstrologEngine>(nimbrel_test::bundled_engine(*resources)); });
    ASSERT_TRUE(text) << text.error();
    std::smatch m;
    const std::string t = *text;
    ASSERT_TRUE(std::regex_search(t, m, std::regex("\n\nSun at ([A-Z][a-z]+) (\\d+)\u00B0 (\\d+)'$"))) << t;

    std::string ephe = (*resources / "ephemeris").string();
    swe_set_ephe_path(ephe.data());
    static const char* signs[] = {"Aries", "Taurus", "Gemini", "Cancer", "Leo", "Virgo",
                                  "Libra", "Scorpio", "Sagittarius", "Capricorn", "Aquarius", "Pisces"};
    // The chart is cast for the minute the command read the clock; the Sun
    // moves about 2.5 arc-seconds a minute, so allow the minute either side.
    std::tm utc{};
    ::gmtime_r(&before, &utc);
    double jd = swe_julday(utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday, utc.tm_hour + utc.tm_min / 60.0, SE_GREG_CAL);
    double xx[6];
    char serr[256];
    swe_calc_ut(jd, SE_SUN, SEFLG_SWIEPH, xx, serr);
    const double listed = [&] {
        int sign = 0;
        for (int i = 0; i < 12; ++i)
            if (m.str(1) == signs[i])
                sign = i;
        return sign * 30 + std::stoi(m.str(2)) + std::stoi(m.str(3)) / 60.0;
    }();
    EXPECT_LT(std::fabs(std::remainder(xx[0] - listed, 360.0)), 2.0 / 60) << t << " against " << xx[0];
    EXPECT_NE(t.find(std::to_string(utc.tm_year + 1900)), std::string::npos) << t;
}

// The label is the machine zone's offset east of UTC, minutes kept. Each
// zone here keeps one offset the whole year (Kathmandu since 1986, Caracas
// since 2016, Honolulu has no daylight saving time), so the expected texts
// hold on any day the test runs.
TEST(HomeViewCommand, labels_the_chart_with_the_machine_zones_real_offset) {
    auto resources = nimbrel_test::bundled_resources();
    ASSERT_TRUE(resources) << "the bundled engine is not built";
    const char* saved = std::getenv("TZ");
    const std::string before = saved ? saved : "";
    const std::pair<const char*, const char*> zones[] = {
        {"Asia/Kathmandu", " GMT+5:45\n"}, {"America/Caracas", " GMT-4\n"}, {"Pacific/Honolulu", " GMT-10\n"}};
    for (const auto& [zone, label] : zones) {
        ::setenv("TZ", zone, 1);
        ::tzset();
        auto text = nimbrel_app_lib::features::home::api::calculate_home_view(std::nullopt, [&] {
            return nimbrel_core::Result<nimbrel_core::astrolog::AstrologEngine>(nimbrel_test::bundled_engine(*resources));
        });
        ASSERT_TRUE(text) << text.error();
        EXPECT_NE(text->find(label), std::string::npos) << zone << ": " << *text;
    }
    if (saved)
        ::setenv("TZ", before.c_str(), 1);
    else
        ::unsetenv("TZ");
    ::tzset();
}

TEST(HomeViewCommand, failures_answer_the_user_sentence_or_the_engine_status) {
    auto missing = [] {
        return nimbrel_core::Result<nimbrel_core::astrolog::AstrologEngine>(
            std::unexpected(nimbrel_core::NimbrelError::internal("no engine")));
    };
    auto refused = nimbrel_app_lib::features::home::api::calculate_home_view(std::nullopt, missing);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "An internal error occurred. Please try again.");

    FakeInstall install(FakeInstall::Layout::Development, "#!/bin/sh\necho 'Bad value -z' >&2\nexit 1\n");
    auto failed = nimbrel_app_lib::features::home::api::calculate_home_view(
        std::nullopt, [&] { return nimbrel_core::Result<nimbrel_core::astrolog::AstrologEngine>(engine_for(install)); });
    ASSERT_FALSE(failed);
    // The engine's words are for the log; the page shows the system's own.
    EXPECT_EQ(failed.error(), "Calculation failed. Please try again.");
}

} // namespace
