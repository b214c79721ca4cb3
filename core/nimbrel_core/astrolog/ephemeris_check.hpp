#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "nimbrel_core/error/error.hpp"

namespace nimbrel_core::astrolog {

// The file beside the ephemeris files that the build writes: one line per
// shipped file, "<name> <size in bytes> <SHA-256 in lower-case hex>".
inline constexpr std::string_view ephemeris_manifest_name = "manifest";

// Holds every file the manifest in `folder` lists to its recorded size and
// hash. A file with a flipped byte still gives charts that look right, so
// existence alone proves nothing. A file's content is hashed once for each
// path, size, inode and modification time in this process; later checks of
// an unchanged file read its metadata only.
//
// A missing manifest or listed file is `EphemerisNotFound`; a file whose
// size or hash differs, or a manifest line that cannot be read, is
// `EphemerisDamaged` naming that file.
[[nodiscard]] Result<void> check_ephemeris_files(const std::filesystem::path& folder);

// The SHA-256 of the file's content in lower-case hex, or the system's
// description of why it cannot be read.
[[nodiscard]] std::expected<std::string, std::string> file_sha256(const std::filesystem::path& file);

} // namespace nimbrel_core::astrolog
