#include "nimbrel_core/astrolog/listing_check.hpp"

#include <algorithm>
#include <array>

#include <date/date.h>
#include <fmt/format.h>

#include "nimbrel_core/utils/line_scan.hpp"
#include "nimbrel_core/utils/regex.hpp"
#include "nimbrel_core/utils/text.hpp"

namespace nimbrel_core::astrolog {

namespace {

using Lines = std::vector<std::string_view>;
using utils::is_digit;
using utils::is_word_char;
using utils::LineScan;

// Whether `text` has a word boundary before `at`: the start, or a character
// that is not a word character.
bool starts_word(std::string_view text, std::size_t at) { return at == 0 || !is_word_char(text[at - 1]); }

// "Sat  2/ 1/2025  4:01am ... Moon (Cap) --> Aquarius": the day of the
// month of a line that dates a sign change of the Moon.
std::optional<unsigned> moon_ingress_day(std::string_view line) {
    LineScan s(line);
    const auto day = s.weekday_month_day();
    if (day.empty())
        return std::nullopt;
    s.literal("-");
    if (s.digits().empty() || !s.literal(" "))
        return std::nullopt;
    for (auto at = line.find("Moon ", s.at()); at != std::string_view::npos; at = line.find("Moon ", at + 1)) {
        LineScan m(line, at + 5);
        if (starts_word(line, at) && m.bracketed_sign3() && m.literal(" --> "))
            return utils::parse_integer<unsigned>(day).value_or(0);
    }
    return std::nullopt;
}

// The counts of a summary line ("Con: 12 Opp:  5 ..."), added up: every
// three-letter kind that starts a word, its colon, blanks and a number.
long kind_counts(std::string_view line) {
    long sum = 0;
    for (std::size_t at = 0; at + 4 < line.size();) {
        LineScan s(line, at);
        const bool kind = starts_word(line, at) && std::ranges::all_of(line.substr(at, 3), [](char c) {
                              return is_digit(c) || utils::is_upper(c) || utils::is_lower(c);
                          });
        std::string_view number;
        if (kind && (s.literal(line.substr(at, 3)), s.literal(":")) && (s.spaces(0), !(number = s.digits()).empty())) {
            sum += utils::parse_integer<long>(number).value_or(0);
            at = s.at();
        } else {
            ++at;
        }
    }
    return sum;
}

// A numbered aspect line: "  12: ...".
bool is_aspect_line(std::string_view line) {
    LineScan s(line);
    s.spaces(0);
    return !s.digits().empty() && s.literal(": ");
}

// A row of the positions list: a name of four characters, the first no
// blank, then ": " ("Sun : ", "Asce: ", "11th: ").
bool is_body_row(std::string_view line) {
    if (line.empty() || line[0] == ' ')
        return false;
    std::size_t at = 0;
    for (int n = 0; n < 4; ++n) {
        if (at >= line.size() || line[at] == '\n')
            return false;
        const auto lead = static_cast<unsigned char>(line[at]);
        at += lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    }
    return line.substr(std::min(at, line.size())).starts_with(": ");
}

// "House cusp  3: ": the number of the first cusp column of a line.
std::optional<unsigned> cusp_number(std::string_view line) {
    for (auto at = line.find("House cusp"); at != std::string_view::npos; at = line.find("House cusp", at + 1)) {
        LineScan s(line, at + 10);
        std::string_view number;
        if (s.spaces() && !(number = s.digits()).empty() && s.literal(": "))
            return utils::parse_integer<unsigned>(number);
    }
    return std::nullopt;
}

// The objects' total of the element table: "TOT  10  3  4  15 D:" gives "15".
std::optional<std::string_view> table_total(std::string_view line) {
    for (auto at = line.find("TOT"); at != std::string_view::npos; at = line.find("TOT", at + 1)) {
        if (!starts_word(line, at))
            continue;
        LineScan s(line, at + 3);
        std::string_view number;
        bool ok = true;
        for (int n = 0; n < 4 && ok; ++n)
            ok = s.spaces() && !(number = s.digits()).empty();
        if (ok && s.spaces() && s.literal("D:"))
            return number;
    }
    return std::nullopt;
}

// Whether `args[i]` is text the user gave (the chart's name and place after
// "-zi", a place to look up after "-zN"): a person named "-C" is no switch.
bool users_text(const std::vector<std::string>& args, std::size_t i) {
    return (i >= 1 && (args[i - 1] == "-zi" || args[i - 1] == "-zN")) || (i >= 2 && args[i - 2] == "-zi");
}

bool has_switch(const EngineCommand& command, std::initializer_list<std::string_view> switches) {
    const auto& args = command.arguments;
    for (std::size_t i = 0; i < args.size(); ++i)
        if (!users_text(args, i) && std::ranges::find(switches, std::string_view(args[i])) != switches.end())
            return true;
    return false;
}

// The argument `skip` places after the switch `name`, or nothing.
std::optional<std::string_view> argument_after(const EngineCommand& command, std::string_view name, std::size_t skip) {
    const auto& args = command.arguments;
    for (std::size_t i = 0; i + 1 + skip < args.size(); ++i)
        if (args[i] == name && !users_text(args, i))
            return std::string_view(args[i + 1 + skip]);
    return std::nullopt;
}

// Junk a listing never holds: control characters other than tab, line and
// page breaks, and the replacement of bytes that were not UTF-8.
bool holds_junk(std::string_view listing) {
    if (listing.find("\xEF\xBF\xBD") != std::string_view::npos)
        return true;
    return std::ranges::any_of(listing, [](char c) {
        const auto b = static_cast<unsigned char>(c);
        return (b < 0x20 && b != '\t' && b != '\n' && b != '\r' && b != '\f') || b == 0x7F;
    });
}

// The listing without the texts the run was given to print: the chart's
// name and place ("-zi NAME PLACE") come back in its title lines as the
// user typed them, and whatever they hold says nothing of the engine.
std::string own_text(const EngineCommand& command, std::string_view listing) {
    std::vector<std::string_view> given;
    for (std::size_t skip : {0u, 1u})
        if (auto text = argument_after(command, "-zi", skip); text && !text->empty())
            given.push_back(*text);
    // Only the title lines carry them; a name such as "Sun" must not be
    // taken out of the body lines.
    const auto first_end = listing.find('\n');
    const auto title_end = first_end == std::string_view::npos ? first_end : listing.find('\n', first_end + 1);
    std::string head(listing.substr(0, title_end));
    std::ranges::sort(given, std::greater{}, &std::string_view::size);
    for (auto text : given)
        head = utils::replace_text(head, text, "");
    if (title_end != std::string_view::npos)
        head += listing.substr(title_end);
    return head;
}

// The last day of the month named by a month search, when its month and
// year read as numbers.
std::optional<unsigned> month_last_day(const EngineCommand& command, std::string_view month_switch,
                                       std::size_t month_at) {
    auto month = argument_after(command, month_switch, month_at);
    auto year = argument_after(command, month_switch, month_at + (month_switch == "-qm" ? 1 : 2));
    if (!month || !year)
        return std::nullopt;
    auto m = utils::parse_integer<unsigned>(utils::trim(*month));
    auto y = utils::parse_integer<int>(utils::trim(*year));
    if (!m || !y || *m < 1 || *m > 12)
        return std::nullopt;
    return unsigned(date::year_month_day_last{date::year{*y} / date::month{*m} / date::last}.day());
}

// The month a month search ("-dm") lists: "-qm M Y", or the month of its
// chart's moment ("-q", "-qa", "-qb", "-qb2" is not one).
std::optional<unsigned> searched_month_last_day(const EngineCommand& command) {
    if (auto last = month_last_day(command, "-qm", 0))
        return last;
    for (auto moment : {"-q", "-qa", "-qb"})
        if (auto last = month_last_day(command, moment, 0))
            return last;
    return std::nullopt;
}

// Whether a search follows the Moon: it does unless an object list
// ("-R0 Sun Mercury") leaves it out. The Moon makes an aspect every few
// hours and changes sign every two or three days, so a month or a year of
// it is never empty, and neither is a year of any body (each planet
// stations or changes sign in a year); an empty listing from such a run is
// an engine that failed without saying so, not a quiet sky. A day, or a
// month of a planet alone, may truly list nothing.
bool moon_searched(const EngineCommand& command) {
    const auto& args = command.arguments;
    bool on = true;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (users_text(args, i) || (args[i] != "-R0" && args[i] != "-R"))
            continue;
        const bool only = args[i] == "-R0";
        bool named = false;
        for (std::size_t j = i + 1; j < args.size(); ++j) {
            const std::string_view name = args[j];
            if (name.empty() || name[0] == '-' || name[0] == '=' || name[0] == '_')
                break;
            if (name == "2" || utils::to_lower(name).starts_with("moo"))
                named = true;
        }
        // "-R0 names" lets only the named through; "-R names" restricts them.
        if (only)
            on = named;
        else if (named)
            on = false;
    }
    return on;
}

// A month search shows the days it covers only through the Moon: it
// changes sign at most about two and three quarter days apart, so a month
// that lists its sign changes lists one in its last three days. A search
// without them (the Moon off, or its sign changes not asked for) has no
// mark of its end; nor has a day's or a year's search (a day may list
// nothing, and a planet may stay in a sign for months).
std::optional<std::string> search_fault(const EngineCommand& command, const Lines& lines) {
    if (std::ranges::all_of(lines, [](std::string_view l) { return utils::trim(l).empty(); }) &&
        ((has_switch(command, {"-dm"}) && moon_searched(command)) || has_switch(command, {"-dy"})))
        return std::string("the search printed nothing");
    if (!has_switch(command, {"-dm"}))
        return std::nullopt;
    auto last = searched_month_last_day(command);
    if (!last)
        return std::nullopt;
    std::optional<unsigned> last_ingress;
    // A search lists dozens of aspects for each sign change: only a line
    // holding an arrow is read further.
    for (auto line : lines)
        if (auto day = line.contains("--> ") ? moon_ingress_day(line) : std::nullopt)
            last_ingress = std::max(last_ingress.value_or(0), *day);
    if (last_ingress && *last_ingress + 2 < *last)
        return fmt::format("the month search ends before the month's last days (last Moon sign change on day {})",
                           *last_ingress);
    return std::nullopt;
}

// The positions list: its rows of objects, the twelve house cusps beside
// the first of them and the element table, whose total counts the objects
// the run asked for. A list cut at a line's end lacks one of them.
std::optional<std::string> positions_fault(const EngineCommand& command, const Lines& lines) {
    const auto header = std::ranges::find_if(lines, [](std::string_view l) { return l.starts_with("Body  Locat."); });
    if (header == lines.end())
        return std::string("the listing holds no positions list");
    std::size_t bodies = 0, cusps = 0;
    std::optional<unsigned> total;
    bool table_end = false;
    std::vector<std::string_view> names;
    auto it = std::next(header);
    if (it != lines.end() && utils::trim(*it).empty())
        ++it;
    for (; it != lines.end() && !utils::trim(*it).empty(); ++it) {
        const auto line = *it;
        if (is_body_row(line)) {
            ++bodies;
            names.push_back(line.substr(0, 4));
        }
        if (line.contains("House cusp") && cusp_number(line) == std::optional<unsigned>(cusps + 1))
            ++cusps;
        if (auto m = line.contains("TOT ") ? table_total(line) : std::nullopt)
            total = utils::parse_integer<unsigned>(*m);
        table_end = table_end || (total && line.contains("<:"));
    }
    if (cusps < 12)
        return fmt::format("the positions list ends before its house cusps ({} of 12)", cusps);
    if (!total || !table_end)
        return std::string("the positions list ends before its element table");
    if (bodies != *total)
        return fmt::format("the positions list holds {} of its {} objects", bodies, *total);
    // "-C" asks for the twelve cusps as objects of their own.
    if (has_switch(command, {"-C"})) {
        static constexpr std::array<std::string_view, 12> cusp_objects = {
            "Asce", "2nd ", "3rd ", "Nadi", "5th ", "6th ", "Desc", "8th ", "9th ", "Midh", "11th", "12th"};
        const auto listed = std::ranges::count_if(cusp_objects, [&](std::string_view c) {
            return std::ranges::find(names, c) != names.end();
        });
        if (listed != 12)
            return fmt::format("the positions list holds {} of the 12 house cusps it was asked for", listed);
    }
    return std::nullopt;
}

// An aspect list with its summary ("-a", and a transit listing "-T") closes
// with "Sum power: ..." and a line that counts its aspects by kind; the
// count must be the number of aspects listed.
std::optional<std::string> aspect_sum_fault(const Lines& lines) {
    const auto sum = std::ranges::find_if(lines, [](std::string_view l) { return l.starts_with("Sum power: "); });
    if (sum == lines.end())
        return std::string("the listing ends before its summary");
    const auto listed = std::ranges::count_if(lines.begin(), sum, [](std::string_view l) {
        return is_aspect_line(l);
    });
    const auto counts = std::next(sum);
    if (counts == lines.end())
        return std::string("the listing ends inside its summary");
    const long counted = kind_counts(*counts);
    if (counted != listed)
        return fmt::format("the listing holds {} of the {} aspects its summary counts", listed, counted);
    // The lines after it count the aspects of each object, two objects an
    // aspect: all of them are there when they add up to twice the aspects.
    long of_objects = 0;
    for (auto it = std::next(counts); it != lines.end() && !utils::trim(*it).empty(); ++it)
        of_objects += kind_counts(*it);
    if (of_objects != 2 * listed)
        return std::string("the listing ends inside its summary");
    return std::nullopt;
}

// A comparison grid ("-r2 -g"): a column per object of the second chart
// and a block of three rows per object of the first, the same objects.
std::optional<std::string> grid_fault(const Lines& lines) {
    const auto header = std::ranges::find_if(lines, [](std::string_view l) { return l.starts_with(" 2>|"); });
    if (header == lines.end())
        return std::nullopt;
    const auto columns = std::ranges::count(*header, '|');
    long blocks = 0;
    std::size_t rows_in_last = 0;
    bool after_separator = false;
    for (auto it = std::next(header); it != lines.end(); ++it) {
        if (it->starts_with("---|")) {
            after_separator = true;
            continue;
        }
        if (utils::trim(*it).empty())
            break;
        if (after_separator) {
            ++blocks;
            rows_in_last = 0;
        }
        after_separator = false;
        ++rows_in_last;
    }
    if (blocks != columns || rows_in_last != 3)
        return fmt::format("the aspect grid ends before its last row ({} of {} objects)", blocks, columns);
    return std::nullopt;
}

// A wheel ("-w") frames the twelve house cusps, each tagged "<n>".
std::optional<std::string> wheel_fault(const Lines& lines) {
    std::size_t tags = 0;
    for (unsigned n = 1; n <= 12; ++n) {
        const std::string tag = fmt::format("<{}>", n);
        tags += std::ranges::any_of(lines, [&](std::string_view l) { return l.contains(tag); });
    }
    if (tags != 12 || lines.empty() || !lines.back().starts_with("+"))
        return fmt::format("the wheel ends before its frame closes ({} of 12 house cusps)", tags);
    return std::nullopt;
}

std::optional<std::string> chart_fault(const EngineCommand& command, const Lines& lines) {
    if (lines.empty())
        return std::string("the engine printed no chart");
    // The engine's own listing opens with its title, or a wheel with its
    // frame; what it holds after that is what the switches ask for.
    if (has_switch(command, {"-w"}))
        return lines.front().starts_with("+") ? wheel_fault(lines) : std::nullopt;
    if (!lines.front().starts_with("Astrolog ") || !lines.front().contains("chart"))
        return std::nullopt;
    // A positions list is asked for by "-v", and is what a chart prints
    // when no other listing is asked for. Two charts compared ("-r2") list
    // their positions side by side, without houses.
    const bool other_listing = has_switch(command, {"-a", "-a0", "-g", "-T", "-t", "-td", "-V"});
    if ((has_switch(command, {"-v"}) || !other_listing) && !has_switch(command, {"-r2"}))
        if (auto fault = positions_fault(command, lines))
            return fault;
    // An aspect list ("-a", unless "-a0" drops its summary) and a transit
    // listing ("-T") end with their summary.
    if ((has_switch(command, {"-a"}) && !has_switch(command, {"-a0"})) || has_switch(command, {"-T"}))
        if (auto fault = aspect_sum_fault(lines))
            return fault;
    if (has_switch(command, {"-g"}) && has_switch(command, {"-r2"}))
        return grid_fault(lines);
    return std::nullopt;
}

} // namespace

std::optional<std::string> listing_fault(const EngineCommand& command, std::string_view listing) {
    if (command.program.filename() == "sh")
        return std::nullopt;
    const bool search = has_switch(command, {"-d", "-dm", "-dy"});
    // A chart switch alone lists the positions, as "-v" does; an atlas
    // look-up ("-zN") is judged by its caller.
    const bool chart = !search && !has_switch(command, {"-zN"}) &&
                       has_switch(command, {"-v", "-a", "-g", "-w", "-T", "-t", "-td", "-V", "-q", "-qa", "-qb"});
    if (!search && !chart)
        return std::nullopt;
    const std::string own = own_text(command, listing);
    if (holds_junk(own))
        return std::string("the listing holds bytes that are not text");
    if (!own.empty() && !own.ends_with('\n'))
        return std::string("the listing ends in the middle of a line");
    const Lines lines = utils::split_lines(own);
    return search ? search_fault(command, lines) : chart_fault(command, lines);
}

} // namespace nimbrel_core::astrolog
