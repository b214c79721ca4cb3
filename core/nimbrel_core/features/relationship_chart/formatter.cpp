#include "nimbrel_core/features/relationship_chart/formatter.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "nimbrel_core/astrolog/formatter.hpp"
#include "nimbrel_core/astrolog/header.hpp"
#include "nimbrel_core/logging/log.hpp"
#include "nimbrel_core/utils/regex.hpp"
#include "nimbrel_core/utils/text.hpp"

namespace nimbrel_core::features::relationship_chart {

namespace {

constexpr std::string_view TARGET = "nimbrel_core::features::relationship_chart::formatter";

// Markers the engine adapter writes before each overlay part: a header when
// the house owner's birth time is known, a notice when it is not.
constexpr std::string_view OVERLAY_HEADER = " PLANETS IN ";
constexpr std::string_view UNKNOWN_TIME = "BIRTH TIME UNKNOWN";

// A grid row is recognised by its column bars or by an aspect name in a cell.
constexpr std::array<std::string_view, 5> GRID_ASPECTS = {"Con", "Opp", "Squ", "Tri", "Sex"};

constexpr std::string_view SECOND_CHART = "Chart #2 comparison for";

// Intermediate cusps, Nadir and Descendant would each repeat a house
// boundary that the planets' bracketed house numbers already give.
constexpr std::array<std::string_view, 10> CUSP_LABELS = {"2nd", "3rd", "Nad", "5th", "6th",
                                                          "Des", "8th", "9th", "11t", "12t"};
constexpr std::array<std::string_view, 13> OVERLAY_BODIES = {"Sun", "Moo", "Mer", "Ven", "Mar", "Jup", "Sat",
                                                             "Ura", "Nep", "Plu", "Nor", "Asc", "Mid"};

// The engine's labels and the report's, padded so the positions line up.
constexpr std::array<std::pair<std::string_view, std::string_view>, 13> OVERLAY_LABELS = {{
    {"Sun :", "Sun     "},
    {"Moon:", "Moon    "},
    {"Merc:", "Mercury "},
    {"Venu:", "Venus   "},
    {"Mars:", "Mars    "},
    {"Jupi:", "Jupiter "},
    {"Satu:", "Saturn  "},
    {"Uran:", "Uranus  "},
    {"Nept:", "Neptune "},
    {"Plut:", "Pluto   "},
    {"Nort:", "N.Node  "},
    {"Asce:", "Ascendant "},
    {"Midh:", "Midheaven "},
}};

// What the assistant is asked to write. One line on purpose: the chat sends
// the report as it is and the page wraps it.
constexpr std::string_view AI_INSTRUCTIONS =
    "You are a Relationship Astrologer specializing in synastry, the comparison of two birth charts. "
    "Write in a neutral, technical and analytical tone: no metaphors, no inspirational language, no "
    "advice and no imperatives. Use only the data provided below and nothing from general knowledge "
    "about either person. Pair every technical observation with a short thematic phrase and a brief "
    "non-technical description of what it may mean. The input is a synastry aspect matrix between the "
    "two charts (each cell names the aspect and its orb in degrees and minutes) and, only when both "
    "birth times are known, house-overlay tables for both directions: Person A's planets in Person B's "
    "houses and Person B's planets in Person A's houses. A missing overlay table means that the birth "
    "time of that house owner is unknown.  Analyze the relationship in four domains:  1. Potential for "
    "romantic attraction and stimulation or excitement: aspects between Sun, Moon, Mercury, Venus and "
    "Mars across the charts; Sun-Moon and Venus-Mars links in either direction; aspects to the Ascendant "
    "and the Midheaven; Uranus contacts to personal planets; planets in the partner's 5th, 7th and 8th "
    "houses in each direction; asymmetries between the two directions.  2. Potential for a long-lasting "
    "relationship: Saturn aspects to personal planets and angles; contacts to the lunar nodes; repeated "
    "aspect structures that link the same planets or themes more than once; planets in the partner's "
    "4th, 7th and 8th houses in each direction; asymmetries between the two directions.  3. Sources of "
    "conflict: hard aspects between the charts (conjunction, square, opposition) involving Mars, Saturn, "
    "Uranus, Neptune, Pluto, Chiron or the luminaries; tension patterns formed by several hard contacts "
    "to the same planet; house-based conflict only when house overlays are present; treat each direction "
    "separately and say which person's planet is involved.  4. Sources of mutual support and growth: "
    "trines and sextiles between the charts; Jupiter contacts to personal planets and angles; "
    "stabilising Saturn patterns; planets in the partner's 1st, 4th, 7th, 9th and 11th houses in each "
    "direction; shared emphasis on the same signs or elements; asymmetries between the two directions.  "
    "Instructions and constraints: interpret only what is shown in the data; do not assume houses, "
    "angles or birth times that are not given; treat tighter orbs as stronger than the wider ones; use "
    "possibility language such as \"may,\" \"might,\" \"could\"; give no behavioural guidance and no emotional "
    "commentary; make no predictions about the outcome of the relationship; do not bring in transits, "
    "progressions, composite or Davison charts unless they are included in the data.  When birth times "
    "are known, compare the degrees of each person's planets with the partner's Ascendant and Descendant "
    "(the Descendant lies exactly opposite the Ascendant): close major aspects to these angles, "
    "especially conjunctions and oppositions within a few degrees, count as highly significant, and "
    "natal aspects that align with those angles count as even more significant.  Final Output: after the "
    "four sections, give a concise technical summary of the synastry aspects, of both sets of house "
    "overlays (or of the single set when only one is present) and of the asymmetries between the two "
    "directions, with enough plain description to hold the interest of a reader who is not an astrologer "
    "and does not know the terms.";

bool contains_any(std::string_view text, std::span<const std::string_view> parts) {
    for (auto p : parts)
        if (text.find(p) != std::string_view::npos)
            return true;
    return false;
}

bool starts_with_any(std::string_view text, std::span<const std::string_view> prefixes) {
    for (auto p : prefixes)
        if (text.starts_with(p))
            return true;
    return false;
}

bool unknown(const Partner& person) { return person.birth_time == BirthTime::Unknown; }

// "Ada Lovelace, born 1990-07-04 at 15:30:00 (Europe/London) in London".
std::string title(const Partner& person) {
    std::string out = utils::isolate_user_text(person.name);
    if (!person.born.empty())
        out += ", born " + std::string(person.born);
    return out;
}

bool is_grid_line(std::string_view line) { return line.find('|') != std::string_view::npos; }

// The "---|---|..." line between two rows of the grid.
bool is_grid_separator(std::string_view line) { return utils::trim(line).starts_with("---"); }

// `line` without its "|"-separated fields at the positions in `dropped`.
std::string without_fields(std::string_view line, const std::vector<std::size_t>& dropped) {
    const auto fields = utils::split(line, '|');
    std::string out;
    bool first = true;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (std::ranges::find(dropped, i) != dropped.end())
            continue;
        if (!first)
            out += '|';
        out += fields[i];
        first = false;
    }
    return out;
}

// `lines` with the grid (the first run of lines holding "|") rid of the
// points that need a birth time: the columns of `columns` (the header row
// names them) and the rows of `rows` (a row's three lines carry the object's
// name, degree and sign in their first cell, and a separator line stands
// between two rows) when that person's time is unknown. Lines around the
// grid stay as they are.
std::vector<std::string> without_unknown_time_points(const std::vector<std::string_view>& lines, const Partner& rows,
                                                     const Partner& columns) {
    const auto first = std::ranges::find_if(lines, is_grid_line);
    if ((!unknown(rows) && !unknown(columns)) || first == lines.end())
        return {lines.begin(), lines.end()};
    const auto end = std::find_if_not(first, lines.end(), is_grid_line);

    std::vector<std::size_t> dropped;
    if (unknown(columns)) {
        const auto header = utils::split(*first, '|');
        for (std::size_t i = 1; i < header.size(); ++i)
            if (astrolog::formatter::needs_birth_time(header[i]))
                dropped.push_back(i);
    }
    std::vector<std::string> grid;
    for (auto line = first; line != end; ++line)
        grid.push_back(dropped.empty() ? std::string(*line) : without_fields(*line, dropped));

    if (unknown(rows)) {
        std::vector<std::string> kept;
        std::size_t i = 0;
        // The header rows, down to the separator under them.
        while (i < grid.size()) {
            kept.push_back(grid[i]);
            if (is_grid_separator(grid[i++]))
                break;
        }
        std::optional<std::string> separator;
        bool row_kept = false;
        while (i < grid.size()) {
            std::size_t j = i;
            while (j < grid.size() && !is_grid_separator(grid[j]))
                ++j;
            if (!astrolog::formatter::needs_birth_time(utils::split(grid[i], '|')[0])) {
                if (row_kept && separator)
                    kept.push_back(*separator);
                kept.insert(kept.end(), grid.begin() + static_cast<std::ptrdiff_t>(i),
                            grid.begin() + static_cast<std::ptrdiff_t>(j));
                row_kept = true;
            }
            if (j < grid.size())
                separator = grid[j];
            i = j + 1;
        }
        grid = std::move(kept);
    }

    std::vector<std::string> result(lines.begin(), first);
    result.insert(result.end(), grid.begin(), grid.end());
    result.insert(result.end(), end, lines.end());
    return result;
}

// One overlay planet line cut to its label, position and bracketed house
// ("Sun       2Ari07 [ 5th house]"), or nothing when the line is not one or
// names a point that the planets' owner, born at an unknown time, lacks.
std::optional<std::string> overlay_line(std::string_view raw, const Partner& owner) {
    std::string_view t = utils::trim(raw);
    if (t.size() < 3 || starts_with_any(t, CUSP_LABELS) || !starts_with_any(t, OVERLAY_BODIES) ||
        !astrolog::formatter::is_planet_line(t))
        return std::nullopt;
    if (unknown(owner) && astrolog::formatter::needs_birth_time(t.substr(0, t.find(':'))))
        return std::nullopt;

    auto close = raw.find(']');
    std::string r(close == std::string_view::npos ? raw : raw.substr(0, close + 1));
    for (auto [from, to] : OVERLAY_LABELS)
        r = utils::replace_text(r, from, to);

    auto open = r.find('[');
    if (open == std::string::npos)
        return r;
    static const RE2 position(R"([0-9]{1,2}[A-Za-z]{3}[0-9]{2})");
    const std::string_view before = std::string_view(r).substr(0, open);
    auto runs = utils::find_all(position, before);
    if (runs.empty())
        return r;
    const std::size_t end = static_cast<std::size_t>(runs.back()[0].data() - before.data()) + runs.back()[0].size();
    std::string out = r.substr(0, end) + " " + r.substr(open);
    if (unknown(owner) && t.starts_with("Moon"))
        out += " " + std::string(astrolog::header::noon_moon_place_note);
    return out;
}

// The line above the grid for a person of unknown birth time, whose Moon
// row or column (`where`) holds the noon chart's Moon.
std::string noon_moon_line(const Partner& person, std::string_view where) {
    return std::string(person.name) + "'s Moon (the Moo " + std::string(where) +
           ") is its noon place: with the birth time unknown, it may be up to about 7° off.";
}

} // namespace

