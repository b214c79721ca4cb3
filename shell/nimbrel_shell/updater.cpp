/*
 * Finds, fetches, verifies and installs a newer release of the application. Updater::check asks
 * the feed and yields an UpdateInfo when a newer version is offered; Updater::download streams its
 * file into the data folder through curl callbacks that share one Download, and returns the path
 * once the minisign signature and the signed version and file name have held. Updater::install
 * then unpacks that path beside the installed folder and swaps the two. install checks no
 * signature itself, so it must be given a path that download returned. Failures travel as texts in
 * std::expected, and a failing step tries to remove what it had put on disk.
 */
#include "nimbrel_shell/updater.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <curl/curl.h>
#include <fcntl.h>
#include <sodium.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstring>
#include <cstdio>
#include <fstream>
#include <tuple>
#include <vector>

#include "nimbrel_core/json/value.hpp"
#include "nimbrel_core/logging/log.hpp"
#include "nimbrel_core/utils/http.hpp"
#include "nimbrel_core/base/fd.hpp"

namespace nimbrel_shell::updater {

namespace fs = std::filesystem;
namespace json = nimbrel_core::json;
namespace log = nimbrel_core::logging;

namespace {

constexpr std::string_view target = "nimbrel_shell::updater";

// sodium_init returns 0 the first time, 1 when the library was already started and -1 on failure,
// so 0 and 1 both count as ready. The static runs it once, and a failure is remembered for the
// life of the process.
bool sodium_ready() {
    static const bool ready = sodium_init() >= 0;
    return ready;
}

std::string random_hex(std::size_t bytes) {
    std::vector<unsigned char> raw(bytes);
    randombytes_buf(raw.data(), raw.size());
    // sodium_bin2hex also writes a closing NUL, so the buffer has one character more than the
    // digits: 8 bytes need 17, and pop_back leaves 16.
    std::string out(bytes * 2 + 1, '\0');
    sodium_bin2hex(out.data(), out.size(), raw.data(), raw.size());
    out.pop_back();
    return out;
}

// Decodes padded standard Base64, skipping line breaks and spaces, or gives nothing when some of
// the text is not Base64.
std::optional<std::vector<unsigned char>> base64_decode(std::string_view text) {
    // Four Base64 characters make at most three bytes, so a buffer as long as the text is large
    // enough; it is cut to the real length at the end.
    std::vector<unsigned char> out(text.size());
    std::size_t length = 0;
    const char* end = nullptr;
    // Given an end pointer, sodium stops at the first foreign character and still reports success.
    // Comparing `end` with the end of the text is what refuses trailing garbage.
    if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), "\r\n ", &length, &end,
                          sodium_base64_VARIANT_ORIGINAL) != 0 ||
        end != text.data() + text.size())
        return std::nullopt;
    out.resize(length);
    return out;
}

// The lines of a minisign file given as its text or as Base64 of it.
std::vector<std::string> minisign_lines(std::string_view text) {
    // Declared out here because `text` is made to point into it below; it has to live until the
    // loop over the lines has finished.
    std::string decoded;
    auto trimmed = [](std::string_view t) {
        while (!t.empty() && (t.front() == ' ' || t.front() == '\n' || t.front() == '\r'))
            t.remove_prefix(1);
        while (!t.empty() && (t.back() == ' ' || t.back() == '\n' || t.back() == '\r'))
            t.remove_suffix(1);
        return t;
    };
    // Without the trim, a blank line before the comment would hide the "untrusted comment:" start,
    // and a final line break is not wanted as part of the text either.
    text = trimmed(text);
    // Plain minisign text starts with this comment; other text is taken as Base64 of the whole
    // file. Text that is neither gives no lines, which the callers refuse through their line
    // counts.
    if (!text.starts_with("untrusted comment:")) {
        auto bytes = base64_decode(text);
        if (!bytes)
            return {};
        decoded.assign(bytes->begin(), bytes->end());
        text = decoded;
    }
    // Empty lines in the middle are kept, since callers find the key or signature by its line
    // index.
    std::vector<std::string> lines;
    while (!text.empty()) {
        auto at = text.find('\n');
        std::string_view line = text.substr(0, at);
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        lines.emplace_back(line);
        if (at == std::string_view::npos)
            break;
        text.remove_prefix(at + 1);
    }
    return lines;
}

// One dot-separated version part: digits without a leading zero.
std::optional<unsigned long long> numeric(std::string_view s) {
    // "0" is accepted, "01" and "" are not.
    if (s.empty() || (s.size() > 1 && s[0] == '0'))
        return std::nullopt;
    unsigned long long v = 0;
    auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    // from_chars reports a number too big for the type as an error and stops at the first
    // non-digit, so both overflow and "1x" give nothing. It takes no sign for an unsigned value
    // either.
    if (r.ec != std::errc() || r.ptr != s.data() + s.size())
        return std::nullopt;
    return v;
}

// Keeps empty parts: "a//b" split at '/' gives "a", "" and "b", and an empty text gives one empty
// part. The parts are views into `s`, so the text behind it must outlive them.
std::vector<std::string_view> split(std::string_view s, char c) {
    std::vector<std::string_view> parts;
    while (true) {
        auto at = s.find(c);
        parts.push_back(s.substr(0, at));
        if (at == std::string_view::npos)
            return parts;
        s.remove_prefix(at + 1);
    }
}

// The file name a download address offers: its last path segment, without
// query or fragment, with percent escapes decoded ("%2E" is ".").
std::string offered_file_name(std::string_view url) {
    // With the scheme gone, an address without a path has no slash left and yields an empty name;
    // otherwise the host would be taken for the file name.
    if (auto scheme = url.find("://"); scheme != std::string_view::npos)
        url.remove_prefix(scheme + 3);
    // Cut before the last slash is looked for, because a query may hold slashes too:
    // "host/a/app%2Dx.zip?t=b/c" gives "app-x.zip".
    url = url.substr(0, url.find_first_of("?#"));
    auto slash = url.rfind('/');
    const std::string_view segment = slash == std::string_view::npos ? std::string_view() : url.substr(slash + 1);
    std::string name;
    for (std::size_t i = 0; i < segment.size(); ++i) {
        unsigned value = 0;
        // An escape counts when two characters follow and both are hex digits; otherwise the '%'
        // is kept as it stands. Decoding comes after the segment was chosen, so "%2F" adds a slash
        // to the name and does not split it.
        if (segment[i] == '%' && i + 2 < segment.size() &&
            std::from_chars(segment.data() + i + 1, segment.data() + i + 3, value, 16).ptr == segment.data() + i + 3) {
            name += static_cast<char>(value);
            i += 2;
        } else {
            name += segment[i];
        }
    }
    return name;
}

