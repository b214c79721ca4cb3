#include "nimbrel_core/utils/regex.hpp"

namespace nimbrel_core::utils {

namespace {

std::optional<Groups> match_at(const RE2& re, std::string_view text, std::size_t start, RE2::Anchor anchor) {
    const int n = re.NumberOfCapturingGroups() + 1;
    std::vector<re2::StringPiece> pieces(static_cast<std::size_t>(n));
    if (!re.Match(re2::StringPiece(text.data(), text.size()), start, text.size(), anchor, pieces.data(), n))
        return std::nullopt;
    Groups groups;
    groups.reserve(pieces.size());
    for (const auto& p : pieces)
        groups.emplace_back(p.data() ? std::string_view(p.data(), p.size()) : std::string_view());
    return groups;
}

} // namespace

std::optional<Groups> find_first(const RE2& re, std::string_view text) {
    return match_at(re, text, 0, RE2::UNANCHORED);
}

std::optional<Groups> match_whole(const RE2& re, std::string_view text) {
    return match_at(re, text, 0, RE2::ANCHOR_BOTH);
}

std::vector<Groups> find_all(const RE2& re, std::string_view text) {
    std::vector<Groups> all;
    std::size_t pos = 0;
    while (pos <= text.size()) {
        auto m = match_at(re, text, pos, RE2::UNANCHORED);
        if (!m)
            break;
        std::size_t begin = static_cast<std::size_t>((*m)[0].data() - text.data());
        std::size_t end = begin + (*m)[0].size();
        all.push_back(std::move(*m));
        pos = end > begin ? end : end + 1;
    }
    return all;
}

std::string replace_all(const RE2& re, std::string_view text, const std::function<std::string(const Groups&)>& replace) {
    std::string out;
    std::size_t copied = 0;
    for (const auto& m : find_all(re, text)) {
        std::size_t begin = static_cast<std::size_t>(m[0].data() - text.data());
        out.append(text.substr(copied, begin - copied));
        out += replace(m);
        copied = begin + m[0].size();
    }
    out.append(text.substr(copied));
    return out;
}

std::string replace_text(std::string_view text, std::string_view from, std::string_view to) {
    if (from.empty())
        return std::string(text);
    std::string out;
    std::size_t pos = 0;
    while (true) {
        auto at = text.find(from, pos);
        if (at == std::string_view::npos)
            break;
        out.append(text.substr(pos, at - pos));
        out.append(to);
        pos = at + from.size();
    }
    out.append(text.substr(pos));
    return out;
}

std::vector<std::string_view> split_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        auto nl = text.find('\n', start);
        std::string_view line = text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
        if (nl != std::string_view::npos && !line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        lines.push_back(line);
        if (nl == std::string_view::npos)
            break;
        start = nl + 1;
    }
    return lines;
}

} // namespace nimbrel_core::utils
