/*
 * Makes Ed25519 keys and minisign-style signature texts with libsodium, and keeps key pairs in
 * small binary files. A signature is built in two layers: the file's hash is signed, then that
 * signature together with the trusted comment. The functions for settings wrap the finished text
 * in Base64 once more, so its inner lines end up encoded twice. Nothing is shared between calls
 * except libsodium's own state, and failures are thrown as std::runtime_error.
 */
#include "nimbrel_update_feed/signing.hpp"

#include <sodium.h>

#include <ctime>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <vector>

namespace nimbrel_update_feed {

namespace {

// sodium_init returns 1 when it has already run, so calling this repeatedly is fine; a negative
// result alone is a failure.
void ready() {
    if (sodium_init() < 0)
        throw std::runtime_error("libsodium cannot start");
}

// The explicit size keeps zero bytes, at which a C string would end.
std::string raw(const unsigned char* data, std::size_t size) { return std::string(reinterpret_cast<const char*>(data), size); }

} // namespace

std::string base64(const std::string& bytes) {
    ready();
    std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    // The encoded length counts the terminating NUL that libsodium writes. Three bytes need a
    // buffer of 5 and leave 4 characters.
    out.resize(out.size() - 1);
    return out;
}

KeyPair generate_key_pair() {
    ready();
    KeyPair keys;
    crypto_sign_keypair(keys.public_key.data(), keys.secret_key.data());
    // The id is random and not derived from the key; it is a label that ties a signature to its
    // public key.
    randombytes_buf(keys.id.data(), keys.id.size());
    return keys;
}

std::string public_key_file(const KeyPair& keys) {
    // Eight bytes make 16 hex digits, and sodium_bin2hex needs room for a NUL, dropped below.
    std::string id_hex(17, '\0');
    std::array<unsigned char, 8> reversed{};
    // The comment shows the id as a little-endian number: bytes 01 02 ... 08 read
    // 0807060504030201. The encoded payload keeps the stored order.
    std::copy(keys.id.rbegin(), keys.id.rend(), reversed.begin());
    sodium_bin2hex(id_hex.data(), id_hex.size(), reversed.data(), reversed.size());
    id_hex.pop_back();
    for (auto& c : id_hex)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return "untrusted comment: minisign public key " + id_hex + "\n" +
           base64("Ed" + raw(keys.id.data(), 8) + raw(keys.public_key.data(), 32)) + "\n";
}

std::string public_key_setting(const KeyPair& keys) { return base64(public_key_file(keys)); }

// Holds the current time in seconds, so two calls can differ. Make the comment once and pass that
// same text on to be signed.
std::string release_comment(const std::string& version, const std::string& file_name) {
    return "timestamp:" + std::to_string(std::time(nullptr)) + "\tfile:" + file_name + "\tversion:" + version;
}

// trusted_comment must be a single line, since it is written on a line of its own. The file is
// read whole into memory.
std::string signature_file(const KeyPair& keys, const std::filesystem::path& file, const std::string& trusted_comment) {
    ready();
    std::ifstream in(file, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + file.string());
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::array<unsigned char, crypto_generichash_BYTES_MAX> hash{};
    // The null key selects plain, unkeyed BLAKE2b, with a 64-byte result.
    crypto_generichash(hash.data(), hash.size(), reinterpret_cast<const unsigned char*>(content.data()), content.size(),
                       nullptr, 0);
    std::array<unsigned char, crypto_sign_BYTES> signature{};
    crypto_sign_detached(signature.data(), nullptr, hash.data(), hash.size(), keys.secret_key.data());
    // The second signature covers the first one's raw bytes followed by the comment, without its
    // "trusted comment: " label. Neither part can then be exchanged alone.
    std::string signed_comment = raw(signature.data(), signature.size()) + trusted_comment;
    std::array<unsigned char, crypto_sign_BYTES> global{};
    crypto_sign_detached(global.data(), nullptr, reinterpret_cast<const unsigned char*>(signed_comment.data()),
                         signed_comment.size(), keys.secret_key.data());
    // "ED" marks a signature over the hash, while the public key carries "Ed". The payload is 2 +
    // 8 + 64 = 74 bytes.
    return "untrusted comment: signature from minisign secret key\n" +
           base64("ED" + raw(keys.id.data(), 8) + raw(signature.data(), signature.size())) + "\ntrusted comment: " +
           trusted_comment + "\n" + base64(raw(global.data(), global.size())) + "\n";
}

std::string signature_setting(const KeyPair& keys, const std::filesystem::path& file, const std::string& trusted_comment) {
    return base64(signature_file(keys, file, trusted_comment));
}

// Writes 72 bytes with no header, replacing an existing file. The public key is left out because
// loading recovers it.
void save_key_pair(const KeyPair& keys, const std::filesystem::path& file) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(keys.secret_key.data()), keys.secret_key.size());
    out.write(reinterpret_cast<const char*>(keys.id.data()), keys.id.size());
    if (!out)
        throw std::runtime_error("cannot write " + file.string());
}

KeyPair load_key_pair(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    KeyPair keys;
    in.read(reinterpret_cast<char*>(keys.secret_key.data()), keys.secret_key.size());
    in.read(reinterpret_cast<char*>(keys.id.data()), keys.id.size());
    // A file shorter than 72 bytes fails the read and ends here; extra bytes at the end go
    // unnoticed.
    if (!in)
        throw std::runtime_error("cannot read the key pair in " + file.string());
    // libsodium's 64-byte secret key contains the public key, so this extracts it.
    crypto_sign_ed25519_sk_to_pk(keys.public_key.data(), keys.secret_key.data());
    return keys;
}

} // namespace nimbrel_update_feed