// A version taken apart for comparison. `pre` holds views into the text given to parse_version, so
// a Version must not outlive that text.
struct Version {
    std::array<unsigned long long, 3> core{};
    // The dot-separated identifiers after the first '-', such as "beta" and "2" for
    // "1.2.0-beta.2"; empty for a full release.
    std::vector<std::string_view> pre;
};

// Accepts three numeric parts with an optional leading 'v', pre-release and build part. "1.2",
// "1.02.0" and "1.2.0-" give nothing, the last because its one pre-release identifier is empty.
std::optional<Version> parse_version(std::string_view text) {
    if (text.starts_with('v'))
        text.remove_prefix(1);
    // The build part after '+' plays no role in the order, so it is dropped first; a '-' inside it
    // would otherwise be read as the start of a pre-release.
    text = text.substr(0, text.find('+'));
    Version v;
    auto dash = text.find('-');
    auto core = split(text.substr(0, dash), '.');
    if (core.size() != 3)
        return std::nullopt;
    for (std::size_t i = 0; i < 3; ++i) {
        auto n = numeric(core[i]);
        if (!n)
            return std::nullopt;
        v.core[i] = *n;
    }
    if (dash != std::string_view::npos) {
        v.pre = split(text.substr(dash + 1), '.');
        for (auto id : v.pre)
            if (id.empty() || id.find_first_not_of("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz-") !=
                                  std::string_view::npos)
                return std::nullopt;
    }
    return v;
}

// A path inside the archive as a relative path with no "." or ".."
// components, or nothing when it would leave the folder it is unpacked in.
std::optional<fs::path> contained(std::string_view name) {
    // An absolute name is refused here: appended with operator/=, an absolute path would replace
    // the folder in front of it.
    if (name.empty() || name.front() == '/')
        return std::nullopt;
    fs::path out;
    for (auto part : split(name, '/')) {
        if (part.empty() || part == ".")
            continue;
        // Refused wherever it stands, so "a/../b" fails although it would stay inside. "a//./b"
        // becomes "a/b".
        if (part == "..")
            return std::nullopt;
        out /= std::string(part);
    }
    // Names such as "." and "./" leave nothing over; unpack_archive handles these two itself.
    if (out.empty())
        return std::nullopt;
    return out;
}

// Whether a symbolic link at `link` (relative to the folder) pointing to
// `target` stays inside the folder.
bool link_stays_inside(const fs::path& link, std::string_view target) {
    if (target.empty() || target.front() == '/')
        return false;
    // A link's target counts from the folder that holds it. For a link "lib/x" the stack starts as
    // "lib", so "../bin/y" is accepted, while the second ".." of "../../y" finds the stack empty.
    std::vector<std::string> stack;
    for (const auto& part : link.parent_path())
        stack.push_back(part.string());
    for (auto part : split(target, '/')) {
        if (part.empty() || part == ".")
            continue;
        if (part == "..") {
            if (stack.empty())
                return false;
            stack.pop_back();
        } else {
            stack.emplace_back(part);
        }
    }
    return true;
}

// The result of resolve_link. Outside also covers an absolute or unreadable target, and Inside
// also covers a target that does not exist but whose path stays below the root.
enum class LinkEnd { Inside, Outside, Loops };

// Where the symbolic link at `link` (relative to `root`) ends once every
// link on its way is followed, as the system would; at most 40 links are
// followed, as the system does.
LinkEnd resolve_link(const fs::path& root, const fs::path& link) {
    std::vector<std::string> at; // the components resolved so far, below `root`
    // The parent folders are taken as resolved already. That holds for links_stay_inside, whose
    // directory iterator does not descend through linked folders.
    for (const auto& part : link.parent_path())
        at.push_back(part.string());
    // Walking starts with the link's own name. The next component sits at the back, where it can
    // be taken off cheaply and where a link's target can be pushed in its place.
    std::vector<std::string> pending{link.filename().string()}; // the components still to walk, last first
    int followed = 0;
    while (!pending.empty()) {
        std::string part = std::move(pending.back());
        pending.pop_back();
        if (part.empty() || part == ".")
            continue;
        if (part == "..") {
            // Going up from the root is the escape looked for. With "sub -> ." and "a -> sub/..",
            // "a" becomes "sub" and "..", "sub" becomes ".", and the ".." then meets an empty
            // `at`. link_stays_inside accepts both links.
            if (at.empty())
                return LinkEnd::Outside;
            at.pop_back();
            continue;
        }
        at.push_back(part);
        fs::path here = root;
        for (const auto& p : at)
            here /= p;
        std::error_code ec;
        // A missing path is not a symbolic link either, so a dangling target is walked by name to
        // its end.
        if (!fs::is_symlink(fs::symlink_status(here, ec)))
            continue;
        if (++followed > 40)
            return LinkEnd::Loops;
        const std::string target = fs::read_symlink(here, ec).string();
        if (ec || target.empty() || target.front() == '/')
            return LinkEnd::Outside;
        // The target replaces the link's own name and counts from the folder holding it, so the
        // name has to go before the target's parts are walked.
        at.pop_back();
        auto parts = split(target, '/');
        // Inserted in reverse so that the target's first part is taken next, ahead of what was
        // still pending behind the link.
        pending.insert(pending.end(), parts.rbegin(), parts.rend());
    }
    return LinkEnd::Inside;
}

