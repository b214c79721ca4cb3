/*
 * Turns a request path into the bytes and MIME type of an embedded file. The path is cleaned and
 * decoded, then a few candidate keys are looked up in the caller's table, and the first match is
 * decompressed. Results are not cached, so each request decompresses its file again.
 */
#include "nimbrel_shell/assets.hpp"

#include <brotli/decode.h>

#include "nimbrel_core/logging/log.hpp"
#include "nimbrel_core/utils/text.hpp"

namespace nimbrel_shell {

namespace {

// Malformed escapes such as "%zz" or a trailing "%4" stay as they are, and "+" is not turned into
// a space. UTF-8 is checked on the finished string, because one character may span several
// escapes, as in "%C3%A9".
std::string percent_decode(std::string_view path) {
    using nimbrel_core::utils::hex_digit;
    std::string out;
    for (std::size_t i = 0; i < path.size(); ++i) {
        if (path[i] == '%' && i + 2 < path.size() && hex_digit(path[i + 1]) >= 0 && hex_digit(path[i + 2]) >= 0) {
            // "%41" gives 4 * 16 + 1 = 65, the letter A.
            out.push_back(static_cast<char>(hex_digit(path[i + 1]) * 16 + hex_digit(path[i + 2])));
            i += 2;
        } else {
            out.push_back(path[i]);
        }
    }
    return nimbrel_core::utils::to_utf8_lossy(out);
}

// Keys must match exactly, including case. The pointer returned refers into the table. Misses are
// logged at debug level, since resolve_asset probes several keys for one request.
const Asset* find(std::span<const Asset> table, std::string_view key) {
    for (const auto& a : table)
        if (a.key == key)
            return &a;
    nimbrel_core::logging::debug("nimbrel_shell::assets", "Asset {} not found", key);
    return nullptr;
}

} // namespace

std::optional<std::string> decompress(const Asset& asset) {
    std::string out;
    BrotliDecoderState* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
    if (!state)
        return std::nullopt;
    std::size_t available_in = asset.compressed.size();
    const std::uint8_t* next_in = asset.compressed.data();
    std::string buffer(1 << 16, '\0');
    BrotliDecoderResult result;
    // The decoder moves next_in and available_in forward itself, while the output buffer is reused
    // each round: 200,000 bytes take four rounds of 64 KiB. All input is supplied at once, so a
    // request for more means the data is cut short; it ends the loop and counts as failure.
    do {
        std::size_t available_out = buffer.size();
        auto* next_out = reinterpret_cast<std::uint8_t*>(buffer.data());
        result = BrotliDecoderDecompressStream(state, &available_in, &next_in, &available_out, &next_out, nullptr);
        out.append(buffer.data(), buffer.size() - available_out);
    } while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT);
    // Freed before the result is checked, so that both returns release it.
    BrotliDecoderDestroyInstance(state);
    if (result != BROTLI_DECODER_RESULT_SUCCESS)
        return std::nullopt;
    return out;
}

// The text after the last dot decides, and case matters: "app.js.map" counts as JSON, "LOGO.PNG"
// as plain bytes.
std::string mime_type_for(std::string_view key) {
    auto dot = key.rfind('.');
    std::string_view ext = dot == std::string_view::npos ? std::string_view{} : key.substr(dot + 1);
    if (ext == "html")
        return "text/html";
    if (ext == "js" || ext == "mjs")
        return "text/javascript";
    if (ext == "css")
        return "text/css";
    if (ext == "json" || ext == "map")
        return "application/json";
    if (ext == "svg")
        return "image/svg+xml";
    if (ext == "png")
        return "image/png";
    if (ext == "jpg" || ext == "jpeg")
        return "image/jpeg";
    if (ext == "ico")
        return "image/vnd.microsoft.icon";
    if (ext == "woff2")
        return "font/woff2";
    if (ext == "woff")
        return "font/woff";
    if (ext == "txt")
        return "text/plain";
    if (ext == "webmanifest")
        return "application/manifest+json";
    return "application/octet-stream";
}

std::optional<ResolvedAsset> resolve_asset(std::span<const Asset> table, std::string_view request_path) {
    std::string_view raw = request_path;
    // Cut before decoding, so an encoded "%3F" stays part of the name instead of starting a query.
    if (auto q = raw.find_first_of("?#"); q != std::string_view::npos)
        raw = raw.substr(0, q);
    if (raw.ends_with("/"))
        raw.remove_suffix(1);
    std::string path = percent_decode(raw);
    if (path.starts_with("/"))
        path.erase(0, 1);
    if (path.empty())
        path = "index.html";
    // "/about/?x=1" tries "/about", "/about.html", "/about/index.html" and then "/index.html". The
    // MIME type comes from the key that matched, so a client route served by the last one is still
    // HTML.
    for (const std::string& key : {"/" + path, "/" + path + ".html", "/" + path + "/index.html", std::string("/index.html")}) {
        if (const Asset* a = find(table, key)) {
            auto bytes = decompress(*a);
            // A match that cannot be decompressed ends the lookup; later candidates are not tried.
            if (!bytes)
                return std::nullopt;
            return ResolvedAsset{key, std::move(*bytes), mime_type_for(key)};
        }
    }
    return std::nullopt;
}

} // namespace nimbrel_shell
