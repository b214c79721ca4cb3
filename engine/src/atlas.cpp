#include "atlas.hpp"

#include "chart.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include <cstdlib>
#include <ctime>

namespace engine {

namespace {

bool read_line(std::FILE* in, std::string& line) {
    line.clear();
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, in)) {
        line += buffer;
        if (!line.empty() && line.back() == '\n') {
            line.pop_back();
            return true;
        }
    }
    return !line.empty();
}

std::string folded(std::string_view text) {
    std::string out;
    for (char c : text)
        out.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    return out;
}

std::string trimmed(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    return std::string(text);
}

std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    while (true) {
        auto at = text.find(separator);
        parts.push_back(text.substr(0, at));
        if (at == std::string_view::npos)
            return parts;
        text.remove_prefix(at + 1);
    }
}

bool qualifier_matches(const std::string& q, const std::string& region, const std::string& country) {
    if (q == folded(region) || q == folded(country))
        return true;
    // The common English short forms of two countries.
    return (q == "usa" && country == "US") || (q == "uk" && country == "GB");
}

// Days from 1970-01-01 to a civil date (proleptic Gregorian).
long long days_from_civil(long long y, int m, int d) {
    y -= m <= 2;
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const long long yoe = y - era * 400;
    const long long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

// A whole field read as a number, nothing when any of it is not one.
template <class T>
std::optional<T> number(std::string_view field) {
    T value{};
    auto r = std::from_chars(field.data(), field.data() + field.size(), value);
    if (field.empty() || r.ec != std::errc() || r.ptr != field.data() + field.size())
        return std::nullopt;
    return value;
}

// The numbers of a row as they must be for a chart, or what is wrong with
// them. The file ships with the program, so a bad value means it was
// damaged: the row is refused rather than guessed at ("nan" would crash
// the listing, 91 or -1e308 would cast a chart for no place on Earth, and
// a bad population would rank the wrong town first).
std::expected<void, std::string> read_numbers(Place& p, std::string_view latitude, std::string_view longitude,
                                              std::string_view population) {
    auto within = [](std::optional<double> v, double limit) { return v && std::isfinite(*v) && std::fabs(*v) <= limit; };
    auto lat = number<double>(latitude), lon = number<double>(longitude);
    auto people = number<long long>(population);
    if (!within(lat, max_latitude))
        return std::unexpected("latitude \"" + std::string(latitude) + "\" is not between -90 and 90");
    if (!within(lon, max_longitude))
        return std::unexpected("longitude \"" + std::string(longitude) + "\" is not between -180 and 180");
    if (!people || *people < 0)
        return std::unexpected("population \"" + std::string(population) + "\" is not a count");
    p.latitude = *lat;
    p.longitude = *lon;
    p.population = *people;
    return {};
}

} // namespace

