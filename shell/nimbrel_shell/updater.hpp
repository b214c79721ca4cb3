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

// Unpacks the tar or zip archive `archive` into the existing folder `into`.
// An entry with an absolute path, a ".." component, a link whose target
// lies outside `into` (also once the links on its way are followed), an
// entry written through a link, or a device or pipe is refused, and so is
// an empty archive; on a refusal part of the archive may already be in
// `into`.
[[nodiscard]] std::expected<void, std::string> unpack_archive(const std::filesystem::path& archive,
                                                              const std::filesystem::path& into);

class Updater {
public:
    explicit Updater(UpdaterConfig config) : config_(std::move(config)) {}

    const UpdaterConfig& config() const { return config_; }

    // The offered update when it is strictly newer than the running
    // version; nothing when the feed answers 204 or offers no newer one.
    [[nodiscard]] std::expected<std::optional<UpdateInfo>, std::string> check() const;

    // Downloads `update` into a new file of the data folder, reporting to
    // `progress`, and checks its signature and that the signature was made
    // for this version and file. Answers the verified file; a failed or
    // unverified download is deleted.
    [[nodiscard]] std::expected<std::filesystem::path, std::string> download(const UpdateInfo& update,
                                                                             const ProgressFn& progress) const;

    // Unpacks the verified `archive` into a staging folder beside the
    // installed one and swaps the two by rename; the replaced copy is kept
    // as "<folder>.previous". The archive file is removed afterwards,
    // whether the update was installed or not.
    [[nodiscard]] std::expected<void, std::string> install(const std::filesystem::path& archive) const;

private:
    UpdaterConfig config_;
};

} // namespace nimbrel_shell::updater
