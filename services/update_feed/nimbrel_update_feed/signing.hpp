#pragma once

// Minisign keys and signatures, made the way the release tooling makes
// them, for the update feed stand-in and the tests: an Ed25519 key pair with
// an eight-byte key id, and prehashed ("ED") signatures over a file's
// BLAKE2b-512 hash with a signed trusted comment.

#include <array>
#include <filesystem>
#include <string>

namespace nimbrel_update_feed {

struct KeyPair {
    std::array<unsigned char, 8> id{};
    std::array<unsigned char, 32> public_key{};
    std::array<unsigned char, 64> secret_key{};
};

KeyPair generate_key_pair();

// The text of the public-key file ("untrusted comment: ...\nRW...\n") and
// that text in Base64, the form the application's key setting takes.
std::string public_key_file(const KeyPair& keys);
std::string public_key_setting(const KeyPair& keys);

// The trusted comment of a release: tab-separated "name:value" fields, as
// minisign writes its own, naming the version and the file name it is
// offered under ("timestamp:1765843200\tfile:nimbrel.tar.gz\tversion:0.9.2"). The
// updater refuses a signature whose comment names another version or file.
std::string release_comment(const std::string& version, const std::string& file_name);

// The text of a signature file for `file` and that text in Base64, the
// form the feed's "signature" field takes. Throws when the file cannot be
// read.
std::string signature_file(const KeyPair& keys, const std::filesystem::path& file,
                           const std::string& trusted_comment = "timestamp:0");
std::string signature_setting(const KeyPair& keys, const std::filesystem::path& file,
                              const std::string& trusted_comment = "timestamp:0");

std::string base64(const std::string& bytes);

// A key pair written to and read back from a file (64 bytes of secret key,
// then the 8-byte id), for the stand-in's command line.
void save_key_pair(const KeyPair& keys, const std::filesystem::path& file);
KeyPair load_key_pair(const std::filesystem::path& file);

} // namespace nimbrel_update_feed
