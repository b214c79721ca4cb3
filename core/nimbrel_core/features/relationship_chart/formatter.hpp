#pragma once

// The relationship report: the combined synastry text of the engine adapter
// (the aspect grid between two charts, then each person's planets in the
// other's houses) turned into the plain text that the relationship page shows
// and the chat is given as context.

#include <cstddef>
#include <string>
#include <string_view>

namespace nimbrel_core::features::relationship_chart {

// Whether a person's birth time is on record.
enum class BirthTime : bool { Unknown = false, Known = true };

// One side of the comparison: the name the report gives the person,
// whether their birth time is known and how the title line states the birth
// (`models::describe_local_birth`; nothing after the name when empty). The
// engine's own title gives the moment in UT in its notation, which would
// disagree with the natal view's local time, so it is not shown. A chart
// without a time is cast at an assumed local noon, so its angles and the
// points reckoned from them (`astrolog::formatter::needs_birth_time`) are
// left out of the grid and the overlays.
struct Partner {
    std::string_view name;
    BirthTime birth_time;
    std::string_view born = {};
};

// The report of `output` (the text `service::synastry_listing`
// answers, line feeds with or without carriage returns) for `person1` and
// `person2`: the aspect grid as a dotted matrix, then each overlay header
// with its planet lines cut to label, position and house (or the
// unknown-birth-time notice alone; the Moon of a planets' owner without a
// birth time marked as the noon place), then the fixed instructions for the AI
// assistant. The first overlay holds person 2's planets, the second person
// 1's, in the order the engine adapter writes them. A text with neither an
// overlay header nor an unknown-time notice is formatted as a matrix alone,
// without the instructions. Never fails: lines that match no rule are
// dropped or kept as they are.
std::string format_relationship_chart_view(std::string_view output, const Partner& person1, const Partner& person2);

// The aspect-grid part `text` as the report shows it: the first engine title
// line becomes "{person1}, born {born}", the first second-chart line
// "Compared to {person2}, born {born}", and from the
// first grid row on every line has its spaces turned into dots so that the
// columns survive proportional fonts and whitespace-collapsing renderers.
// Blank lines before the grid are dropped. The rows are person 1's objects
// and the columns person 2's; those of a person whose birth time is unknown
// lose the points that need it (a row with its separator, or a cell of every
// grid line), and a line above the grid says that person's Moon is the noon
// place. Never fails.
std::string format_synastry_matrix_section(std::string_view text, const Partner& person1, const Partner& person2);

// The first `count` characters of `text`, never cutting a UTF-8 sequence
// (a byte that starts no valid sequence counts as one character); the whole
// text when it is shorter. For log excerpts.
std::string_view leading_characters(std::string_view text, std::size_t count);

} // namespace nimbrel_core::features::relationship_chart
