#pragma once

#include <array>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "chart.hpp"

namespace engine {

// A chart as its switch gave it: the moment, and its zone and place when the switch
// carried them (-qa, -qb); -q leaves them to the defaults in force at the
// end of the command line.
struct GivenChart {
    int month = 1, day = 1, year = 2000;
    double hour = 12.0;
    std::optional<double> zone, dst, longitude, latitude;
};

enum class Relation { None, Comparison, Overlay };

// Everything the command line and the settings file ask for.
struct Request {
    // Defaults (-z, -z0, -zl, -zi).
    double zone = 0.0, dst = 0.0;
    double longitude = 0.0, latitude = 51.4769;
    std::string name, place;
    std::optional<std::string> atlas_query; // -zN

    std::optional<GivenChart> chart1, chart2;

    ChartOptions chart_options;
    std::array<bool, object_count> restricted{};         // true: left out of charts
    std::array<bool, object_count> transit_restricted{}; // the same for transiting bodies
    std::array<bool, aspect_count + 1> aspect_restricted{};
    std::array<double, aspect_count + 1> orbs{};
    bool cusp_objects = false; // -C
    bool seconds = false;      // -b0

    // Listings.
    bool positions = false;     // -v
    bool aspect_list = false;   // -a
    bool aspect_summary = true; // toggled by -a0
    bool grid = false;          // -g
    bool wheel = false;         // -w
    Relation relation = Relation::None;

    // Searches and transits (dates of the search).
    enum class Search { None, Day, Month, Year } search = Search::None;
    enum class Transits { None, Month, Day, Ranked, Grid } transits = Transits::None;
    int transit_month = 0, transit_day = 0, transit_year = 0;
    bool report_sign_changes = true, report_direction_changes = true; // -YR0
};

// The engine's built-in defaults (the settings file starts from these).
Request default_request();

// Applies `args` (switches and their values) to `request`. The first
// problem ends parsing with the one-line message the engine prints.
[[nodiscard]] std::expected<void, std::string> apply_switches(Request& request, const std::vector<std::string>& args);

// Splits a settings file into switch words (";" starts a comment, quotes
// group words).
std::vector<std::string> settings_words(const std::string& text);

// Value readers shared with the tests: a time of day ("14:30", "2:30pm",
// "14:30:00"), a zone in hours west ("5", "-5.50", "5W", "5:30E"), a
// longitude or latitude ("74W00", "51N30", "10N60", decimals).
std::optional<double> parse_time(std::string_view text);
std::optional<double> parse_zone(std::string_view text);
std::optional<double> parse_longitude(std::string_view text); // east positive
std::optional<double> parse_latitude(std::string_view text);

// The chart a switch gave once the defaults are known.
ChartInput resolve(const GivenChart& given, const Request& request);

} // namespace engine
