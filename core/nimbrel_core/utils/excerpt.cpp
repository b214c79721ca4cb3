/*
 * Shortens outside text for messages, counting in characters through first_chars and adding "..."
 * only when something was cut.
 */
#include "nimbrel_core/utils/excerpt.hpp"

#include "nimbrel_core/utils/text.hpp"

namespace nimbrel_core::utils {

std::string engine_output_excerpt(std::string_view output) {
    std::string_view line;
    while (!output.empty()) {
        const auto end = output.find('\n');
        line = trim(output.substr(0, end));
        output = end == std::string_view::npos ? std::string_view() : output.substr(end + 1);
        if (!line.empty())
            break;
    }
    std::string out;
    for (std::size_t i = 0; i < line.size();) {
        // A slash starts a path only at the line's start or after one of these separators, so
        // "and/or" stays whole.
        const bool starts_path = line[i] == '/' && (i == 0 || std::string_view(" \t'\"(=:").contains(line[i - 1]));
        if (!starts_path) {
            out.push_back(line[i++]);
            continue;
        }
        std::size_t end = i;
        while (end < line.size() && !std::string_view(" \t'\"()").contains(line[end]))
            ++end;
        std::string_view path = line.substr(i, end - i);
        while (path.size() > 1 && path.back() == '/')
            path.remove_suffix(1);
        // Keeps what follows the last slash: "(/opt/data/a.dat)" becomes "(a.dat)".
        out += path.substr(path.rfind('/') + 1);
        i = end;
    }
    // Cut after the paths are shortened, so dropped folders do not use up the limit.
    const std::string_view kept = first_chars(out, 200);
    return kept.size() < out.size() ? std::string(kept) + "..." : out;
}

std::string input_excerpt(std::string_view input) {
    const std::string_view kept = first_chars(input, 40);
    return kept.size() < input.size() ? std::string(kept) + "..." : std::string(input);
}

} // namespace nimbrel_core::utils
