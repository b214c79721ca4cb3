/*
 * Holds a folder's files to the sizes and SHA-256 hashes its manifest records, stopping at the
 * first one that fails. The manifest is parsed whole before a listed file is touched, so one bad
 * line rejects the folder. Each file then goes from cheap tests to costly ones: its metadata, a
 * table of files already verified, and a full read only when that table has no equal stamp. The
 * table lasts as long as the process and is shared between threads under one mutex, which is not
 * held while a file is hashed.
 */
#include "nimbrel_core/astrolog/ephemeris_check.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sodium.h>

#include <cerrno>
#include <cctype>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include "nimbrel_core/logging/log.hpp"
#include "nimbrel_core/utils/files.hpp"
#include "nimbrel_core/utils/text.hpp"
#include "nimbrel_core/base/fd.hpp"

namespace nimbrel_core::astrolog {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view log_target = "nimbrel_core::astrolog::engine";

struct Entry {
    std::string name;
    std::uintmax_t size = 0;
    std::string sha256;
};

// What a file was when its content last matched: an unchanged stamp needs
// no second hash.
struct Stamp {
    std::uintmax_t size = 0;
    dev_t device = 0;
    ino_t inode = 0;
    std::int64_t modified_ns = 0;
    // The hash the manifest asked for is part of the stamp, so a changed manifest entry forces a
    // new read even of an untouched file.
    std::string sha256;
    bool operator==(const Stamp&) const = default;
};

// Guards `verified`, which is keyed by the path as joined from folder and name and holds
// successful checks only.
std::mutex verified_mutex;
std::map<std::string, Stamp> verified;

// A name the manifest may give: a plain file in the folder, nothing that
// leads out of it.
bool plain_name(std::string_view name) {
    // The leading dot rules out ".." here; a slash, as in "a/b", fails the character test below.
    if (name.empty() || name.front() == '.')
        return false;
    for (char c : name)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_' || c == '-'))
            return false;
    return true;
}

// Upper case is refused because the hash is later compared as text with the lower-case output of
// `file_sha256`.
bool lower_hex(std::string_view text, std::size_t length) {
    if (text.size() != length)
        return false;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    return true;
}

std::optional<std::vector<Entry>> parse_manifest(std::string_view text) {
    std::vector<Entry> entries;
    for (std::string_view line : utils::split(text, '\n')) {
        if (utils::trim(line).empty())
            continue;
        auto fields = utils::split_whitespace(line);
        if (fields.size() != 3 || !plain_name(fields[0]) || !lower_hex(fields[2], 64))
            return std::nullopt;
        auto size = utils::parse_integer<std::uintmax_t>(fields[1]);
        if (!size || fields[1].front() == '+')
            return std::nullopt;
        entries.push_back(Entry{std::string(fields[0]), *size, std::string(fields[2])});
    }
    // With no entries the check would pass without having looked at a single file.
    if (entries.empty())
        return std::nullopt;
    return entries;
}

} // namespace

std::expected<std::string, std::string> file_sha256(const fs::path& file) {
    // Calling this again is harmless: it returns 1 when the library is already set up, and only a
    // negative value is a failure.
    if (sodium_init() < 0)
        return std::unexpected(std::string("the hash library cannot start"));
    const base::Fd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd)
        return std::unexpected(std::string(std::strerror(errno)));
    crypto_hash_sha256_state state;
    crypto_hash_sha256_init(&state);
    std::vector<unsigned char> buffer(1 << 16);
    for (;;) {
        ssize_t n = ::read(fd.get(), buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            // The text is built before `fd` closes the descriptor on the way out, which could
            // change `errno`.
            return std::unexpected(std::string(std::strerror(errno)));
        }
        if (n == 0)
            break;
        crypto_hash_sha256_update(&state, buffer.data(), static_cast<unsigned long long>(n));
    }
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256_final(&state, digest);
    // Two digits for each of the 32 bytes and the closing NUL: 65 characters.
    char hex[crypto_hash_sha256_BYTES * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
    return std::string(hex);
}

Result<void> check_ephemeris_files(const fs::path& folder) {
    const fs::path manifest_path = folder / ephemeris_manifest_name;
    auto manifest = utils::read_file(manifest_path);
    if (!manifest || !*manifest) {
        logging::error(log_target, "Ephemeris manifest not found: {}{}", manifest_path.string(),
                       manifest ? "" : " (" + manifest.error() + ")");
        return fail(AstrologError::ephemeris_not_found());
    }
    auto entries = parse_manifest(**manifest);
    if (!entries) {
        logging::error(log_target, "Ephemeris manifest is damaged: {}", manifest_path.string());
        return fail(AstrologError::ephemeris_damaged(std::string(ephemeris_manifest_name)));
    }
    for (const auto& entry : *entries) {
        const fs::path file = folder / entry.name;
        struct stat st {};
        if (::stat(file.c_str(), &st) != 0) {
            logging::error(log_target, "Required ephemeris file not found: {}", file.string());
            return fail(AstrologError::ephemeris_not_found());
        }
        const auto size = static_cast<std::uintmax_t>(st.st_size);
        // A truncated file is refused here without being read.
        if (!S_ISREG(st.st_mode) || size != entry.size) {
            logging::error(log_target, "Ephemeris file damaged: {} ({} bytes, the build shipped {})", file.string(),
                           size, entry.size);
            return fail(AstrologError::ephemeris_damaged(entry.name));
        }
        // Taken before the content is read: if the file changes during hashing, the stored stamp
        // no longer fits it and the next check reads it again.
        const Stamp stamp{size, st.st_dev, st.st_ino,
                          static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec,
                          entry.sha256};
        {
            // The lock ends with this block. Two threads may therefore hash the same new file at
            // once, and both then store the same stamp.
            std::lock_guard lock(verified_mutex);
            if (auto it = verified.find(file.string()); it != verified.end() && it->second == stamp)
                continue;
        }
        auto hash = file_sha256(file);
        if (!hash || *hash != entry.sha256) {
            logging::error(log_target, "Ephemeris file damaged: {} ({})", file.string(),
                           hash ? "its content differs from the build's" : hash.error());
            return fail(AstrologError::ephemeris_damaged(entry.name));
        }
        logging::debug(log_target, "Ephemeris file verified: {}", file.string());
        std::lock_guard lock(verified_mutex);
        verified[file.string()] = stamp;
    }
    return {};
}

} // namespace nimbrel_core::astrolog
