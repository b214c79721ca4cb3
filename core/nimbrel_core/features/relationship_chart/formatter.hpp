#pragma once

// The relationship report: the combined synastry text of the engine adapter
// (the aspect grid between two charts, then each person's planets in the
// other's houses) turned into the plain text that the relationship page shows
// and the chat is given as context.

#include <cstddef>
#include <string>
#include <string_view>

namespace nimbrel_core::features::relationship_chart {

// The report of `output` (the text `AstrologEngine::execute_synastry`
// answers, line feeds with or without carriage returns) for `person1_name`
// and `person2_name`: the aspect grid as a dotted matrix, then each overlay
// header with its planet lines cut to label, position and house (or the
// unknown-birth-time notice alone), then the fixed instructions for the AI
// assistant. A text with neither an overlay header nor an unknown-time
// notice is formatted as a matrix alone, without the instructions. Never
// fails: lines that match no rule are dropped or kept as they are.
std::string format_relationship_chart_view(std::string_view output, std::string_view person1_name,
                                           std::string_view person2_name);

// The aspect-grid part `text` as the report shows it: the first engine title
// line names `person1_name`, the first second-chart line `person2_name`, and
// from the first grid row on every line has its spaces turned into dots so
// that the columns survive proportional fonts and whitespace-collapsing
// renderers. Blank lines before the grid are dropped. Never fails.
std::string format_synastry_matrix_section(std::string_view text, std::string_view person1_name,
                                           std::string_view person2_name);

// The first `count` characters of `text`, never cutting a UTF-8 sequence
// (a byte that starts no valid sequence counts as one character); the whole
// text when it is shorter. For log excerpts.
std::string_view leading_characters(std::string_view text, std::size_t count);

} // namespace nimbrel_core::features::relationship_chart