// Every symbolic link in `root` resolved in full: one that ends outside it
// (through another link, say "sub -> ." and "a -> sub/..") or loops is
// refused.
[[nodiscard]] std::expected<void, std::string> links_stay_inside(const fs::path& root) {
    std::error_code ec;
    // `ec` ends the loop when reading fails, and the test after the loop turns that into an error,
    // so a tree that was read only in part is not accepted.
    for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
        if (!it->is_symlink(ec))
            continue;
        // resolve_link wants the link relative to the root, as it builds the full path from `root`
        // again at each component.
        const fs::path link = it->path().lexically_relative(root);
        switch (resolve_link(root, link)) {
        case LinkEnd::Inside:
            break;
        case LinkEnd::Outside:
            return std::unexpected("The update archive holds a link that points outside the application folder: " +
                                   link.string());
        case LinkEnd::Loops:
            return std::unexpected("The update archive holds a link that loops: " + link.string());
        }
    }
    if (ec)
        return std::unexpected("The unpacked update cannot be read: " + ec.message());
    return {};
}

// The state shared by the curl callbacks during one transfer. The pointers and the descriptor are
// borrowed from Updater::download, which keeps them alive until curl_easy_perform has returned.
struct Download {
    const UpdaterConfig* config;
    const ProgressFn* progress;
    CURL* curl;
    int fd;
    std::uint64_t received = 0;
    // The length the server announced; it stays empty when none was given, and then the
    // completeness check in Updater::download relies on curl's result alone.
    std::optional<std::uint64_t> expected;
    // Set by the first piece of an answer with status 200. An empty body leaves it false, which
    // Updater::download makes up for.
    bool started = false;
    // The reason a callback stopped the transfer. curl reports just a general abort in that case,
    // so Updater::download looks here before it looks at curl's code.
    std::string failure;
    // Starts when the struct is made, so the time spent on connecting and on waiting for the first
    // byte counts as silence too.
    std::chrono::steady_clock::time_point last_byte = std::chrono::steady_clock::now();
};

// Ends a transfer that has received nothing for the stall limit; the
// transfer library calls it about once a second even while no data comes.
int watch_stall(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* d = static_cast<Download*>(user);
    // The limit is on silence and not on the whole transfer: a slow download goes on as long as
    // pieces keep coming. A nonzero return makes curl abort.
    if (std::chrono::steady_clock::now() - d->last_byte > std::chrono::seconds(d->config->stall_seconds)) {
        d->failure = "The update download stalled: no data came for " + std::to_string(d->config->stall_seconds) +
                     " seconds";
        return 1;
    }
    return 0;
}

// curl calls this once the connection stands but before the request goes out, so an abort here
// keeps the request from being sent. The address is read from curl because after a redirect it
// differs from the one Updater::download set.
int check_request(void* user, char*, char*, int, int) {
    auto* d = static_cast<Download*>(user);
    char* url = nullptr;
    curl_easy_getinfo(d->curl, CURLINFO_EFFECTIVE_URL, &url);
    if (url && nimbrel_core::utils::http::has_credentials(url)) {
        log::warn(target, "Update download redirected to {}, which carries a user name or password",
                  nimbrel_core::utils::http::redact_credentials(url));
        d->failure = "The update download was redirected to an address with a user name or password; it was not "
                     "followed";
        return CURL_PREREQFUNC_ABORT;
    }
    return CURL_PREREQFUNC_OK;
}

// Receives the body piece by piece, checks status and size and appends to the file. Returning a
// count other than `length` makes curl abort, so the failing paths set `failure` and return 0.
std::size_t write_piece(char* data, std::size_t size, std::size_t count, void* user) {
    auto* d = static_cast<Download*>(user);
    const std::size_t length = size * count;
    // An exception must not pass through the C library that calls this, so whatever the strings or
    // the progress function throw becomes a failure text.
    try {
        if (!d->started) {
            long status = 0;
            curl_easy_getinfo(d->curl, CURLINFO_RESPONSE_CODE, &status);
            // Checked before a byte is written, so the body of an error page does not reach the
            // file.
            if (status != 200) {
                d->failure = "The update download answered HTTP " + std::to_string(status);
                return 0;
            }
            curl_off_t total = -1;
            curl_easy_getinfo(d->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &total);
            if (total >= 0)
                d->expected = static_cast<std::uint64_t>(total);
            // An announced length lets an oversized update be refused before its first byte is
            // stored.
            if (d->expected && *d->expected > d->config->max_download_bytes) {
                d->failure = "The update is too large (" + std::to_string(*d->expected) + " bytes; at most " +
                             std::to_string(d->config->max_download_bytes) + " are accepted)";
                return 0;
            }
            d->started = true;
            if (*d->progress)
                (*d->progress)({Progress::Kind::Started, d->expected, 0});
        }
        // Counts what really arrives, since the server may announce no length. The test comes
        // before the write, so the file does not grow past the limit.
        if (d->received + length > d->config->max_download_bytes) {
            d->failure = "The update is too large (more than " + std::to_string(d->config->max_download_bytes) +
                         " bytes)";
            return 0;
        }
        for (std::size_t written = 0; written < length;) {
            // write may take fewer bytes than asked, or be interrupted by a signal before it takes
            // some; the loop goes on until the piece is stored in full.
            ssize_t n = ::write(d->fd, data + written, length - written);
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                d->failure = std::string("The update cannot be written to the data folder: ") + std::strerror(errno);
                return 0;
            }
            written += static_cast<std::size_t>(n);
        }
        d->received += length;
        d->last_byte = std::chrono::steady_clock::now();
        if (*d->progress)
            (*d->progress)({Progress::Kind::Chunk, std::nullopt, length});
    } catch (const std::exception& e) {
        d->failure = std::string("The update download failed: ") + e.what();
        return 0;
    }
    return length;
}

} // namespace

// Builds the address the check asks. Trailing slashes of the host are dropped so that the path
// does not start with two; a target "linux", arch "x86_64" and version "1.2.0" end it with
// "/linux-x86_64/1.2.0".
std::string feed_url(const UpdaterConfig& config) {
    std::string host = config.host;
    while (host.ends_with('/'))
        host.pop_back();
    return host + "/update/larkspan/nimbrel/" + config.target + "-" + config.arch + "/" + config.current_version;
}

