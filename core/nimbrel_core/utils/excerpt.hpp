#pragma once

// How much of a text from outside (an engine's error output, a user's
// input) a message for the pages carries.

#include <string>
#include <string_view>

namespace nimbrel_core::utils {

// What of an engine's error output a message may carry: its first
// non-blank line, with each absolute path cut to its last component (the
// installation's folders are no business of the pages), at most 200
// characters. The whole output belongs in the log.
std::string engine_output_excerpt(std::string_view output);

// A user's input as an error message echoes it: at most its first 40
// characters, then "..." when there was more.
std::string input_excerpt(std::string_view input);

} // namespace nimbrel_core::utils
