#include "nimbrel_core/features/world_news/formatter.hpp"

#include "nimbrel_core/features/world_news/parser.hpp"
#include "nimbrel_core/utils/date_utils.hpp"
#include "nimbrel_core/utils/regex.hpp"
#include "nimbrel_core/utils/timezone.hpp"

namespace nimbrel_core::features::world_news::formatter {

namespace {

constexpr std::string_view rule = "==================\n\n";

// What both forms ask first: the themes, read from the tightest aspects and
// from those between the slow bodies.
constexpr std::string_view themes =
    "Review the mundane aspects above to identify the astrological themes of this period, paying particular "
    "attention to aspects with an orb of less than 1 degree. First list the aspects with the tightest orbs (under "
    "1°), then the significant aspects between the slow-moving planets (Nodes, Jupiter, Saturn, Chiron, Uranus, "
    "Neptune, Pluto).";

constexpr std::string_view news_lists =
    " Then list the news items that fit these themes, in four lists: 1) fast-moving planets: news that reads as a "
    "sudden or unique event, or as the trigger of a longer trend; 2) slow-moving planets: news that reflects "
    "longer-term trends over the coming months or years; 3) separating aspects (marked \"-\"): concerns that are "
    "fading or easing; 4) applying aspects (marked \"+\"): concerns that are emerging or building. For each news "
    "topic, add \"astrology links\" that explain its correlation with an identified aspect.";

constexpr std::string_view imagined_lists =
    " The future is uncertain, so do not search for news: identify the prevailing themes and illustrate them with "
    "plausible but imaginary example news events, in four lists: 1) fast-moving planets: imaginary sudden or unique "
    "events, or triggers of longer trends; 2) slow-moving planets: longer-term trends over the coming months or "
    "years; 3) separating aspects (marked \"-\"): concerns that may be fading or easing; 4) applying aspects (marked "
    "\"+\"): concerns that may be emerging or building. For each suggestion, name its aspect and explain the "
    "correlation with the imagined item. These examples are speculative illustrations only, not predictions or "
    "guarantees of any kind.";

} // namespace

std::string format_planetary_positions(std::string_view output) {
    return utils::replace_text(output, "Astrolog 7.80 chart", "Chart");
}

std::string format_mundane_aspects(std::string_view output) {
    return parser::remove_sum_power_section(format_planetary_positions(output));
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
