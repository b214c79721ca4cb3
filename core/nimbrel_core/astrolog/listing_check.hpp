#pragma once

// Whether an engine listing reads as the kind of run that printed it. A
// listing that does not (junk, an empty chart, a search cut off before its
// last day) must never be shown or cached as a result.

#include <optional>
#include <string>
#include <string_view>

#include "nimbrel_core/astrolog/engine.hpp"

namespace nimbrel_core::astrolog {

// What is wrong with `listing` as the output of `command`, or nothing when
// it reads as that run's kind. The kind comes from the run's switches: a
// search ("-d", "-dm", "-dy") or a chart ("-v", "-a", "-g", "-T", "-t",
// "-td", or a chart's moment alone: "-q", "-qa", "-qb"). Either holds only text and ends with a whole line; a chart
// prints something; a month search ("-qm") of the
// Moon reaches the last days of its month; a listing that opens with the
// engine's title holds its summary when it has one ("-a", "-T"). Runs of
// other programs ("sh") and runs of no known kind are not judged.
std::optional<std::string> listing_fault(const EngineCommand& command, std::string_view listing);

} // namespace nimbrel_core::astrolog
