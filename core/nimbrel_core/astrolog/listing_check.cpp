#include "nimbrel_core/astrolog/listing_check.hpp"

#include <algorithm>
#include <array>

#include <date/date.h>
#include <fmt/format.h>

#include "nimbrel_core/utils/regex.hpp"
#include "nimbrel_core/utils/text.hpp"

namespace nimbrel_core::astrolog {

namespace {

bool has_switch(const EngineCommand& command, std::initializer_list<std::string_view> switches) {
    return std::ranges::any_of(command.arguments, [&](const std::string& a) {
        return std::ranges::find(switches, std::string_view(a)) != switches.end();
    });
}

// The argument after `name`, or nothing.
std::optional<std::string_view> argument_after(const EngineCommand& command, std::string_view name, std::size_t skip) {
    const auto& args = command.arguments;
    for (std::size_t i = 0; i + 1 + skip < args.size(); ++i)
        if (args[i] == name)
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

// The last day of the month named by a month search, when its month and
// year read as numbers.
std::optional<unsigned> month_last_day(const EngineCommand& command) {
    auto month = argument_after(command, "-qm", 0);
    auto year = argument_after(command, "-qm", 1);
    if (!month || !year)
        return std::nullopt;
    auto m = utils::parse_integer<unsigned>(*month);
    auto y = utils::parse_integer<int>(*year);
    if (!m || !y || *m < 1 || *m > 12)
        return std::nullopt;
    return unsigned(date::year_month_day_last{date::year{*y} / date::month{*m} / date::last}.day());
}

std::optional<std::string> search_fault(const EngineCommand& command, std::string_view listing) {
    // "Sat  2/ 1/2025  4:01am    Moon (Pis) Tri [Can] Mars", "... Moon (Cap) --> Aquarius"
    static const RE2 moon_ingress(R"(^[A-Z][a-z]{2} +\d{1,2}/ ?(\d{1,2})/-?\d+ .*\bMoon \([A-Z][a-z]{2}\) --> )");
    if (!has_switch(command, {"-qm"}))
        return std::nullopt;
    auto last = month_last_day(command);
    if (!last)
        return std::nullopt;
    // The Moon stays under three days in a sign, so a month's listing of
    // the Moon always holds a sign change in its last three days. Judged on
    // listings of the engine's density (a month of the Moon's aspects is a
    // hundred lines or more; half of one is still dozens).
    std::optional<unsigned> last_ingress;
    std::size_t lines = 0;
    for (auto line : utils::split_lines(listing)) {
        lines += !utils::trim_end(line).empty();
        if (auto m = utils::find_first(moon_ingress, line))
            last_ingress = std::max(last_ingress.value_or(0), utils::parse_integer<unsigned>((*m)[1]).value_or(0));
    }
    constexpr std::size_t engine_density = 30;
    if (lines >= engine_density && last_ingress && *last_ingress + 2 < *last)
        return fmt::format("the month search ends before the month's last days (last Moon sign change on day {})",
                           *last_ingress);
    return std::nullopt;
}

std::optional<std::string> chart_fault(const EngineCommand& command, std::string_view listing) {
    const auto lines = utils::split_lines(listing);
    if (lines.empty())
        return std::string("the engine printed no chart");
    // The parts of the engine's own listing: one that opens with its title
    // must hold what its switches ask for.
    if (!lines.front().starts_with("Astrolog ") || !lines.front().contains("chart"))
        return std::nullopt;
    // An aspect list ("-a", unless "-a0" drops its summary) and a transit
    // listing ("-T") end with their summary: without it they were cut off.
    const bool summarised = (has_switch(command, {"-a"}) && !has_switch(command, {"-a0"})) || has_switch(command, {"-T"});
    if (summarised && std::ranges::none_of(lines, [](std::string_view line) { return line.starts_with("Sum power: "); }))
        return std::string("the listing ends before its summary");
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
                       has_switch(command, {"-v", "-a", "-g", "-T", "-t", "-td", "-q", "-qa", "-qb"});
    if (!search && !chart)
        return std::nullopt;
    if (holds_junk(listing))
        return std::string("the listing holds bytes that are not text");
    if (!listing.empty() && !listing.ends_with('\n'))
        return std::string("the listing ends in the middle of a line");
    return search ? search_fault(command, listing) : chart_fault(command, listing);
}

} // namespace nimbrel_core::astrolog
