#pragma once

// The web application's files, compiled into the executable compressed
// with Brotli, and the lookup the custom scheme serves them with.

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace nimbrel_shell {

struct Asset {
    std::string_view key; // "/index.html", "/_app/immutable/..."
    std::span<const unsigned char> compressed;
};

// The table the build generated from the web build folder.
std::span<const Asset> embedded_assets();

struct ResolvedAsset {
    std::string key;
    std::string bytes;
    std::string mime_type;
};

// The file a request path stands for: the path itself, then with ".html",
// then as a folder's "index.html", then "/index.html" (so client routes
// survive a reload). Nothing only when "/index.html" is missing too.
std::optional<ResolvedAsset> resolve_asset(std::span<const Asset> table, std::string_view request_path);

// The decompressed bytes of one entry.
std::optional<std::string> decompress(const Asset& asset);

std::string mime_type_for(std::string_view key);

} // namespace nimbrel_shell
