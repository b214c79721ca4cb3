#include "nimbrel_core/astrolog/bodies.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>

#include "bundled_engine.hpp"
#include "nimbrel_core/astrolog/cli_utils.hpp"
#include "nimbrel_core/astrolog/voc_parser.hpp"
#include "nimbrel_core/utils/regex.hpp"
#include "nimbrel_core/utils/text.hpp"

namespace {

using namespace nimbrel_core;
using namespace nimbrel_core::astrolog;

// A search line: weekday, date, time and the event after them.
const RE2& search_line() {
    static const RE2 re(R"(^[A-Z][a-z]{2} +(\d{1,2})/ ?(\d{1,2})/(\d+) +(\d{1,2}:\d\d[ap]m) +(.*)$)");
    return re;
}
// An aspect event: two bodies, each with its sign, and the aspect between.
const RE2& aspect_event() {
    static const RE2 re(R"(^(.+?) [(\[<][A-Z][a-z]{2}[)\]>] ([A-Z][a-z]{2}) [(\[<][A-Z][a-z]{2}[)\]>] (.+?)(?: \(.*)?$)");
    return re;
}

// The engine and the core state the void rule each on its own; one month
// of the engine with every minor object on (its default) must read the same
// through both. The engine marks "(v/c" on the Moon's last aspect before
// each sign change that the core's rule says can start a void, and on no
// other; the core's reader keeps only the Moon aspects its rule allows, and
// its detector starts its periods on the marked ones.
TEST(VoidRule, the_engine_and_the_core_start_the_same_voids) {
    auto resources = nimbrel_test::bundled_resources();
    ASSERT_TRUE(resources) << "the bundled engine is not built";
    const auto engine = nimbrel_test::bundled_engine(*resources);
    // December 2025 at Greenwich: on the 29th the Moon trines Mercury at
    // 2:13am, which starts the void, then Juno at 11:53am, four minutes
    // before it enters Taurus (the reference program's listing of that day).
    auto output = engine.execute_command(
        cli_utils::build_command_from_args(engine.binary_path(), engine.ephemeris_path(),
                                           {"-qm", "12", "2025", "-dm", "-z", "0", "-z0", "0"}),
        60);
    ASSERT_TRUE(output && output->status.success()) << (output ? output->stderr_text : output.error().to_string());

    // "12/29/2025 2:13am" of every line the engine marked, and of every
    // line the core's rule says must be marked.
    std::set<std::string> marked, expected, starters;
    std::optional<std::string> last_starter;
    // Moon aspects that cannot start a void: all of them, those since the
    // latest that can, and those inside a void.
    int other_moon_aspects = 0, since_a_starter = 0, inside_a_void = 0;
    for (auto line : utils::split_lines(output->stdout_text)) {
        const auto g = utils::match_whole(search_line(), line);
        if (!g)
            continue;
        const std::string when = std::string((*g)[1]) + "/" + std::string((*g)[2]) + "/" + std::string((*g)[3]) +
                                 " " + std::string((*g)[4]);
        const std::string_view event = utils::trim((*g)[5]);
        if (event.starts_with("Moon ") && event.find("-->") != std::string_view::npos) {
            if (last_starter)
                expected.insert(*last_starter);
            last_starter.reset();
            inside_a_void += since_a_starter;
            since_a_starter = 0;
            continue;
        }
        const auto aspect = utils::match_whole(aspect_event(), event);
        const bool starter =
            aspect && bodies::can_start_void(utils::trim((*aspect)[1]), (*aspect)[2], utils::trim((*aspect)[3]));
        if (event.find("(v/c") != std::string_view::npos) {
            EXPECT_TRUE(starter) << "marked, but no void starts on it: " << line;
            marked.insert(when);
        }
        if (starter) {
            starters.insert(when);
            last_starter = when;
            since_a_starter = 0;
        } else if (aspect && (utils::trim((*aspect)[1]) == "Moon" || utils::trim((*aspect)[3]) == "Moon")) {
            ++other_moon_aspects;
            since_a_starter += last_starter.has_value();
        }
    }
    // Whether the month's last such aspect starts a void depends on the
    // aspects after the month, which the listing does not show.
    std::set<std::string> judged = marked;
    if (last_starter)
        judged.erase(*last_starter);
    EXPECT_EQ(judged, expected);
    EXPECT_EQ(marked.count("12/29/2025 2:13am"), 1u);
    // A month has at least twelve sign changes of the Moon.
    EXPECT_GE(marked.size(), 12u);
    // The minor objects are on, and some of their Moon aspects fall inside
    // a void (the trine to Juno on the 29th), where neither reader may
    // start one.
    EXPECT_GT(other_moon_aspects, 30);
    EXPECT_GT(inside_a_void, 0);

    // The core reads no other Moon aspect, so no other can start a period.
    const auto events = voc_parser::parse_moon_events(output->stdout_text);
    for (const auto& event : events) {
        if (event.is_aspect()) {
            EXPECT_EQ(starters.count(event.date + " " + event.time), 1u) << event.date << " " << event.time;
        }
    }
    const auto periods = voc_parser::detect_voc_periods(events);
    std::set<std::string> starts;
    for (const auto& period : periods)
        starts.insert(period.start.date + " " + period.start.time);
    EXPECT_EQ(starts, marked);
}

} // namespace