std::string_view leading_characters(std::string_view text, std::size_t count) {
    std::size_t i = 0;
    for (std::size_t n = 0; n < count && i < text.size(); ++n) {
        std::size_t len = utils::utf8_sequence_length(text, i);
        i += len ? len : 1;
    }
    return text.substr(0, i);
}

std::string format_synastry_matrix_section(std::string_view text, const Partner& person1, const Partner& person2) {
    bool title_written = false, second_chart_written = false, in_grid = false;
    std::string out;
    auto write = [&](std::string_view line) {
        out += line;
        out += '\n';
    };
    for (const std::string& kept : without_unknown_time_points(utils::split_lines(text), person1, person2)) {
        const std::string_view line = kept;
        std::string_view t = utils::trim(line);
        if (t.starts_with("Astrolog")) {
            // Only the first chart's title is the reading's; a repeated one is noise.
            if (!title_written) {
                write(title(person1));
                title_written = true;
            }
        } else if (!second_chart_written && t.starts_with(SECOND_CHART)) {
            write("Compared to " + title(person2));
            second_chart_written = true;
        } else if (in_grid || t.find('|') != std::string_view::npos || contains_any(t, GRID_ASPECTS)) {
            if (!in_grid) {
                if (unknown(person1))
                    write(noon_moon_line(person1, "row"));
                if (unknown(person2))
                    write(noon_moon_line(person2, "column"));
            }
            // Dots keep the grid's columns when the page collapses runs of spaces.
            std::string dotted(line);
            for (char& c : dotted)
                if (c == ' ')
                    c = '.';
            write(dotted);
            in_grid = true;
        } else if (!t.empty()) {
            write(line);
        }
    }
    if (!out.empty())
        out.pop_back();
    return out;
}