// Gives -1, 0 or 1 as `a` is older than, equal to or newer than `b`, and nothing when either is
// not a valid version. Callers must treat the empty result as a refusal, not as equal.
std::optional<int> compare_versions(std::string_view a, std::string_view b) {
    auto x = parse_version(a), y = parse_version(b);
    if (!x || !y)
        return std::nullopt;
    // The first differing number decides: 1.10.0 is newer than 1.9.5, as numbers are compared and
    // not texts.
    for (std::size_t i = 0; i < 3; ++i)
        if (x->core[i] != y->core[i])
            return x->core[i] < y->core[i] ? -1 : 1;
    // A pre-release comes before its release.
    if (x->pre.empty() || y->pre.empty())
        return x->pre.empty() == y->pre.empty() ? 0 : (x->pre.empty() ? 1 : -1);
    // Identifiers are compared pair by pair up to the shorter list. "1.2.0-beta.2" comes before
    // "1.2.0-beta.10", because 2 and 10 compare as numbers once "beta" is found equal.
    for (std::size_t i = 0; i < std::min(x->pre.size(), y->pre.size()); ++i) {
        auto p = numeric(x->pre[i]), q = numeric(y->pre[i]);
        if (p && q) {
            if (*p != *q)
                return *p < *q ? -1 : 1;
        } else if (p || q) {
            return p ? -1 : 1; // numeric identifiers sort before alphanumeric ones
        } else if (x->pre[i] != y->pre[i]) {
            return x->pre[i] < y->pre[i] ? -1 : 1;
        }
    }
    // With equal beginnings the shorter list is older: "1.2.0-beta" comes before "1.2.0-beta.1".
    if (x->pre.size() == y->pre.size())
        return 0;
    return x->pre.size() < y->pre.size() ? -1 : 1;
}

// Reads a minisign public key, as text or as Base64 of it. The key sits on the second line, below
// the untrusted comment.
std::expected<PublicKey, std::string> parse_public_key(std::string_view text) {
    if (!sodium_ready())
        return std::unexpected("The signature library cannot start");
    auto lines = minisign_lines(text);
    const std::string invalid = "The update signing key is not a minisign public key";
    if (lines.size() < 2)
        return std::unexpected(invalid);
    auto bytes = base64_decode(lines[1]);
    // 42 bytes are 2 for the algorithm letters, 8 for the key id and 32 for the Ed25519 key; the
    // copies below cut at offsets 2 and 10.
    if (!bytes || bytes->size() != 42 || (*bytes)[0] != 'E' || (*bytes)[1] != 'd')
        return std::unexpected(invalid);
    PublicKey key;
    std::copy(bytes->begin() + 2, bytes->begin() + 10, key.id.begin());
    std::copy(bytes->begin() + 10, bytes->end(), key.key.begin());
    return key;
}

// Checks the file and then the trusted comment, and returns the comment's text. What comes back is
// covered by a signature, so check_signed_release can rely on the version and file it names.
std::expected<std::string, std::string> verify_signature(const fs::path& file, std::string_view signature,
                                                         const PublicKey& key) {
    if (!sodium_ready())
        return std::unexpected("The signature library cannot start");
    auto lines = minisign_lines(signature);
    const std::string malformed = "The update's signature is not a minisign signature";
    // The four lines are an untrusted comment, the file's signature, the trusted comment and the
    // global signature. The untrusted one is not used, since no signature covers it.
    if (lines.size() < 4 || !lines[2].starts_with("trusted comment: "))
        return std::unexpected(malformed);
    auto sig = base64_decode(lines[1]);
    auto global = base64_decode(lines[3]);
    // 74 bytes are 2 algorithm letters, an 8-byte key id and a 64-byte signature. The global
    // signature is the bare 64 bytes. The sizes must be checked before the fixed offsets below are
    // read.
    if (!sig || sig->size() != 74 || !global || global->size() != crypto_sign_BYTES)
        return std::unexpected(malformed);
    if ((*sig)[0] != 'E' || (*sig)[1] != 'D')
        return std::unexpected("The update's signature is not of the prehashed kind this version accepts");
    // The id merely tells which key was meant, which allows a clearer message; the proof is the
    // signature check further down.
    if (!std::equal(key.id.begin(), key.id.end(), sig->begin() + 2))
        return std::unexpected("The update is signed with a key this version does not trust");

    crypto_generichash_state state;
    // In the prehashed kind the signature covers the 64-byte BLAKE2b hash of the file, not the
    // file itself, so a large update can be read in 64 KiB pieces.
    crypto_generichash_init(&state, nullptr, 0, crypto_generichash_BYTES_MAX);
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return std::unexpected("The downloaded update cannot be read");
    std::vector<char> buffer(1 << 16);
    while (in) {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        // The last read usually comes up short and sets the end state, yet its bytes are in the
        // buffer. gcount gives their number, so they are hashed before the loop ends.
        crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(buffer.data()),
                                  static_cast<unsigned long long>(in.gcount()));
    }
    // Reaching the end sets the fail bit as well, so testing that would refuse good files; the bad
    // bit marks a real read error.
    if (in.bad())
        return std::unexpected("The downloaded update cannot be read");
    std::array<unsigned char, crypto_generichash_BYTES_MAX> hash{};
    crypto_generichash_final(&state, hash.data(), hash.size());
    // The signature proper starts after the 2 algorithm letters and the 8-byte key id.
    const unsigned char* signature_bytes = sig->data() + 10;
    if (crypto_sign_verify_detached(signature_bytes, hash.data(), hash.size(), key.key.data()) != 0)
        return std::unexpected("The update's signature does not match the downloaded file");

    const std::string comment = lines[2].substr(std::string_view("trusted comment: ").size());
    // The global signature covers the 64 signature bytes followed by the comment without its
    // "trusted comment: " prefix. This ties the comment to this very signature, so one taken from
    // another release does not pass.
    std::vector<unsigned char> signed_comment(signature_bytes, signature_bytes + crypto_sign_BYTES);
    signed_comment.insert(signed_comment.end(), comment.begin(), comment.end());
    if (crypto_sign_verify_detached(global->data(), signed_comment.data(), signed_comment.size(), key.key.data()) != 0)
        return std::unexpected("The signature of the update's trusted comment does not hold");
    return comment;
}

