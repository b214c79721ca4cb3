// Our positions and cusps against Debian's swetest, which reads the same
// Swiss Ephemeris files: within one second of arc for every body and cusp,
// and the printed minute equal to swetest's value truncated to the minute.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>

#include <gtest/gtest.h>

#include "run_engine.hpp"

namespace {

struct Moment {
    int day, month, year;
    const char* ut;  // "HH:MM:SS"
    double lon, lat; // east and north positive
};

constexpr Moment moments[] = {
    {2, 1, 1800, "12:00:00", 0.0, 51.4769},     {15, 3, 1820, "06:30:00", -74.0, 40.7167},
    {29, 2, 1840, "12:00:00", 139.69, 35.69},   {31, 12, 1859, "23:59:00", -58.38, -34.6},
    {4, 7, 1876, "14:30:00", 2.35, 48.85},      {21, 6, 1899, "03:15:00", 18.95, 69.65},
    {1, 1, 1900, "12:00:00", 77.2, 28.6},       {11, 11, 1918, "11:00:00", 151.2, -33.87},
    {20, 7, 1969, "20:17:00", -80.6, 28.6},     {15, 6, 1990, "14:30:00", -74.0, 40.7167},
    {4, 7, 1990, "14:30:00", -0.1167, 51.5},    {29, 2, 2000, "00:00:00", 0.0, 0.0},
    {3, 1, 2009, "18:15:00", -0.1167, 51.5},    {10, 3, 2024, "07:00:00", -74.0, 40.7},
    {15, 12, 2026, "17:00:00", 28.97, 41.01},   {1, 8, 2050, "09:45:00", -122.33, 47.6},
    {14, 2, 2100, "16:20:00", 103.8, 1.35},     {30, 9, 2150, "02:02:00", -43.2, -22.9},
    {25, 12, 2200, "12:00:00", 37.6, 55.75},    {7, 5, 2250, "05:55:00", 174.77, -41.29},
    {19, 1, 2300, "21:40:00", -99.13, 19.43},   {31, 12, 2399, "12:00:00", 31.24, 30.04},
    {1, 6, 2345, "08:08:00", -21.9, 64.1},
};

// swetest's names for the bodies we list, by our four-letter names.
const std::map<std::string, std::string> swetest_names = {
    {"Sun ", "Sun"},         {"Moon", "Moon"},       {"Merc", "Mercury"}, {"Venu", "Venus"},   {"Mars", "Mars"},
    {"Jupi", "Jupiter"},     {"Satu", "Saturn"},     {"Uran", "Uranus"},  {"Nept", "Neptune"}, {"Plut", "Pluto"},
    {"Chir", "Chiron"},      {"Cere", "Ceres"},      {"Pall", "Pallas"},  {"Juno", "Juno"},    {"Vest", "Vesta"},
    {"Nort", "mean Node"},   {"Lili", "mean Apogee"}, {"Asce", "Ascendant"}, {"Midh", "MC"},
};

const char* signs[] = {"Ari", "Tau", "Gem", "Can", "Leo", "Vir", "Lib", "Sco", "Sag", "Cap", "Aqu", "Pis"};

// "24Gem13'25" or "24Gem13" as degrees.
double degrees_of(const std::string& text) {
    int deg = std::stoi(text.substr(0, 2));
    std::string sign = text.substr(2, 3);
    int minute = std::stoi(text.substr(5, 2));
    int second = text.size() >= 10 ? std::stoi(text.substr(8, 2)) : 0;
    int index = 0;
    while (index < 12 && sign != signs[index])
        ++index;
    return index * 30.0 + deg + minute / 60.0 + second / 3600.0;
}

std::string coordinate(double value, char pos, char neg) {
    double a = std::fabs(value);
    int d = static_cast<int>(a);
    int m = static_cast<int>(std::lround((a - d) * 60.0));
    return std::to_string(d) + (value < 0 ? neg : pos) + (m < 10 ? "0" : "") + std::to_string(m);
}

// Our values: body name (four letters) or "cusp N" to its printed text.
std::map<std::string, std::string> our_values(const std::string& listing) {
    std::map<std::string, std::string> values;
    std::istringstream in(listing);
    for (std::string line; std::getline(in, line);) {
        if (line.size() > 5 && line[4] == ':' && line[5] == ' ' && line.compare(0, 4, "Body") != 0)
            values[line.substr(0, 4)] = line.substr(6, line.find(' ', 7) - 6);
        if (auto at = line.find("House cusp "); at != std::string::npos) {
            int n = std::stoi(line.substr(at + 11, 2));
            values["cusp " + std::to_string(n)] = line.substr(at + 15);
        }
    }
    return values;
}

TEST(Accuracy, positions_and_cusps_agree_with_swetest_to_the_second) {
    for (const auto& m : moments) {
        // The place's minutes are what both programs get.
        std::string lon = coordinate(m.lon, 'E', 'W'), lat = coordinate(m.lat, 'N', 'S');
        auto to_decimal = [](const std::string& c) {
            std::size_t at = c.find_first_of("EWNS");
            double v = std::stoi(c.substr(0, at)) + std::stoi(c.substr(at + 1)) / 60.0;
            return (c[at] == 'W' || c[at] == 'S') ? -v : v;
        };
        char date[16];
        std::snprintf(date, sizeof date, "%d %d %d", m.month, m.day, m.year);
        std::vector<std::string> args = {"-qa", std::to_string(m.month), std::to_string(m.day), std::to_string(m.year),
                                         m.ut, "0", lon, lat, "-v", "-R0", "Sun", "Moon", "Mercury", "Venus", "Mars",
                                         "Jupiter", "Saturn", "Uranus", "Neptune", "Pluto", "Chiron", "Ceres", "Pallas",
                                         "Juno", "Vesta", "North", "Lilith", "Asc", "Mid"};
        EngineRun minutes = run_engine(args);
        args.push_back("-b0");
        EngineRun seconds = run_engine(args);
        ASSERT_EQ(seconds.status, 0) << date << ": " << seconds.err;
        auto ours = our_values(seconds.out);
        auto ours_minutes = our_values(minutes.out);

        char swe_date[32], house[64];
        std::snprintf(swe_date, sizeof swe_date, "-b%d.%d.%d", m.day, m.month, m.year);
        std::snprintf(house, sizeof house, "-house%.6f,%.6f,P", to_decimal(lon), to_decimal(lat));
        EngineRun swe = run_program("swetest", {std::string("-edir") + NIMBREL_EPHEMERIS, swe_date,
                                                std::string("-ut") + m.ut, "-p0123456789mADFGHI", "-fPl", "-head", house});
        ASSERT_EQ(swe.status, 0) << swe.err;
        std::map<std::string, double> reference;
        std::istringstream in(swe.out);
        for (std::string line; std::getline(in, line);) {
            auto last_space = line.find_last_of(' ');
            if (last_space == std::string::npos)
                continue;
            std::string name = line.substr(0, line.find_last_not_of(' ', last_space) + 1);
            char* end = nullptr;
            std::string number = line.substr(last_space + 1);
            double value = std::strtod(number.c_str(), &end);
            if (end != number.c_str())
                reference[name] = value;
        }
        std::vector<std::pair<std::string, std::string>> pairs(swetest_names.begin(), swetest_names.end());
        for (int h = 1; h <= 12; ++h)
            pairs.emplace_back("cusp " + std::to_string(h), (h < 10 ? "house  " : "house ") + std::to_string(h));
        for (const auto& [ours_name, swe_name] : pairs) {
            ASSERT_TRUE(ours.count(ours_name)) << date << " " << ours_name << "\n" << seconds.out;
            ASSERT_TRUE(reference.count(swe_name)) << date << " " << swe_name << "\n" << swe.out;
            double want = reference[swe_name];
            double got = degrees_of(ours[ours_name]);
            double diff = std::fabs(std::remainder(want - got, 360.0)) * 3600.0;
            EXPECT_LT(diff, 1.0) << date << " " << ours_name << ": " << ours[ours_name] << " vs " << want;
            double truncated_minutes = std::floor(want * 60.0 + 1e-9);
            EXPECT_EQ(std::lround(degrees_of(ours_minutes[ours_name]) * 60.0), static_cast<long>(truncated_minutes))
                << date << " " << ours_name;
        }
    }
}

// The Part of Fortune from swetest's Sun, Moon and Ascendant: Ascendant +
// Moon - Sun by day, Ascendant + Sun - Moon by night, when the Sun is below
// the horizon (between the Ascendant and the Descendant, houses 1 to 6).
// The moments put the Sun just above the western horizon and just below
// either horizon, where a wrong day or night test shows.
TEST(Accuracy, part_of_fortune_by_day_and_by_night) {
    struct Case {
        Moment m;
        bool night;
    };
    const Case cases[] = {
        {{15, 11, 1952, "00:30:00", 0.0, 51.4833}, true},   // Greenwich after midnight
        {{8, 6, 1950, "12:30:00", 0.0, 51.4833}, false},    // Greenwich at midday
        {{10, 3, 2024, "07:00:00", -74.0, 40.7}, true},     // New York, 2am
        {{1, 1, 1900, "12:00:00", 77.2, 28.6}, false},      // Delhi, the Sun in the 7th house before sunset
        {{4, 7, 1990, "03:30:00", -0.1167, 51.5}, true},    // London, the Sun in the 1st house before sunrise
        {{4, 7, 1990, "20:45:00", -0.1167, 51.5}, true},    // London, the Sun in the 6th house after sunset
        {{14, 2, 2100, "03:20:00", 103.8, 1.35}, false},    // Singapore, mid-morning
    };
    for (const auto& [m, night] : cases) {
        std::string lon = coordinate(m.lon, 'E', 'W'), lat = coordinate(m.lat, 'N', 'S');
        char date[16];
        std::snprintf(date, sizeof date, "%d %d %d", m.month, m.day, m.year);
        EngineRun run = run_engine({"-qa", std::to_string(m.month), std::to_string(m.day), std::to_string(m.year), m.ut,
                                    "0", lon, lat, "-v", "-b0", "-R0", "Sun", "Moon", "Fortune"});
        ASSERT_EQ(run.status, 0) << date << ": " << run.err;
        auto ours = our_values(run.out);
        ASSERT_TRUE(ours.count("Fort")) << date << "\n" << run.out;

        auto minutes = [](const std::string& c) {
            std::size_t at = c.find_first_of("EWNS");
            double v = std::stoi(c.substr(0, at)) + std::stoi(c.substr(at + 1)) / 60.0;
            return (c[at] == 'W' || c[at] == 'S') ? -v : v;
        };
        char swe_date[32], house[64];
        std::snprintf(swe_date, sizeof swe_date, "-b%d.%d.%d", m.day, m.month, m.year);
        std::snprintf(house, sizeof house, "-house%.6f,%.6f,P", minutes(lon), minutes(lat));
        EngineRun swe = run_program("swetest", {std::string("-edir") + NIMBREL_EPHEMERIS, swe_date,
                                                std::string("-ut") + m.ut, "-p01", "-fPl", "-head", house});
        ASSERT_EQ(swe.status, 0) << swe.err;
        std::map<std::string, double> reference;
        std::istringstream in(swe.out);
        for (std::string line; std::getline(in, line);)
            if (auto last = line.find_last_of(' '); last != std::string::npos)
                reference[line.substr(0, line.find_last_not_of(' ', last) + 1)] = std::strtod(line.c_str() + last, nullptr);
        ASSERT_TRUE(reference.count("Sun") && reference.count("Moon") && reference.count("Ascendant")) << swe.out;
        const double sun = reference["Sun"], moon = reference["Moon"], asc = reference["Ascendant"];

        const bool below_horizon = std::fmod(sun - asc + 720.0, 360.0) < 180.0;
        ASSERT_EQ(below_horizon, night) << date << ": the case's Sun is on the other side of the horizon";
        const double want = std::fmod(asc + (night ? sun - moon : moon - sun) + 720.0, 360.0);
        const double got = degrees_of(ours["Fort"]);
        EXPECT_LT(std::fabs(std::remainder(want - got, 360.0)) * 3600.0, 1.0)
            << date << (night ? " by night: " : " by day: ") << ours["Fort"] << " vs " << want;
    }
}

// A birth place given to the second ("34:52:52W 8:03:14S") is computed to
// the second through every switch that takes a place: the Ascendant is
// swetest's for that place within the second it is truncated to. Rounded to
// the minute the same place moves it by up to a minute of arc. Titles keep
// the place in whole minutes, truncated, as the reference listings print
// their default place 122W19'59 ("122:19W").
TEST(Accuracy, a_place_to_the_second_gives_swetests_ascendant_through_every_place_switch) {
    struct Place {
        const char* date;   // swetest's -b
        const char* ut;
        double lon, lat;    // east and north positive
        const char* lon_text;
        const char* lat_text;
        const char* month;
        const char* day;
        const char* year;
        const char* title;  // the place as the title prints it
    };
    const Place places[] = {
        {"20.7.1969", "2:45", -(34 + 52 / 60.0 + 52 / 3600.0), -(8 + 3 / 60.0 + 14 / 3600.0), "34:52:52W", "8:03:14S",
         "7", "20", "1969", " 34:52W  8:03S"},
        {"1.1.2000", "12:00", 2 + 20 / 60.0 + 55 / 3600.0, 48 + 51 / 60.0 + 24 / 3600.0, "2:20:55E", "48:51:24N",
         "1", "1", "2000", "  2:20E 48:51N"},
    };
    for (const auto& p : places) {
        char house[64];
        std::snprintf(house, sizeof house, "-house%.7f,%.7f,P", p.lon, p.lat);
        EngineRun swe = run_program("swetest", {std::string("-edir") + NIMBREL_EPHEMERIS, std::string("-b") + p.date,
                                                std::string("-ut") + p.ut, "-fPl", "-head", house});
        ASSERT_EQ(swe.status, 0) << swe.err;
        auto at = swe.out.find("Ascendant");
        ASSERT_NE(at, std::string::npos) << swe.out;
        const double want = std::strtod(swe.out.c_str() + at + 9, nullptr);

        const std::vector<std::string> moment = {p.month, p.day, p.year, p.ut};
        auto with = [&](std::vector<std::string> head, std::vector<std::string> tail) {
            head.insert(head.end(), tail.begin(), tail.end());
            return head;
        };
        const std::vector<std::string> other = {"1", "1", "2000", "12:00", "0", "0W00", "51N30"};
        const std::pair<const char*, std::vector<std::string>> runs[] = {
            {"-zl", with({"-z", "0", "-zl", p.lon_text, p.lat_text, "-q"}, moment)},
            {"-qa", with(with({"-qa"}, moment), {"0", p.lon_text, p.lat_text})},
            {"-qb", with(with({"-qb"}, moment), {"0", "0", p.lon_text, p.lat_text})},
            // The second chart's Ascendant is listed among its objects in the first chart's houses.
            {"-qa2", with(with(with(with({"-qa"}, other), {"-qa2"}), moment), {"0", p.lon_text, p.lat_text, "-r", "nul", "nul"})},
            {"-qb2", with(with(with(with({"-qa"}, other), {"-qb2"}), moment), {"0", "0", p.lon_text, p.lat_text, "-r", "nul", "nul"})},
        };
        for (const auto& [name, args] : runs) {
            EngineRun run = run_engine(with(args, {"-v", "-b0", "-R0", "Asc"}));
            ASSERT_EQ(run.status, 0) << name << ": " << run.err;
            auto ours = our_values(run.out);
            ASSERT_TRUE(ours.count("Asce")) << name << "\n" << run.out;
            const double got = degrees_of(ours["Asce"]);
            const double diff = std::remainder(want - got, 360.0) * 3600.0;
            EXPECT_GE(diff, -0.01) << p.lon_text << " through " << name << ": " << ours["Asce"] << " vs " << want;
            EXPECT_LT(diff, 1.0) << p.lon_text << " through " << name << ": " << ours["Asce"] << " vs " << want;
            EXPECT_NE(run.out.find(std::string(p.title) + "\n"), std::string::npos) << name << "\n" << run.out;
        }
    }
}

TEST(Accuracy, a_bad_seconds_field_is_refused_with_one_line) {
    const std::pair<std::vector<std::string>, const char*> cases[] = {
        {{"-zl", "34:52:60W", "8:03:14S", "-q", "7", "20", "1969", "2:45"},
         "Astrolog: Value 34:52:60W passed to parameter #1 of switch -zl out of range.\n"},
        {{"-qa", "7", "20", "1969", "2:45", "0", "34:52:52W", "8:03:1xS"},
         "Astrolog: Value 8:03:1xS passed to parameter #7 of switch -qa out of range.\n"},
        {{"-qa", "1", "1", "2000", "12:00", "0", "0W00", "51N30", "-qb2", "7", "20", "1969", "2:45", "0", "0",
          "34:52:ssW", "8:03:14S", "-r", "nul", "nul"},
         "Astrolog: Value 34:52:ssW passed to parameter #7 of switch -qb2 out of range.\n"},
        {{"-zl", "34:60:30W", "8:03:14S", "-q", "7", "20", "1969", "2:45"},
         "Astrolog: Value 34:60:30W passed to parameter #1 of switch -zl out of range.\n"},
    };
    for (const auto& [args, message] : cases) {
        EngineRun run = run_engine(args);
        EXPECT_EQ(run.status, 1) << message;
        EXPECT_EQ(run.out, "") << message;
        EXPECT_EQ(run.err, message);
    }
}

TEST(Accuracy, a_missing_ephemeris_file_is_an_error_not_a_silent_fallback) {
    std::string empty = "/tmp/nimbrel-no-ephemeris-" + std::to_string(::getpid());
    std::filesystem::create_directories(empty);
    EngineRun run = run_engine({"-qa", "6", "15", "1990", "14:30", "0", "74W00", "40N43", "-v"}, {"SE_EPHE_PATH=" + empty});
    std::filesystem::remove_all(empty);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(run.err.starts_with("Astrolog: Swiss Ephemeris file not found for Sun")) << run.err;
    EXPECT_TRUE(run.err.ends_with("sepl_18.se1' not found in PATH '" + empty + "/')\n")) << run.err;
}

// The years at the ends of the accepted range reach into the neighbouring
// files (a light-time before 1800, the year 2400, the month search of
// December 1799 that the first days of 1800 look back into), and each of
// those files is needed: without one the run fails and names it. The Moon's file is
// the case the library itself does not flag: it answers from its Moshier
// theory with the Swiss Ephemeris flag still set, for the Moon and, through
// the Earth, for every planet.
TEST(Accuracy, each_file_the_years_1800_and_2400_need_is_shipped_and_its_absence_is_an_error) {
    struct Case {
        const char* year;
        const char* left_out;
        std::vector<std::string> args = {};
    };
    const std::vector<std::string> december_1799 = {"-qm", "12", "1799", "-dm", "-z", "0", "-z0", "0", "-R0",
                                                    "Sun", "Moon", "Mercury", "Venus", "Mars", "Jupiter",
                                                    "Saturn", "Uranus", "Neptune", "Pluto"};
    const Case cases[] = {{"2400", "semo_24.se1"}, {"2400", "sepl_24.se1"},          {"2400", "seas_24.se1"},
                          {"1800", "sepl_12.se1"}, {"1800", "seas_12.se1"},          {"1799", "semo_12.se1", december_1799}};
    const std::filesystem::path shipped = NIMBREL_EPHEMERIS;
    for (const auto& c : cases) {
        ASSERT_TRUE(std::filesystem::exists(shipped / c.left_out)) << c.left_out << " is not shipped";
        const std::string folder = "/tmp/nimbrel-ephemeris-without-" + std::string(c.left_out) + "-" +
                                   std::to_string(::getpid());
        std::filesystem::create_directories(folder);
        for (const auto& entry : std::filesystem::directory_iterator(shipped))
            if (entry.path().filename() != c.left_out)
                std::filesystem::create_symlink(entry.path(), folder / entry.path().filename());
        const std::vector<std::string> args =
            c.args.empty() ? std::vector<std::string>{"-qy", c.year, "-dy", "-R0", "3", "-z", "0"} : c.args;
        EngineRun run = run_engine(args, {"SE_EPHE_PATH=" + folder});
        std::filesystem::remove_all(folder);
        EXPECT_EQ(run.status, 1) << c.year << " without " << c.left_out;
        EXPECT_EQ(run.out, "") << c.year << " without " << c.left_out;
        EXPECT_TRUE(run.err.starts_with("Astrolog: ")) << run.err;
        EXPECT_NE(run.err.find("'" + std::string(c.left_out) + "' not found"), std::string::npos) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    }
}

} // namespace