std::expected<std::optional<Place>, std::string> find_place(const std::filesystem::path& atlas, const std::string& query) {
    // stdio rather than a stream: a stream brings up the whole locale
    // machinery, which a short-lived process pays for on every start.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(std::fopen(atlas.c_str(), "r"), &std::fclose);
    if (!in)
        return std::unexpected("The atlas file " + atlas.string() + " cannot be read.");
    auto parts = split(query, ',');
    const std::string city = folded(trimmed(parts[0]));
    std::vector<std::string> qualifiers;
    for (std::size_t i = 1; i < parts.size(); ++i)
        if (auto q = folded(trimmed(parts[i])); !q.empty())
            qualifiers.push_back(q);
    if (city.empty())
        return std::optional<Place>{};

    // Exact names first; failing those, names that start with the query,
    // then names that contain it.
    std::array<std::optional<Place>, 3> best;
    std::string line;
    long long line_number = 0;
    // Columns: id, name, ASCII name, region, country, latitude, longitude,
    // population, zone.
    auto damaged = [&](const std::string& why) {
        return std::unexpected("The atlas file " + atlas.string() + " is damaged: line " +
                               std::to_string(line_number) + ", " + why + ". Reinstalling Nimbrel repairs it.");
    };
    while (read_line(in.get(), line)) {
        ++line_number;
        if (line.empty())
            continue;
        // Every row is read whole, whether it matches or not: a row cut
        // short or with a bad number may be the very place asked for, and
        // stepping over it would answer with another town that contains
        // the name (Villeparisis for Paris).
        auto f = split(line, '\t');
        if (f.size() != 9 || f[1].empty() || f[8].empty())
            return damaged(f.size() != 9 ? std::to_string(f.size()) + " of its 9 columns"
                                         : std::string("a name or zone is empty"));
        Place p;
        if (auto numbers = read_numbers(p, f[5], f[6], f[7]); !numbers)
            return damaged(numbers.error());
        const std::string name = folded(f[1]), ascii = folded(f[2]);
        int tier = (name == city || ascii == city)                   ? 0
                   : (name.starts_with(city) || ascii.starts_with(city)) ? 1
                   : (name.find(city) != std::string::npos || ascii.find(city) != std::string::npos) ? 2
                                                                                                  : -1;
        if (tier < 0)
            continue;
        std::string region(f[3]), country(f[4]);
        bool all = std::all_of(qualifiers.begin(), qualifiers.end(),
                               [&](const std::string& q) { return qualifier_matches(q, region, country); });
        if (!all)
            continue;
        p.name = std::string(f[1]);
        p.region = region;
        p.country = country;
        p.zone = std::string(f[8]);
        auto& slot = best[static_cast<std::size_t>(tier)];
        if (!slot || p.population > slot->population)
            slot = std::move(p);
    }
    for (auto& b : best)
        if (b)
            return b;
    return std::optional<Place>{};
}

std::string place_label(const Place& place) {
    std::string label = place.name;
    bool numeric_region = !place.region.empty() && std::all_of(place.region.begin(), place.region.end(),
                                                               [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
    if (!place.region.empty() && !numeric_region)
        label += ", " + place.region;
    label += ", " + (place.country == "US" ? std::string("USA") : place.country);
    return label;
}

std::expected<std::pair<double, double>, std::string> zone_at(const std::string& zone, int year, int month, int day,
                                                              double hour) {
    // The system's zone rules through the C library: the engine is one
    // short-lived process, so setting its own TZ is safe, and it keeps the
    // program free of a C++ time-zone library (and quick to start).
    if (zone.empty() || zone.find("..") != std::string::npos || zone.front() == '/' ||
        !std::filesystem::exists("/usr/share/zoneinfo/" + zone))
        return std::unexpected("Unknown time zone " + zone + " in the atlas.");
    ::setenv("TZ", (":" + zone).c_str(), 1);
    ::tzset();
    auto at = [](std::time_t t) {
        std::tm tm{};
        ::localtime_r(&t, &tm);
        return tm;
    };
    // The clock time read as if it were UTC; an instant t shows it when
    // t + offset equals it.
    const long long days = days_from_civil(year, month, day);
    const std::time_t clock = static_cast<std::time_t>(days * 86400 + std::llround(hour * 3600.0));
    const long before = at(clock - 86400).tm_gmtoff, after = at(clock + 86400).tm_gmtoff;
    auto shows = [&](long offset) { return at(clock - offset).tm_gmtoff == offset; };
    // A clock time skipped by a change counts with the offset after it; a
    // time that occurs twice with the one before.
    const long offset = shows(before) ? before : shows(after) ? after : after;
    std::time_t instant = clock - offset;
    const double offset_east = static_cast<double>(offset) / 3600.0;
    if (at(instant).tm_isdst <= 0)
        return std::pair{-offset_east + 0.0, 0.0};
    // The zone files say only whether daylight time is in force, not by how
    // much: the standard offset is the one of the nearest earlier time
    // without it.
    for (int step = 0; step < 800; ++step) {
        instant -= 86400;
        std::tm tm = at(instant);
        if (tm.tm_isdst == 0) {
            double standard_east = static_cast<double>(tm.tm_gmtoff) / 3600.0;
            return std::pair{-standard_east + 0.0, offset_east - standard_east};
        }
    }
    return std::pair{-(offset_east - 1.0) + 0.0, 1.0};
}

} // namespace engine