// Ties the signed comment to what the feed offered. The feed's own version and address are not
// signed, so they must agree with the "version" and "file" fields of the comment that
// verify_signature returned.
std::expected<void, std::string> check_signed_release(std::string_view trusted_comment, const UpdateInfo& update,
                                                      std::string_view installed_version) {
    std::optional<std::string_view> version, file;
    bool repeated = false;
    // The comment is a row of tab-separated "name:value" fields. The value runs from the first
    // colon, so it may hold colons itself; fields with other names are passed over.
    for (auto field : split(trusted_comment, '\t')) {
        auto colon = field.find(':');
        if (colon == std::string_view::npos)
            continue;
        const auto name = field.substr(0, colon);
        auto* slot = name == "version" ? &version : name == "file" ? &file : nullptr;
        if (!slot)
            continue;
        // A field given twice leaves open which value counts, so it is remembered here and the
        // comment is refused below.
        repeated = repeated || slot->has_value();
        *slot = field.substr(colon + 1);
    }
    if (!version || !file || repeated || version->empty() || file->empty())
        return std::unexpected("The update's signature does not name the version and file it was made for");
    // Compared as plain text: a signed "v1.2.0" does not match an offered "1.2.0", although
    // compare_versions finds them equal.
    if (*version != update.version)
        return std::unexpected("The update is signed as version " + std::string(*version) + ", not as the offered " +
                               update.version);
    const std::string offered_file = offered_file_name(update.url);
    if (*file != offered_file)
        return std::unexpected("The update is signed as the file " + std::string(*file) + ", not as the offered " +
                               offered_file);
    // Judged on the signed version. An older release keeps a valid signature, so without this test
    // it could be installed over a newer one; the same version is refused too.
    auto order = compare_versions(*version, installed_version);
    if (!order || *order <= 0)
        return std::unexpected("The update is version " + std::string(*version) +
                               ", which is not newer than the installed " + std::string(installed_version));
    return {};
}

// The most an archive may unpack to: its own size times the ratio, capped by the fixed maximum.
// With a ratio of 10 and a maximum of 1000, an archive of 50 bytes may hold 500 and one of 101
// bytes may hold 1000.
std::uint64_t unpack_limit(const UpdaterConfig& config, std::uint64_t archive_bytes) {
    const std::uint64_t ratio = config.max_unpack_ratio;
    // Dividing first keeps the multiplication below from overflowing, and the test for 0 keeps the
    // division valid. A ratio of 0 ends in a limit of 0.
    if (ratio != 0 && archive_bytes > config.max_unpacked_bytes / ratio)
        return config.max_unpacked_bytes;
    return std::min(config.max_unpacked_bytes, archive_bytes * ratio);
}

