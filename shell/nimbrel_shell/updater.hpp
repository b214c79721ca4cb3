#pragma once

// Software updates from a signed feed: ask the feed whether a newer version
// exists, download it into the data folder, check its minisign signature
// against the key the build trusts, and only then unpack it beside the
// installed folder and swap the two. Every failure leaves the installed
// folder as it was.

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nimbrel_shell::updater {

struct UpdaterConfig {
    // Scheme and host of the update service ("https://updates.example.com").
    std::string host;
    // The trusted public key: the text of a minisign public-key file, or
    // that text in Base64. Empty: updates cannot be checked.
    std::string public_key;
    std::string current_version;
    std::string target = "linux";
    std::string arch;                     // "x86_64"
    std::filesystem::path data_dir;       // downloads are kept here until installed
    std::filesystem::path install_dir;    // the folder holding the executable and resources/
    std::filesystem::path executable;     // the installed program, resolved at start-up
    long check_timeout_seconds = 30;
    long stall_seconds = 30;              // a download with no byte for this long fails
    std::uint64_t max_download_bytes = 200ull * 1024 * 1024;
    // The feed's answer is a short description; a longer one is refused.
    std::uint64_t max_feed_answer_bytes = 1ull << 20;
    // What an archive may unpack to: at most this many times its own
    // (signed) size, and never more than the absolute cap.
    std::uint64_t max_unpack_ratio = 20;
    std::uint64_t max_unpacked_bytes = 1ull << 30;
};

// What the feed offers.
struct UpdateInfo {
    std::string version;
    std::string notes;
    std::string pub_date;
    std::string url;
    std::string signature; // a minisign signature file's text, or that text in Base64
};

// One step of a download: its start (with the size when the server gives
// one), each piece received, and its end.
struct Progress {
    enum class Kind { Started, Chunk, Finished } kind = Kind::Started;
    std::optional<std::uint64_t> content_length;
    std::uint64_t chunk_length = 0;
};
using ProgressFn = std::function<void(const Progress&)>;

// The feed address for `config`: host + "/update/larkspan/nimbrel/{target}-{arch}/{current_version}".
std::string feed_url(const UpdaterConfig& config);

// Semantic-version order of `a` and `b` (negative, zero, positive), or
// nothing when either is not a version ("1.2.3", "1.2.3-beta.1",
// "1.2.3+build" with build metadata ignored).
std::optional<int> compare_versions(std::string_view a, std::string_view b);

struct PublicKey {
    std::array<unsigned char, 8> id{};
    std::array<unsigned char, 32> key{};
};

// The key of a minisign public-key file (as text or as Base64 of the text).
[[nodiscard]] std::expected<PublicKey, std::string> parse_public_key(std::string_view text);

// Checks the minisign signature `signature` of `file`: the key id must be
// `key`'s, the prehashed ("ED") signature must hold over the file's
// BLAKE2b-512 hash and the signature of the trusted comment must hold too.
// Answers the trusted comment, now known to come from the key's owner.
[[nodiscard]] std::expected<std::string, std::string>
verify_signature(const std::filesystem::path& file, std::string_view signature, const PublicKey& key);

// Whether a verified trusted comment binds the signed file to `update`: a
// release is signed with tab-separated "name:value" fields, as minisign
// writes its own ("timestamp:1765843200\tfile:nimbrel.tar.gz\tversion:0.9.2"),
// and the "version" field must be the offered version, the "file" field
// the last segment of the offered address, and the version strictly newer
// than `installed_version`. Without this, any old release signed with the
// same key could be offered as a newer one and installed.
[[nodiscard]] std::expected<void, std::string>
check_signed_release(std::string_view trusted_comment, const UpdateInfo& update, std::string_view installed_version);

// The bytes the archive `archive_bytes` long may unpack to under `config`:
// `max_unpack_ratio` times its size, at most `max_unpacked_bytes`.
std::uint64_t unpack_limit(const UpdaterConfig& config, std::uint64_t archive_bytes);

// Unpacks the tar or zip archive `archive` into the existing folder `into`.
// An entry with an absolute path, a ".." component, a link whose target
// lies outside `into` (also once the links on its way are followed), an
// entry written through a link, or a device or pipe is refused, and so is
// an empty archive, and one that unpacks to more than `max_bytes` (each
// entry counts its size, the highest offset written for a sparse one, and
// 512 bytes for its header, so a flood of empty entries is bounded too); on
// a refusal part of the archive may already be in `into`. No unpacked file
// keeps a set-user-ID, set-group-ID or sticky bit.
[[nodiscard]] std::expected<void, std::string> unpack_archive(const std::filesystem::path& archive,
                                                              const std::filesystem::path& into,
                                                              std::uint64_t max_bytes);

// Whether `name` is the name a download is written to while it runs
// ("update-<16 hex digits>.part").
bool is_partial_download(std::string_view name);

// Deletes the partial downloads an update left in `data_dir` (not below
// it) when its process was killed; only plain files of that naming go.
// Only for the process that holds the data folder's lock, before it starts
// any download. Returns what went.
std::vector<std::filesystem::path> remove_partial_downloads(const std::filesystem::path& data_dir);

class Updater {
public:
    explicit Updater(UpdaterConfig config) : config_(std::move(config)) {}

    const UpdaterConfig& config() const { return config_; }

    // The offered update when it is strictly newer than the running
    // version; nothing when the feed answers 204 or offers no newer one.
    // A feed or download address with a user name or password in it is
    // refused, and shown in no log line with them.
    [[nodiscard]] std::expected<std::optional<UpdateInfo>, std::string> check() const;

    // Downloads `update` into a new file of the data folder, reporting to
    // `progress`, and checks its signature and that the signature was made
    // for this version and file. Answers the verified file; a failed or
    // unverified download is deleted.
    [[nodiscard]] std::expected<std::filesystem::path, std::string> download(const UpdateInfo& update,
                                                                             const ProgressFn& progress) const;

    // Unpacks the verified `archive` into a staging folder beside the
    // installed one (bounded by `unpack_limit` of its size, which its
    // signature covers) and swaps the two by rename; the replaced copy is kept
    // as "<folder>.previous". The archive file is removed afterwards,
    // whether the update was installed or not.
    [[nodiscard]] std::expected<void, std::string> install(const std::filesystem::path& archive) const;

private:
    UpdaterConfig config_;
};

} // namespace nimbrel_shell::updater
