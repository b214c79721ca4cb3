#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

namespace engine {

// One place of the atlas.
struct Place {
    std::string name;        // "Boston"
    std::string region;      // first-level division code ("MA"), may be empty
    std::string country;     // ISO 3166-1 alpha-2 ("US")
    double latitude = 0.0;   // north positive
    double longitude = 0.0;  // east positive
    long long population = 0;
    std::string zone;        // IANA identifier
};

// The place a query such as "Boston, US", "Boston, MA" or "Paris" names:
// the most populous place whose name matches (case and accents of the
// ASCII form ignored) and whose region or country matches every qualifier
// after a comma. Nothing when none does.
[[nodiscard]] std::expected<std::optional<Place>, std::string> find_place(const std::filesystem::path& atlas,
                                                                          const std::string& query);

// "Boston, MA, USA": the place as the chart header names it.
std::string place_label(const Place& place);

// The standard offset (hours west) and daylight hours in force at a local
// clock time in `zone`.
[[nodiscard]] std::expected<std::pair<double, double>, std::string> zone_at(const std::string& zone, int year,
                                                                            int month, int day, double hour);

} // namespace engine