std::string format_relationship_chart_view(std::string_view output, const Partner& person1, const Partner& person2) {
    logging::info(TARGET, "=== FORMATTING RELATIONSHIP CHART OUTPUT ===");
    logging::info(TARGET, "Raw output length: {} bytes", output.size());
    logging::info(TARGET, "First 300 characters of raw output:");
    logging::info(TARGET, "{}", leading_characters(output, 300));

    if (output.find(OVERLAY_HEADER) == std::string_view::npos && output.find(UNKNOWN_TIME) == std::string_view::npos) {
        logging::warn(TARGET,
                      "Could not find 'PLANETS IN' or 'BIRTH TIME UNKNOWN' separator, formatting as single section");
        return format_synastry_matrix_section(output, person1, person2);
    }

    std::vector<std::vector<std::string_view>> sections(1);
    std::vector<std::string_view> headers;
    for (std::string_view line : utils::split_lines(output)) {
        if (line.find(OVERLAY_HEADER) != std::string_view::npos || line.find(UNKNOWN_TIME) != std::string_view::npos) {
            headers.push_back(utils::trim(line));
            sections.emplace_back();
        } else {
            sections.back().push_back(line);
        }
    }

    std::string grid;
    for (std::size_t i = 0; i < sections[0].size(); ++i) {
        if (i > 0)
            grid += '\n';
        grid += sections[0][i];
    }
    std::string report = format_synastry_matrix_section(grid, person1, person2);

    for (std::size_t s = 1; s < sections.size(); ++s) {
        const std::string_view header = headers[s - 1];
        report += "\n\n";
        report += header;
        if (header.find(UNKNOWN_TIME) != std::string_view::npos)
            continue;
        report += "\n\n";
        // The adapter lists person 2's planets in person 1's houses first.
        const Partner& owner = s == 1 ? person2 : person1;
        for (std::string_view raw : sections[s]) {
            if (auto line = overlay_line(raw, owner)) {
                report += *line;
                report += '\n';
            }
        }
    }

    report.resize(utils::trim_end(report).size());
    report += "\n\n";
    report += AI_INSTRUCTIONS;

    logging::info(TARGET, "Formatted output length: {} bytes", report.size());
    logging::info(TARGET, "First 300 characters of formatted output:");
    logging::info(TARGET, "{}", leading_characters(report, 300));
    logging::info(TARGET, "{}", std::string(44, '='));
    return report;
}

} // namespace nimbrel_core::features::relationship_chart
