#include "nimbrel_core/features/world_news/formatter.hpp"

#include <optional>
#include <vector>

#include <re2/re2.h>

#include "nimbrel_core/astrolog/formatter.hpp"
#include "nimbrel_core/astrolog/motion.hpp"
#include "nimbrel_core/features/world_news/parser.hpp"
#include "nimbrel_core/utils/date_utils.hpp"
#include "nimbrel_core/utils/regex.hpp"
#include "nimbrel_core/utils/text.hpp"
#include "nimbrel_core/utils/timezone.hpp"

namespace nimbrel_core::features::world_news::formatter {

namespace {

constexpr std::string_view rule = "==================\n\n";

// What both forms ask first: the themes, read from the tightest aspects and
// from those between the slow bodies. The list marks each aspect's motion;
// the orb's sign is only the side of exact, which readers often take for it.
constexpr std::string_view themes =
    "Review the mundane aspects above to identify the astrological themes of this period, paying particular "
    "attention to aspects with an orb of less than 1 degree. First list the aspects with the tightest orbs (under "
    "1°), then the significant aspects between the slow-moving planets (Nodes, Jupiter, Saturn, Chiron, Uranus, "
    "Neptune, Pluto). The sign of an orb tells only whether the angle is narrower (\"-\") or wider (\"+\") than "
    "exact, not whether the aspect is applying or separating.";

constexpr std::string_view news_lists =
    " Then list the news items that fit these themes, in four lists: 1) fast-moving planets: news that reads as a "
    "sudden or unique event, or as the trigger of a longer trend; 2) slow-moving planets: news that reflects "
    "longer-term trends over the coming months or years; 3) separating aspects (marked \"(separating)\"): concerns "
    "that are fading or easing; 4) applying aspects (marked \"(applying)\"): concerns that are emerging or building. "
    "For each news topic, add \"astrology links\" that explain its correlation with an identified aspect.";

constexpr std::string_view imagined_lists =
    " The future is uncertain, so do not search for news: identify the prevailing themes and illustrate them with "
    "plausible but imaginary example news events, in four lists: 1) fast-moving planets: imaginary sudden or unique "
    "events, or triggers of longer trends; 2) slow-moving planets: longer-term trends over the coming months or "
    "years; 3) separating aspects (marked \"(separating)\"): concerns that may be fading or easing; 4) applying "
    "aspects (marked \"(applying)\"): concerns that may be emerging or building. For each suggestion, name its "
    "aspect and explain the correlation with the imagined item. These examples are speculative illustrations only, "
    "not predictions or guarantees of any kind.";

namespace motion = astrolog::motion;

// The motion mark for one aspect line, or nothing when the line is no aspect
// line or its motion cannot be told. `end` is where the orb ends in `line`.
std::optional<std::string_view> motion_mark(std::string_view line, const std::vector<motion::BodyMotion>& bodies,
                                            std::size_t& end) {
    // "  9: Jupiter (Can) Squ (Ari) Saturn     - orb: -0:01' - power:  7.98";
    // the names may be two words or cut ("North N", "East Point") and an
    // out-of-bounds body's sign is bracketed ("[Aqu]").
    static const RE2 aspect_line(
        R"(^[ \t]*\d+:[ \t]+(\S.*?)[ \t]+[(\[][A-Za-z]{3}[)\]][ \t]+([A-Za-z]{3})[ \t]+[(\[][A-Za-z]{3}[)\]][ \t]+)"
        R"((\S.*?)[ \t]+-[ \t]+orb:[ \t]*([+-])\d+:\d+')");
    auto parts = utils::find_first(aspect_line, line);
    if (!parts)
        return std::nullopt;
    const auto angle = motion::aspect_angle((*parts)[2]);
    const auto* first = motion::find_body(bodies, (*parts)[1]);
    const auto* second = motion::find_body(bodies, (*parts)[3]);
    if (!angle || !first || !second)
        return std::nullopt;
    // The listed sign is the engine's own, exact where the listing's
    // places, cut to the minute, are not.
    const int offset = (*parts)[4] == "+" ? 1 : -1;
    const auto trend = motion::aspect_trend(*first, *second, *angle, offset);
    if (!trend)
        return std::nullopt;
    end = static_cast<std::size_t>((*parts)[0].data() + (*parts)[0].size() - line.data());
    return *trend == motion::Trend::Applying ? " (applying)" : " (separating)";
}

} // namespace

std::string mark_aspect_motion(std::string_view aspects, std::string_view positions) {
    const auto bodies = motion::parse_body_motions(positions);
    std::string out;
    out.reserve(aspects.size() + aspects.size() / 4);
    while (!aspects.empty()) {
        const auto feed = aspects.find('\n');
        const auto length = feed == std::string_view::npos ? aspects.size() : feed + 1;
        const auto line = aspects.substr(0, length);
        std::size_t end = 0;
        if (auto mark = motion_mark(line, bodies, end)) {
            out += line.substr(0, end);
            out += *mark;
            out += line.substr(end);
        } else {
            out += line;
        }
        aspects.remove_prefix(length);
    }
    return out;
}

std::string format_planetary_positions(std::string_view output) {
    return utils::replace_text(output, "Astrolog 7.80 chart", "Chart");
}

std::string leave_out_place_points(std::string_view aspects) {
    // "  3:    Moon (Leo) Con (Leo) Ascendant  - orb: ..."; the number is
    // kept apart so the lines that stay can be numbered again.
    static const RE2 aspect_line(
        R"(^([ \t]*)(\d+):([ \t]+)(\S.*?)[ \t]+[(\[<][A-Za-z]{3}[)\]>][ \t]+[A-Za-z]{3}[ \t]+[(\[<][A-Za-z]{3}[)\]>][ \t]+)"
        R"((\S.*?)[ \t]+-[ \t]+orb:)");
    std::string out;
    std::uint32_t rank = 0;
    bool first = true;
    // Every piece between line feeds, an empty last one included: only the
    // dropped lines change the text.
    for (auto line : utils::split(aspects, '\n')) {
        std::string kept(line);
        if (auto g = utils::find_first(aspect_line, line)) {
            if (astrolog::formatter::needs_birth_time((*g)[4]) || astrolog::formatter::needs_birth_time((*g)[5]))
                continue;
            // The rank keeps the column width the engine gave it.
            const auto number = std::to_string(++rank);
            const auto width = (*g)[1].size() + (*g)[2].size();
            const auto field = number.size() < width ? std::string(width - number.size(), ' ') + number : number;
            kept = field + std::string(line.substr((*g)[1].size() + (*g)[2].size()));
        }
        if (!first)
            out.push_back('\n');
        out += kept;
        first = false;
    }
    return out;
}

std::string format_mundane_aspects(std::string_view output) {
    return leave_out_place_points(parser::remove_sum_power_section(format_planetary_positions(output)));
}

bool is_future_date(std::string_view date, date::year_month_day today) {
    auto parsed = utils::parse_iso_date(date);
    return parsed && date::sys_days{*parsed} > date::sys_days{today};
}

std::string generate_ai_prompt(std::string_view date, date::year_month_day today) {
    std::string prompt(rule);
    if (is_future_date(date, today)) {
        prompt += themes;
        prompt += imagined_lists;
    } else {
        prompt += "Do a web search for news for ";
        prompt += date;
        prompt += " and the last few days. ";
        prompt += themes;
        prompt += news_lists;
    }
    return prompt;
}

std::string generate_ai_prompt(std::string_view date) {
    return generate_ai_prompt(date, utils::today_in_system_zone());
}

} // namespace nimbrel_core::features::world_news::formatter