// Recognises the names Updater::download gives its files: "update-", 16 lowercase hex digits,
// ".part", 28 characters in all. If the name or the length passed to random_hex changes there, it
// has to change here too.
bool is_partial_download(std::string_view name) {
    constexpr std::string_view prefix = "update-", suffix = ".part";
    if (name.size() != prefix.size() + 16 + suffix.size() || !name.starts_with(prefix) || !name.ends_with(suffix))
        return false;
    const auto hex = name.substr(prefix.size(), 16);
    return hex.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

// Clears leftovers of earlier downloads and returns the paths really removed. A missing or
// unreadable folder simply ends the walk. The name does not tell a leftover from a download still
// running, so call it while none is under way.
std::vector<fs::path> remove_partial_downloads(const fs::path& data_dir) {
    std::vector<fs::path> removed;
    std::error_code ec;
    for (fs::directory_iterator it(data_dir, ec), end; !ec && it != end; it.increment(ec)) {
        // Kept apart from `ec`, which the loop condition tests: one entry that cannot be examined
        // or removed must not end the walk.
        std::error_code status_ec;
        // Only plain files: never a link (whose target may be anyone's) nor a folder.
        if (!is_partial_download(it->path().filename().string()) || it->is_symlink(status_ec) ||
            !it->is_regular_file(status_ec))
            continue;
        if (fs::remove(it->path(), status_ec) && !status_ec)
            removed.push_back(it->path());
    }
    return removed;
}

// Unpacks a tar or zip archive into the folder `into`. Names, types, links and sizes are checked
// before an entry is written, and the finished tree is checked once more for links. After a
// failure the entries written so far stay; the caller removes the folder.
std::expected<void, std::string> unpack_archive(const fs::path& archive_path, const fs::path& into,
                                                std::uint64_t max_bytes) {
    struct archive* reader = archive_read_new();
    struct archive* writer = archive_write_disk_new();
    auto done = [&] {
        archive_read_free(reader);
        archive_write_free(writer);
    };
    archive_read_support_format_tar(reader);
    archive_read_support_format_zip(reader);
    // The compression around the tar is detected by the library, so a new one needs no change here
    // as long as libarchive knows it.
    archive_read_support_filter_all(reader);
    // The writer's own refusal of ".." and of writing through symbolic links backs up the checks
    // below. Ownership is not restored, as no owner flag is set, so the files belong to the user
    // who runs this.
    archive_write_disk_set_options(writer, ARCHIVE_EXTRACT_PERM | ARCHIVE_EXTRACT_TIME |
                                               ARCHIVE_EXTRACT_SECURE_NODOTDOT | ARCHIVE_EXTRACT_SECURE_SYMLINKS);
    // The error returns below go through here, so reader and writer are freed once. Callers build
    // the text from archive_error_string beforehand, since that text belongs to the handle being
    // freed.
    auto failed = [&](const std::string& what) {
        std::string message = what;
        done();
        return std::unexpected(message);
    };
    if (archive_read_open_filename(reader, archive_path.c_str(), 1 << 16) != ARCHIVE_OK)
        return failed(std::string("The update archive cannot be read: ") + archive_error_string(reader));
    // Counts written entries. The archive's top entry is skipped before the count, so an archive
    // with nothing else counts as empty.
    std::size_t entries = 0;
    // What the entries so far unpacked to, counted as the limit counts them.
    std::uint64_t unpacked = 0;
    const std::string too_large = "The update archive unpacks to more than " +
                                  nimbrel_core::utils::http::size_text(max_bytes) +
                                  ", the most an archive of its size may hold; it was not installed";
    struct archive_entry* entry = nullptr;
    while (true) {
        int rc = archive_read_next_header(reader, &entry);
        if (rc == ARCHIVE_EOF)
            break;
        // A warning still leaves a usable entry, so reading goes on; just the results below
        // ARCHIVE_WARN end it.
        if (rc < ARCHIVE_WARN)
            return failed(std::string("The update archive cannot be read: ") + archive_error_string(reader));
        const char* name_text = archive_entry_pathname(entry);
        // A copy, as the entry's path name is replaced further down. An entry without a name
        // becomes "", which contained() refuses.
        const std::string name = name_text ? name_text : "";
        auto relative = contained(name);
        if (!relative) {
            // The archive's own top entry ("./") names the folder itself.
            if (name == "." || name == "./")
                continue;
            return failed("The update archive holds an entry outside the application folder: " + name);
        }
        const char* hard = archive_entry_hardlink(entry);
        const auto type = archive_entry_filetype(entry);
        // Devices, pipes and sockets have no place in an application folder. Hard links are let
        // past this test because they are judged by their target below.
        if (!hard && type != AE_IFREG && type != AE_IFDIR && type != AE_IFLNK)
            return failed("The update archive holds an entry that is not a file, folder or link: " + name);
        if (!hard && type == AE_IFLNK) {
            const char* link = archive_entry_symlink(entry);
            if (!link_stays_inside(*relative, link ? link : ""))
                return failed("The update archive holds a link that points outside the application folder: " + name +
                              " -> " + (link ? link : ""));
        }
        if (hard) {
            auto inside = contained(hard);
            if (!inside)
                return failed("The update archive holds a link that points outside the application folder: " + name +
                              " -> " + hard);
            // A hard link's target is named from the archive's top, so it gets the folder in front
            // just as the entry's own name does. A symbolic link's target stays as written, since
            // it counts from the link's own place.
            archive_entry_set_hardlink(entry, (into / *inside).c_str());
        }
        archive_entry_set_pathname(entry, (into / *relative).c_str());
        // An update installs programs and data for the user who runs it;
        // a set-user-ID or set-group-ID program would run as someone else.
        archive_entry_set_perm(entry, archive_entry_perm(entry) & 0777);
        // A fixed charge for each entry, so that a flood of empty files meets the limit as well:
        // with a limit of 1,000,000 bytes, 1953 empty entries (999,936) fit and the next one is
        // refused.
        constexpr std::uint64_t header_bytes = 512;
        const la_int64_t declared = archive_entry_size_is_set(entry) ? archive_entry_size(entry) : 0;
        const std::uint64_t size = declared > 0 ? static_cast<std::uint64_t>(declared) : 0;
        // The first test has to come first: it makes sure that the subtraction in the second does
        // not wrap below zero. A declared size over the limit is refused before anything of the
        // entry is written.
        if (unpacked + header_bytes > max_bytes || size > max_bytes - unpacked - header_bytes)
            return failed(too_large);
        unpacked += header_bytes;
        if (archive_write_header(writer, entry) != ARCHIVE_OK)
            return failed(std::string("The update cannot be unpacked: ") + archive_error_string(writer));
        const void* block = nullptr;
        std::size_t length = 0;
        la_int64_t offset = 0;
        // The entry's end as written: a sparse entry (or one whose header
        // lies about its size) may reach past the size it declared.
        std::uint64_t end = size;
        while ((rc = archive_read_data_block(reader, &block, &length, &offset)) == ARCHIVE_OK) {
            // What counts is how far the block reaches, not its length: 512 bytes at offset 4096
            // count as 4608, so the holes of a sparse file use up the limit too.
            const std::uint64_t reach = static_cast<std::uint64_t>(offset < 0 ? 0 : offset) + length;
            if (reach > max_bytes - unpacked)
                return failed(too_large);
            end = std::max(end, reach);
            if (archive_write_data_block(writer, block, length, offset) != ARCHIVE_OK)
                return failed(std::string("The update cannot be unpacked: ") + archive_error_string(writer));
        }
        if (rc != ARCHIVE_EOF)
            return failed(std::string("The update archive cannot be read: ") + archive_error_string(reader));
        // The loop kept `end` within what was left, so `unpacked` stays at or below `max_bytes`
        // and the subtractions for the next entry hold.
        unpacked += end;
        if (archive_write_finish_entry(writer) != ARCHIVE_OK)
            return failed(std::string("The update cannot be unpacked: ") + archive_error_string(writer));
        ++entries;
    }
    if (entries == 0)
        return failed("The update archive is empty");
    // Freeing the disk writer also applies the folder permissions and times it had put off, so the
    // links are checked on the finished tree.
    done();
    return links_stay_inside(into);
}

// Asks the feed for a newer version. Success with an empty optional means there is nothing to
// install; an error means the question could not be settled. Nothing is downloaded here, and the
// signature is passed on unchecked.
std::expected<std::optional<UpdateInfo>, std::string> Updater::check() const {
    // Without a usable key nothing offered could be trusted, so nothing is
    // asked. The user can only get a new version by hand; the reason is for
    // whoever made the build.
    const std::string no_updates = "This copy of Nimbrel cannot update itself. To get a newer version, install it "
                                   "again from where you got Nimbrel.";
    if (config_.public_key.empty()) {
        log::warn(target,
                  "Updates cannot be checked: this build has no update signing key (set NIMBREL_UPDATE_PUBKEY)");
        return std::unexpected(no_updates);
    }
    if (auto key = parse_public_key(config_.public_key); !key) {
        log::warn(target, "Updates cannot be checked: {}", key.error());
        return std::unexpected(no_updates);
    }
    namespace http = nimbrel_core::utils::http;
    http::Request request;
    request.url = feed_url(config_);
    request.timeout_seconds = config_.check_timeout_seconds;
    request.headers = {{"Accept", "application/json"}};
    // Bounds the answer before it is parsed, so a feed that sends without end cannot fill the
    // memory.
    request.max_body_bytes = config_.max_feed_answer_bytes;
    // A secret in the feed's address would go to whoever it names and into
    // the log: the check is refused, and the log shows the address hidden.
    if (http::has_credentials(request.url)) {
        log::warn(target, "Updates cannot be checked: the update address {} carries a user name or password",
                  http::redact_credentials(request.url));
        return std::unexpected(std::string("The update server's address carries a user name or password, which "
                                           "Nimbrel does not send; updates cannot be checked"));
    }
    log::info(target, "Checking for updates at {}", request.url);
    auto response = http::perform(request);
    if (!response) {
        if (response.error().too_large)
            return std::unexpected("The update server's answer is larger than " +
                                   http::size_text(config_.max_feed_answer_bytes) +
                                   ", too large for an update description, and was refused");
        if (response.error().timed_out)
            return std::unexpected("The update check timed out after " + std::to_string(config_.check_timeout_seconds) +
                                   " seconds");
        return std::unexpected("The update server cannot be reached: " + response.error().message);
    }
    // 204 is the feed's way of saying that there is no update; it has no body, so it must be
    // handled before the parsing.
    if (response->status == 204)
        return std::optional<UpdateInfo>{};
    if (response->status != 200)
        return std::unexpected("The update server answered HTTP " + std::to_string(response->status));
    const std::string invalid = "The update server's answer is not a valid update description";
    auto doc = json::parse(response->body, json::Positions::Discard);
    if (!doc)
        return std::unexpected(invalid + ": " + doc.error().to_string());
    if (doc->kind != json::Value::Kind::Object)
        return std::unexpected(invalid + ": not an object");
    // Fetches one text field of the answer. A null counts as missing: an error for a required
    // field, an empty text for an optional one. An empty required text passes here; an empty
    // version fails the comparison below, an empty address the prefix test, and an empty signature
    // fails in verify_signature.
    auto text = [&](std::string_view key, bool required) -> std::expected<std::string, std::string> {
        const json::Value* v = doc->find(key);
        if (!v || v->kind == json::Value::Kind::Null) {
            if (required)
                return std::unexpected(invalid + ": missing field `" + std::string(key) + "`");
            return std::string();
        }
        if (v->kind != json::Value::Kind::String)
            return std::unexpected(invalid + ": `" + std::string(key) + "` is not a text");
        return v->string;
    };
    UpdateInfo info;
    // Pairs each feed field with its place in `info` and whether it must be there; the first bad
    // field ends the check.
    for (auto [key, field, required] : {std::tuple{"version", &info.version, true}, std::tuple{"url", &info.url, true},
                                        std::tuple{"signature", &info.signature, true},
                                        std::tuple{"notes", &info.notes, false},
                                        std::tuple{"pub_date", &info.pub_date, false}}) {
        auto value = text(key, required);
        if (!value)
            return std::unexpected(value.error());
        *field = std::move(*value);
    }
    // The feed's own claim decides whether an update is offered. Updater::download repeats the
    // comparison with the signed version.
    auto order = compare_versions(info.version, config_.current_version);
    if (!order)
        return std::unexpected("The update server offers an invalid version: " + info.version);
    if (!info.url.starts_with("https://") && !info.url.starts_with("http://"))
        return std::unexpected(invalid + ": the download address is not a web address");
    if (http::has_credentials(info.url)) {
        log::warn(target, "Update {} refused: its download address {} carries a user name or password", info.version,
                  http::redact_credentials(info.url));
        return std::unexpected(invalid + ": the download address carries a user name or password");
    }
    if (*order <= 0) {
        log::info(target, "No newer version: the feed offers {}", info.version);
        return std::optional<UpdateInfo>{};
    }
    log::info(target, "Version {} is available", info.version);
    return std::optional<UpdateInfo>{std::move(info)};
}

// Fetches the offered file, verifies it and returns its path, which is then the caller's to hand
// to Updater::install. It blocks until the transfer ends and runs `progress` on the calling
// thread.
std::expected<fs::path, std::string> Updater::download(const UpdateInfo& update, const ProgressFn& progress) const {
    namespace http = nimbrel_core::utils::http;
    // Read first, so that nothing is fetched that could not be verified afterwards.
    auto key = parse_public_key(config_.public_key);
    if (!key)
        return std::unexpected(key.error());
    if (http::has_credentials(update.url)) {
        log::warn(target, "Update {} refused: its download address {} carries a user name or password",
                  update.version, http::redact_credentials(update.url));
        return std::unexpected(std::string("The update's download address carries a user name or password; it "
                                           "was not followed"));
    }
    std::error_code ec;
    // The result is not looked at: if the folder could not be made, the open below fails and
    // reports it.
    fs::create_directories(config_.data_dir, ec);
    // 8 random bytes give the 16 hex digits that is_partial_download looks for, so a file left by
    // a crash can be found again.
    const fs::path file = config_.data_dir / ("update-" + random_hex(8) + ".part");
    // O_EXCL makes the open fail if the name exists, even as a link, so the bytes go into a new
    // file. Mode 0600 keeps it to this user.
    nimbrel_core::base::Fd fd(::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (!fd)
        return std::unexpected(std::string("The update cannot be written to the data folder: ") + std::strerror(errno));
    // For failures until the file is closed; `refuse` further down takes over after that. The
    // message is built before the call, so closing and removing cannot disturb the errno text in
    // it.
    auto discard = [&](std::string message) {
        fd.reset();
        fs::remove(file, ec);
        log::warn(target, "Update download failed: {}", message);
        return std::unexpected(std::move(message));
    };

    CURL* curl = curl_easy_init();
    if (!curl)
        return discard("The update download cannot start");
    // The callbacks get the address of this object, so it has to stay in place until
    // curl_easy_perform has returned.
    Download d{&config_, &progress, curl, fd.get(), 0, std::nullopt, false, {}};
    curl_easy_setopt(curl, CURLOPT_URL, update.url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    // Release files are often served through a redirect; the signature,
    // not the address, is what makes a download trusted.
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
    // Keeps curl from using signals for its timeouts, which would disturb a program with several
    // threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, config_.stall_seconds);
    // curl leaves the progress callback off by default; without this line watch_stall would not
    // run and a silent server could hold the download open.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, watch_stall);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &d);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, "Nimbrel/1.0");
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, write_piece);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &d);
    // Each request, a redirect's too, is checked before it is sent: a
    // redirect to an address with a user name or password is not followed.
    curl_easy_setopt(curl, CURLOPT_PREREQFUNCTION, check_request);
    curl_easy_setopt(curl, CURLOPT_PREREQDATA, &d);
    log::info(target, "Downloading version {} from {}", update.version, http::redact_credentials(update.url));
    CURLcode rc = curl_easy_perform(curl);
    long status = 0;
    // Read before the cleanup, which ends the handle's life.
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup(curl);
    // The order of these tests sets the message: a callback's own reason first, then a cut-off
    // transfer with its byte counts, then curl's general error text.
    if (!d.failure.empty())
        return discard(d.failure);
    if (rc == CURLE_PARTIAL_FILE || (rc == CURLE_OK && d.expected && d.received != *d.expected))
        return discard("The update download was cut short (" + std::to_string(d.received) +
                       (d.expected ? " of " + std::to_string(*d.expected) : std::string()) + " bytes)");
    if (rc != CURLE_OK)
        return discard(std::string("The update download failed: ") + curl_easy_strerror(rc));
    // write_piece checks the status when a body arrives; an error answer with an empty body gets
    // past it and is caught here.
    if (status != 200)
        return discard("The update download answered HTTP " + std::to_string(status));
    // An empty body brings no piece, so write_piece did not report Started; this keeps Started
    // ahead of Finished for the listener.
    if (!d.started && progress)
        progress({Progress::Kind::Started, std::uint64_t{0}, 0});
    // The bytes are forced to the disk, and a late write error is caught at fsync or close, before
    // the file is read back for the signature.
    if (::fsync(fd.get()) != 0 || !fd.close())
        return discard(std::string("The update cannot be written to the data folder: ") + std::strerror(errno));
    // Finished means that the transfer is over. The signature has not been checked yet, so a
    // listener must wait for the returned path before it treats the update as usable.
    if (progress)
        progress({Progress::Kind::Finished, std::nullopt, 0});
    auto refuse = [&](const std::string& message) {
        fs::remove(file, ec);
        log::warn(target, "Update {} refused: {}", update.version, message);
        return std::unexpected(message);
    };
    // The order matters: the comment may be trusted for its version and file name after
    // verify_signature has accepted it, not before.
    auto comment = verify_signature(file, update.signature, *key);
    if (!comment)
        return refuse(comment.error());
    if (auto bound = check_signed_release(*comment, update, config_.current_version); !bound)
        return refuse(bound.error());
    log::info(target, "Update {} downloaded and verified ({} bytes)", update.version, d.received);
    return file;
}

// Replaces the installed folder with the archive's content and keeps the replaced one as
// "<name>.previous". The archive is removed whether this succeeds or fails, so another try needs a
// new download.
std::expected<void, std::string> Updater::install(const fs::path& archive) const {
    std::error_code ec;
    const fs::path installed = config_.install_dir;
    const fs::path parent = installed.parent_path();
    const std::string name = installed.filename().string();
    // Beside the installed folder, so that both are normally on the same file system, which the
    // exchange and the renames need. The random part keeps it apart from the leftovers of an
    // earlier run.
    const fs::path staging = parent / ("." + name + ".staging-" + random_hex(6));
    // A refused or failed update is not tried again from the same file:
    // it goes, as do the staged files.
    auto give_up = [&](std::string message) {
        fs::remove(archive, ec);
        log::warn(target, "Update not installed: {}", message);
        return std::unexpected(std::move(message));
    };
    // create_directory gives false without an error when the folder exists already. That is
    // refused too, since foreign files in it would become part of the installation.
    if (!fs::create_directory(staging, ec) || ec)
        return give_up("The update cannot be staged beside " + installed.string() + ": " + ec.message());
    // For failures while `staging` holds the new files. After a successful exchange it holds the
    // replaced copy instead, so this must not be called there.
    auto abandon = [&](std::string message) {
        fs::remove_all(staging, ec);
        return give_up(std::move(message));
    };
    const auto archive_bytes = fs::file_size(archive, ec);
    if (ec)
        return abandon("The downloaded update cannot be read: " + ec.message());
    // The limit follows the real size of the file on disk, so a small archive may not unpack to
    // the full maximum.
    if (auto unpacked = unpack_archive(archive, staging, unpack_limit(config_, archive_bytes)); !unpacked)
        return abandon(unpacked.error());
    const fs::path program = staging / config_.executable.filename();
    // Checked before the installed copy is touched: the program must lie at the top of the archive
    // and be executable for this user, or the swap would leave an application that cannot start.
    if (!fs::is_regular_file(program, ec) || ::access(program.c_str(), X_OK) != 0)
        return abandon("The update archive does not hold the application (" + config_.executable.filename().string() +
                       ")");
    const fs::path previous = parent / (name + ".previous");
    // A folder cannot be renamed onto one that has content, so the older copy goes first. From
    // here until the swap is done there is no previous copy to go back to.
    fs::remove_all(previous, ec);
    if (ec)
        return abandon("The previous copy " + previous.string() + " cannot be removed: " + ec.message());
    // One exchange swaps the two folders at once, so that no moment is left
    // without an installed copy; where the file system cannot exchange, two
    // renames do it, the first undone if the second fails.
    if (::renameat2(AT_FDCWD, staging.c_str(), AT_FDCWD, installed.c_str(), RENAME_EXCHANGE) == 0) {
        // After the exchange the staging path holds the replaced copy. The update is in place by
        // now, so a failed rename is logged and does not turn the result into an error.
        fs::rename(staging, previous, ec);
        if (ec)
            log::warn(target, "The replaced copy stays at {}: {}", staging.string(), ec.message());
    } else {
        fs::rename(installed, previous, ec);
        if (ec)
            return abandon("The installed copy cannot be moved aside: " + ec.message());
        fs::rename(staging, installed, ec);
        if (ec) {
            // A second error code, so that undoing the first rename does not overwrite the reason
            // reported below.
            std::error_code back;
            fs::rename(previous, installed, back);
            return abandon("The update cannot take the installed copy's place: " + ec.message());
        }
    }
    fs::remove(archive, ec);
    log::info(target, "Update installed in {}; the replaced copy is {}", installed.string(), previous.string());
    return {};
}

} // namespace nimbrel_shell::updater
