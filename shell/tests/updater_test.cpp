// The updater against a feed server on 127.0.0.1 with keys made here: the
// feed's answers, signed downloads and installation, and that every failure
// leaves the installed folder exactly as it was.
#include "nimbrel_shell/updater.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <httplib.h>
#include <sodium.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <thread>

#include <gtest/gtest.h>

#include "log_capture.hpp"
#include "nimbrel_update_feed/signing.hpp"

namespace {

namespace fs = std::filesystem;
using namespace nimbrel_shell::updater;
namespace feed = nimbrel_update_feed;

std::string read_all(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void write_file(const fs::path& p, const std::string& text, fs::perms perms = fs::perms::owner_read | fs::perms::owner_write) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
    fs::permissions(p, perms);
}

// Everything in a folder: each path with its kind, permissions and content
// (or link target), to compare a folder before and after.
std::map<std::string, std::string> snapshot(const fs::path& root) {
    std::map<std::string, std::string> out;
    if (!fs::exists(root))
        return out;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        std::string rel = fs::relative(e.path(), root).string();
        auto st = e.symlink_status();
        std::string value = std::to_string(static_cast<int>(st.permissions())) + ":";
        if (fs::is_symlink(st))
            value += "link " + fs::read_symlink(e.path()).string();
        else if (fs::is_directory(st))
            value += "dir";
        else
            value += "file " + read_all(e.path());
        out[rel] = value;
    }
    return out;
}

struct Entry {
    std::string name;
    std::string content;
    enum Kind { File, Dir, Symlink, Hardlink } kind = File;
    int mode = 0644;
};

// A gzipped tar archive of `entries`.
void make_archive(const fs::path& file, const std::vector<Entry>& entries) {
    struct archive* a = archive_write_new();
    archive_write_add_filter_gzip(a);
    archive_write_set_format_pax_restricted(a);
    ASSERT_EQ(archive_write_open_filename(a, file.c_str()), ARCHIVE_OK);
    for (const auto& e : entries) {
        struct archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, e.name.c_str());
        archive_entry_set_perm(entry, static_cast<mode_t>(e.mode));
        if (e.kind == Entry::Dir) {
            archive_entry_set_filetype(entry, AE_IFDIR);
        } else if (e.kind == Entry::Symlink) {
            archive_entry_set_filetype(entry, AE_IFLNK);
            archive_entry_set_symlink(entry, e.content.c_str());
        } else if (e.kind == Entry::Hardlink) {
            archive_entry_set_filetype(entry, AE_IFREG);
            archive_entry_set_hardlink(entry, e.content.c_str());
        } else {
            archive_entry_set_filetype(entry, AE_IFREG);
            archive_entry_set_size(entry, static_cast<la_int64_t>(e.content.size()));
        }
        archive_write_header(a, entry);
        if (e.kind == Entry::File)
            archive_write_data(a, e.content.data(), e.content.size());
        archive_entry_free(entry);
    }
    archive_write_close(a);
    archive_write_free(a);
}

// A minisign signature file's text made here by `keys`: "ED" signs the
// BLAKE2b-512 hash of `content`, the legacy "Ed" the content itself;
// `break_global` spoils the trusted comment's signature.
std::string minisign_signature(const feed::KeyPair& keys, const std::string& algorithm, const std::string& content,
                               bool break_global) {
    auto bytes = [](const auto& a) { return std::string(reinterpret_cast<const char*>(a.data()), a.size()); };
    std::string message = content;
    if (algorithm == "ED") {
        std::array<unsigned char, crypto_generichash_BYTES_MAX> hash{};
        crypto_generichash(hash.data(), hash.size(), reinterpret_cast<const unsigned char*>(content.data()),
                           content.size(), nullptr, 0);
        message = bytes(hash);
    }
    std::array<unsigned char, crypto_sign_BYTES> signature{}, global{};
    crypto_sign_detached(signature.data(), nullptr, reinterpret_cast<const unsigned char*>(message.data()),
                         message.size(), keys.secret_key.data());
    const std::string comment = "timestamp:0";
    const std::string signed_comment = bytes(signature) + comment;
    crypto_sign_detached(global.data(), nullptr, reinterpret_cast<const unsigned char*>(signed_comment.data()),
                         signed_comment.size(), keys.secret_key.data());
    if (break_global)
        global[0] ^= 1;
    return "untrusted comment: signature from minisign secret key\n" +
           feed::base64(algorithm + bytes(keys.id) + bytes(signature)) + "\ntrusted comment: " + comment + "\n" +
           feed::base64(bytes(global)) + "\n";
}

const std::vector<Entry> good_payload = {
    {"nimbrel", "#!/bin/sh\necho 0.9.2\n", Entry::File, 0755},
    {"resources/", "", Entry::Dir, 0755},
    {"resources/config/astrolog.as", "; new settings\n"},
    {"resources/current", "config", Entry::Symlink},
};

class UpdaterTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = fs::temp_directory_path() / ("nimbrel-updater-test-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        fs::create_directories(root / "data");
        write_file(root / "app" / "nimbrel", "#!/bin/sh\necho 0.9.1\n",
                   fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
        write_file(root / "app" / "resources" / "config" / "astrolog.as", "; old settings\n");
        keys = feed::generate_key_pair();
        port = server.bind_to_any_port("127.0.0.1");
        thread = std::thread([this] { server.listen_after_bind(); });
        while (!server.is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        before = snapshot(root / "app");
    }
    void TearDown() override {
        server.stop();
        thread.join();
        fs::remove_all(root);
    }

    UpdaterConfig config() const {
        UpdaterConfig c;
        c.host = "http://127.0.0.1:" + std::to_string(port);
        c.public_key = feed::public_key_setting(keys);
        c.current_version = "0.9.1";
        c.arch = "x86_64";
        c.data_dir = root / "data";
        c.install_dir = root / "app";
        c.executable = root / "app" / "nimbrel";
        c.check_timeout_seconds = 2;
        c.stall_seconds = 2;
        return c;
    }

    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port) + path; }

    // Serves `file` at /download/update.tar.gz.
    void serve(const fs::path& file) {
        auto bytes = std::make_shared<std::string>(read_all(file));
        server.Get("/download/update.tar.gz", [bytes](const httplib::Request&, httplib::Response& res) {
            res.set_content(*bytes, "application/gzip");
        });
    }

    // Version 0.9.2 at /download/update.tar.gz, signed for that version and file.
    UpdateInfo offer(const fs::path& file, const feed::KeyPair& signer) const {
        return {"0.9.2", "Fixes", "2026-12-16T00:00:00Z", url("/download/update.tar.gz"),
                feed::signature_setting(signer, file, feed::release_comment("0.9.2", "update.tar.gz"))};
    }

    void expect_untouched(const std::string& what) {
        EXPECT_EQ(snapshot(root / "app"), before) << what;
        EXPECT_FALSE(fs::exists(root / "app.previous")) << what;
        for (const auto& e : fs::directory_iterator(root))
            EXPECT_FALSE(e.path().filename().string().starts_with(".app.staging")) << what << ": " << e.path();
        EXPECT_TRUE(fs::is_empty(root / "data")) << what;
    }

    fs::path root;
    feed::KeyPair keys;
    httplib::Server server;
    std::thread thread;
    int port = 0;
    std::map<std::string, std::string> before;
};

TEST(UpdaterVersions, follow_semantic_version_order) {
    const std::tuple<const char*, const char*, int> cases[] = {
        {"0.9.2", "0.9.1", 1},        {"0.9.1", "0.9.1", 0},       {"0.9.0", "0.9.1", -1},
        {"0.10.0", "0.9.9", 1},       {"1.0.0-beta.1", "1.0.0", -1}, {"1.0.0-beta.11", "1.0.0-beta.2", 1},
        {"1.0.0-alpha", "1.0.0-1", 1}, {"1.0.0+build.5", "1.0.0", 0}, {"v1.2.3", "1.2.3", 0},
    };
    for (auto [a, b, order] : cases) {
        auto got = compare_versions(a, b);
        ASSERT_TRUE(got) << a << " " << b;
        EXPECT_EQ(*got, order) << a << " " << b;
    }
    for (const char* bad : {"banana", "1.2", "1.02.3", "1.2.3-", ""})
        EXPECT_FALSE(compare_versions(bad, "1.0.0")) << bad;
}

TEST_F(UpdaterTest, the_feed_answer_decides_what_is_offered) {
    std::string answer;
    int status = 200;
    std::string asked;
    server.Get(R"(/update/.*)", [&](const httplib::Request& req, httplib::Response& res) {
        asked = req.path;
        res.status = status;
        if (status == 200 || status == 500)
            res.set_content(answer, "application/json");
    });
    auto feed_json = [](const char* version) {
        return std::string("{\"version\":\"") + version +
               "\",\"notes\":\"Fixes\",\"pub_date\":\"2026-12-16T00:00:00Z\",\"url\":\"https://updates.example/u.tgz\","
               "\"signature\":\"c2ln\"}";
    };
    struct Case {
        const char* what;
        int status;
        std::string body;
        bool offered;
        const char* error; // empty: success
    };
    const Case cases[] = {
        {"no update", 204, "", false, ""},
        {"newer", 200, feed_json("0.9.2"), true, ""},
        {"newer pre-release", 200, feed_json("0.9.2-beta.1"), true, ""},
        {"equal", 200, feed_json("0.9.1"), false, ""},
        {"older", 200, feed_json("0.9.0"), false, ""},
        {"pre-release of the running version", 200, feed_json("0.9.1-rc.1"), false, ""},
        {"malformed JSON", 200, "{\"version\": \"0.9.2\",", false, "not a valid update description"},
        {"missing signature", 200, "{\"version\":\"0.9.2\",\"url\":\"https://u/x\"}", false, "missing field `signature`"},
        {"not a version", 200, feed_json("next"), false, "invalid version: next"},
        {"server error", 500, "oops", false, "The update server answered HTTP 500"},
    };
    Updater updater(config());
    for (const auto& c : cases) {
        status = c.status;
        answer = c.body;
        auto got = updater.check();
        EXPECT_EQ(asked, "/update/larkspan/nimbrel/linux-x86_64/0.9.1") << c.what;
        if (*c.error) {
            ASSERT_FALSE(got) << c.what;
            EXPECT_NE(got.error().find(c.error), std::string::npos) << c.what << ": " << got.error();
            continue;
        }
        ASSERT_TRUE(got) << c.what << ": " << got.error();
        EXPECT_EQ(got->has_value(), c.offered) << c.what;
        if (c.offered) {
            EXPECT_EQ((*got)->notes, "Fixes");
            EXPECT_EQ((*got)->url, "https://updates.example/u.tgz");
        }
    }
    expect_untouched("checks");
}

TEST_F(UpdaterTest, a_check_without_a_key_or_past_its_time_limit_fails_clearly) {
    bool asked = false;
    server.Get(R"(/update/.*)", [&](const httplib::Request&, httplib::Response& res) {
        asked = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(3500));
        res.status = 204;
    });
    // The user is told what to do; the build's fault goes to the log.
    const std::pair<std::string, const char*> keys_of_builds[] = {
        {"", "Updates cannot be checked: this build has no update signing key (set NIMBREL_UPDATE_PUBKEY)"},
        {"bm90IGEga2V5", "Updates cannot be checked: The update signing key is not a minisign public key"},
    };
    for (const auto& [key, logged] : keys_of_builds) {
        LogCapture log("nimbrel_shell=warn");
        auto no_key = config();
        no_key.public_key = key;
        auto refused = Updater(no_key).check();
        ASSERT_FALSE(refused) << logged;
        EXPECT_EQ(refused.error(), "This copy of Nimbrel cannot update itself. To get a newer version, install it "
                                   "again from where you got Nimbrel.");
        EXPECT_EQ(refused.error().find("NIMBREL_UPDATE_PUBKEY"), std::string::npos);
        EXPECT_TRUE(log.contains(logged)) << log.text();
    }
    EXPECT_FALSE(asked);

    const auto start = std::chrono::steady_clock::now();
    auto late = Updater(config()).check();
    ASSERT_FALSE(late);
    EXPECT_EQ(late.error(), "The update check timed out after 2 seconds");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(3400));
}

TEST_F(UpdaterTest, a_signed_update_is_downloaded_installed_and_the_old_copy_kept) {
    const fs::path archive = root / "update.tar.gz";
    make_archive(archive, good_payload);
    const std::string bytes = read_all(archive);
    bool with_length = true;
    server.Get("/download/update.tar.gz", [&](const httplib::Request&, httplib::Response& res) {
        if (with_length) {
            res.set_content(bytes, "application/gzip");
            return;
        }
        res.set_chunked_content_provider("application/gzip", [&](std::size_t offset, httplib::DataSink& sink) {
            if (offset < bytes.size())
                sink.write(bytes.data() + offset, std::min<std::size_t>(1000, bytes.size() - offset));
            else
                sink.done();
            return true;
        });
    });
    for (bool length : {true, false}) {
        with_length = length;
        SCOPED_TRACE(with_length ? "with Content-Length" : "chunked");
        Updater updater(config());
        std::vector<Progress> steps;
        auto file = updater.download(offer(archive, keys), [&](const Progress& p) { steps.push_back(p); });
        ASSERT_TRUE(file) << file.error();
        ASSERT_GE(steps.size(), 3u);
        EXPECT_EQ(steps.front().kind, Progress::Kind::Started);
        EXPECT_EQ(steps.front().content_length, with_length ? std::optional<std::uint64_t>(bytes.size()) : std::nullopt);
        EXPECT_EQ(steps.back().kind, Progress::Kind::Finished);
        std::uint64_t total = 0;
        for (const auto& s : steps)
            total += s.kind == Progress::Kind::Chunk ? s.chunk_length : 0;
        EXPECT_EQ(total, bytes.size());

        ASSERT_TRUE(updater.install(*file));
        EXPECT_EQ(read_all(root / "app" / "nimbrel"), "#!/bin/sh\necho 0.9.2\n");
        EXPECT_EQ(::access((root / "app" / "nimbrel").c_str(), X_OK), 0);
        EXPECT_EQ(read_all(root / "app" / "resources" / "current" / "astrolog.as"), "; new settings\n");
        EXPECT_EQ(snapshot(root / "app.previous"), before);
        EXPECT_TRUE(fs::is_empty(root / "data"));
        // Back to the old copy for the next round.
        fs::remove_all(root / "app");
        fs::rename(root / "app.previous", root / "app");
    }
}

TEST_F(UpdaterTest, a_failed_or_untrusted_update_leaves_the_installed_copy_alone) {
    const fs::path good = root / "good.tar.gz";
    make_archive(good, good_payload);
    const fs::path outside = root / "outside.tar.gz";
    make_archive(outside, {{"nimbrel", "x", Entry::File, 0755}, {"../escaped", "evil"}});
    const fs::path absolute = root / "absolute.tar.gz";
    make_archive(absolute, {{"nimbrel", "x", Entry::File, 0755}, {(root / "absolute-evil").string(), "evil"}});
    const fs::path link_out = root / "link.tar.gz";
    make_archive(link_out, {{"nimbrel", "x", Entry::File, 0755}, {"resources", "../../", Entry::Symlink}});
    const fs::path hardlink_out = root / "hardlink.tar.gz";
    make_archive(hardlink_out, {{"nimbrel", "x", Entry::File, 0755}, {"copy", "../good.tar.gz", Entry::Hardlink}});
    // Each link's own target stays inside; followed through `sub`, `a` is the folder's parent.
    const fs::path chained = root / "chained.tar.gz";
    make_archive(chained, {{"nimbrel", "x", Entry::File, 0755}, {"sub", ".", Entry::Symlink}, {"a", "sub/..", Entry::Symlink}});
    const fs::path chained_reversed = root / "chained-reversed.tar.gz";
    make_archive(chained_reversed,
                 {{"nimbrel", "x", Entry::File, 0755}, {"a", "sub/..", Entry::Symlink}, {"sub", ".", Entry::Symlink}});
    const fs::path write_through = root / "through.tar.gz";
    make_archive(write_through, {{"nimbrel", "x", Entry::File, 0755},
                                 {"sub", ".", Entry::Symlink},
                                 {"a", "sub/..", Entry::Symlink},
                                 {"a/escaped", "evil"}});
    const fs::path hardlink_through = root / "hardlink-through.tar.gz";
    make_archive(hardlink_through, {{"nimbrel", "x", Entry::File, 0755},
                                    {"sub", ".", Entry::Symlink},
                                    {"a", "sub/..", Entry::Symlink},
                                    {"copy", "a/good.tar.gz", Entry::Hardlink}});
    const fs::path looping = root / "looping.tar.gz";
    make_archive(looping, {{"nimbrel", "x", Entry::File, 0755}, {"p", "q", Entry::Symlink}, {"q", "p", Entry::Symlink}});
    const fs::path no_program = root / "noprogram.tar.gz";
    make_archive(no_program, {{"resources/config/astrolog.as", "; new\n"}});
    const auto other_keys = feed::generate_key_pair();
    // Signed with another secret key under the trusted key's id.
    auto forged_keys = feed::generate_key_pair();
    forged_keys.id = keys.id;
    const std::string good_bytes = read_all(good);

    std::string mode;
    server.Get("/download/update.tar.gz", [&](const httplib::Request&, httplib::Response& res) {
        if (mode == "missing") {
            res.status = 404;
        } else if (mode == "tampered") {
            std::string bytes = good_bytes;
            bytes[bytes.size() / 2] ^= 0x20;
            res.set_content(bytes, "application/gzip");
        } else if (mode == "cut short") {
            res.set_content_provider(good_bytes.size(), "application/gzip",
                                     [&](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                         if (offset > 0)
                                             return false; // the connection drops halfway
                                         sink.write(good_bytes.data(), good_bytes.size() / 2);
                                         return true;
                                     });
        } else if (mode == "stalled") {
            res.set_chunked_content_provider("application/gzip", [&](std::size_t offset, httplib::DataSink& sink) {
                if (offset == 0) {
                    sink.write(good_bytes.data(), 100);
                    return true;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(4000));
                return false;
            });
        } else {
            res.set_content(read_all(root / mode), "application/gzip");
        }
    });
    struct Case {
        const char* what;
        std::string mode;
        fs::path signed_file;
        const feed::KeyPair* signer;
        std::uint64_t cap;
        const char* error;
    };
    const std::uint64_t big = 200ull << 20;
    const Case cases[] = {
        {"a missing file", "missing", good, &keys, big, "The update download answered HTTP 404"},
        {"a tampered file", "tampered", good, &keys, big, "The update's signature does not match the downloaded file"},
        {"another key", "good.tar.gz", good, &other_keys, big, "signed with a key this version does not trust"},
        {"another key under the trusted key's id", "good.tar.gz", good, &forged_keys, big,
         "The update's signature does not match the downloaded file"},
        {"a download cut short", "cut short", good, &keys, big, "The update download was cut short"},
        {"a stalled download", "stalled", good, &keys, big, "The update download stalled: no data came for 2 seconds"},
        {"a file over the size cap", "good.tar.gz", good, &keys, 64, "The update is too large"},
        {"an entry outside the folder", "outside.tar.gz", outside, &keys, big, "outside the application folder: ../escaped"},
        {"an absolute entry", "absolute.tar.gz", absolute, &keys, big, "outside the application folder"},
        {"a link out of the folder", "link.tar.gz", link_out, &keys, big, "a link that points outside"},
        {"a hard link out of the folder", "hardlink.tar.gz", hardlink_out, &keys, big, "a link that points outside"},
        {"a link out through another link", "chained.tar.gz", chained, &keys, big, "points outside the application folder: a"},
        {"a link out through a later link", "chained-reversed.tar.gz", chained_reversed, &keys, big,
         "points outside the application folder: a"},
        {"a file written through a link", "through.tar.gz", write_through, &keys, big, "Cannot extract through symlink"},
        {"a hard link made through a link", "hardlink-through.tar.gz", hardlink_through, &keys, big,
         "Cannot extract through symlink"},
        {"links that loop", "looping.tar.gz", looping, &keys, big, "The update archive holds a link that loops"},
        {"no program in the archive", "noprogram.tar.gz", no_program, &keys, big, "does not hold the application"},
    };
    for (const auto& c : cases) {
        mode = c.mode;
        auto cfg = config();
        cfg.max_download_bytes = c.cap;
        Updater updater(cfg);
        auto file = updater.download(offer(c.signed_file, *c.signer), nullptr);
        std::string error = file ? std::string() : file.error();
        if (file) {
            auto installed = updater.install(*file);
            ASSERT_FALSE(installed) << c.what;
            error = installed.error();
        }
        EXPECT_NE(error.find(c.error), std::string::npos) << c.what << ": " << error;
        expect_untouched(c.what);
        EXPECT_FALSE(fs::exists(root / "escaped")) << c.what;
        EXPECT_FALSE(fs::exists(root / "absolute-evil")) << c.what;
    }
}

TEST_F(UpdaterTest, a_signature_holds_only_for_the_version_and_file_it_names) {
    const fs::path archive = root / "update.tar.gz";
    make_archive(archive, good_payload);
    serve(archive);
    struct Case {
        const char* what;
        std::string offered_version;
        std::string comment;
        const char* error;
    };
    const Case cases[] = {
        {"an older release offered as a newer version", "9.9.9", feed::release_comment("0.9.0", "update.tar.gz"),
         "The update is signed as version 0.9.0, not as the offered 9.9.9"},
        {"a signature naming another file", "0.9.2", feed::release_comment("0.9.2", "nimbrel-0.9.2.tar.gz"),
         "The update is signed as the file nimbrel-0.9.2.tar.gz, not as the offered update.tar.gz"},
        {"the installed version again", "0.9.1", feed::release_comment("0.9.1", "update.tar.gz"),
         "The update is version 0.9.1, which is not newer than the installed 0.9.1"},
        {"an older version offered as itself", "0.9.0", feed::release_comment("0.9.0", "update.tar.gz"),
         "The update is version 0.9.0, which is not newer than the installed 0.9.1"},
        {"a signature naming neither", "0.9.2", "timestamp:1765843200",
         "The update's signature does not name the version and file it was made for"},
        {"a version without a file", "0.9.2", "timestamp:0\tversion:0.9.2",
         "The update's signature does not name the version and file it was made for"},
    };
    for (const auto& c : cases) {
        Updater updater(config());
        UpdateInfo update{c.offered_version, "", "", url("/download/update.tar.gz"),
                          feed::signature_setting(keys, archive, c.comment)};
        auto file = updater.download(update, nullptr);
        ASSERT_FALSE(file) << c.what;
        EXPECT_EQ(file.error(), c.error) << c.what;
        expect_untouched(c.what);
    }
    // The offered name is the address's last segment, query and escapes aside.
    Updater updater(config());
    UpdateInfo update{"0.9.2", "", "", url("/download/update%2Etar.gz?from=feed"),
                      feed::signature_setting(keys, archive, feed::release_comment("0.9.2", "update.tar.gz"))};
    auto file = updater.download(update, nullptr);
    ASSERT_TRUE(file) << file.error();
    fs::remove(*file);
}

// Runs a shell command line; its output goes to the test's output.
int shell(const std::string& line) { return std::system(line.c_str()); }

TEST_F(UpdaterTest, a_release_signed_with_minisign_installs_and_its_replay_as_a_newer_version_is_refused) {
    ASSERT_EQ(shell("command -v minisign >/dev/null"), 0) << "minisign is not installed (scripts/setup installs it)";
    const fs::path pub = root / "minisign.pub", sec = root / "minisign.key";
    ASSERT_EQ(shell("minisign -G -W -p '" + pub.string() + "' -s '" + sec.string() + "' >/dev/null"), 0);
    // Signs `file` as the release `version` named `name`, the way a release is signed.
    auto sign = [&](const fs::path& file, const std::string& version, const std::string& name) {
        const fs::path sig = file.string() + ".minisig";
        EXPECT_EQ(shell("minisign -S -s '" + sec.string() + "' -m '" + file.string() + "' -x '" + sig.string() +
                        "' -t \"$(printf 'timestamp:1765843200\\tfile:%s\\tversion:%s' '" + name + "' '" + version +
                        "')\" >/dev/null"),
                  0);
        return read_all(sig);
    };
    const fs::path old_release = root / "old.tar.gz", new_release = root / "new.tar.gz";
    make_archive(old_release, {{"nimbrel", "#!/bin/sh\necho 0.9.0\n", Entry::File, 0755}});
    make_archive(new_release, good_payload);
    const std::string old_signature = sign(old_release, "0.9.0", "update.tar.gz");
    const std::string new_signature = sign(new_release, "0.9.2", "update.tar.gz");
    ASSERT_NE(old_signature.find("trusted comment: timestamp:1765843200\tfile:update.tar.gz\tversion:0.9.0"),
              std::string::npos)
        << old_signature;

    auto cfg = config();
    cfg.public_key = read_all(pub);
    Updater updater(cfg);
    std::string served;
    server.Get("/download/update.tar.gz", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(served, "application/gzip");
    });

    // The old release, served under the name it was signed for and offered as 9.9.9.
    served = read_all(old_release);
    auto replayed = updater.download({"9.9.9", "", "", url("/download/update.tar.gz"), old_signature}, nullptr);
    ASSERT_FALSE(replayed);
    EXPECT_EQ(replayed.error(), "The update is signed as version 0.9.0, not as the offered 9.9.9");
    expect_untouched("the replayed release");

    served = read_all(new_release);
    auto file = updater.download({"0.9.2", "", "", url("/download/update.tar.gz"), new_signature}, nullptr);
    ASSERT_TRUE(file) << file.error();
    ASSERT_TRUE(updater.install(*file));
    EXPECT_EQ(read_all(root / "app" / "nimbrel"), "#!/bin/sh\necho 0.9.2\n");
}

TEST(UpdaterSignatures, keys_and_signatures_in_either_text_form) {
    const fs::path file = fs::temp_directory_path() / ("nimbrel-sig-" + std::to_string(::getpid()));
    write_file(file, "payload");
    auto keys = feed::generate_key_pair();
    auto from_text = parse_public_key(feed::public_key_file(keys));
    auto from_base64 = parse_public_key(feed::public_key_setting(keys));
    ASSERT_TRUE(from_text && from_base64);
    EXPECT_EQ(from_text->key, keys.public_key);
    EXPECT_TRUE(verify_signature(file, feed::signature_file(keys, file), *from_base64));
    EXPECT_TRUE(verify_signature(file, feed::signature_setting(keys, file), *from_text));

    // Made here and left unspoiled, a signature holds: each refusal below is for its one fault.
    EXPECT_TRUE(verify_signature(file, minisign_signature(keys, "ED", "payload", false), *from_text));

    std::string altered = feed::signature_file(keys, file, "timestamp:1");
    altered.replace(altered.find("timestamp:1"), 11, "timestamp:2");
    struct Case {
        const char* what;
        std::string signature;
        const char* error;
    };
    const Case cases[] = {
        {"a trusted comment changed after signing", altered,
         "The signature of the update's trusted comment does not hold"},
        {"a broken trusted comment signature over a good file signature", minisign_signature(keys, "ED", "payload", true),
         "The signature of the update's trusted comment does not hold"},
        {"the legacy form that signs the file itself", minisign_signature(keys, "Ed", "payload", false),
         "The update's signature is not of the prehashed kind this version accepts"},
        {"not a signature", "untrusted comment: x\nabc\n", "The update's signature is not a minisign signature"},
    };
    for (const auto& c : cases) {
        auto got = verify_signature(file, c.signature, *from_text);
        ASSERT_FALSE(got) << c.what;
        EXPECT_EQ(got.error(), c.error) << c.what;
    }
    for (const char* bad : {"", "not base64 !!", "dW50cnVzdGVkIGNvbW1lbnQ6IHgKYWJj"})
        EXPECT_FALSE(parse_public_key(bad)) << bad;
    fs::remove(file);
}

} // namespace

namespace {

TEST_F(UpdaterTest, an_archive_unpacks_only_to_what_its_signed_size_allows_and_without_set_id_bits) {
    // A few kilobytes of zeros per megabyte: far past 20 times the archive.
    const fs::path bomb = root / "bomb.tar.gz";
    make_archive(bomb, {{"nimbrel", "x", Entry::File, 0755}, {"resources/zeros", std::string(8u << 20, '\0')}});
    // As many empty entries: no byte of content, and still bounded.
    std::vector<Entry> many{{"nimbrel", "x", Entry::File, 0755}};
    for (int i = 0; i < 4000; ++i)
        many.push_back({"resources/e" + std::to_string(i), ""});
    const fs::path flood = root / "flood.tar.gz";
    make_archive(flood, many);
    const fs::path set_id = root / "setid.tar.gz";
    make_archive(set_id, {{"nimbrel", "#!/bin/sh\necho 0.9.2\n", Entry::File, 04755},
                          {"resources/", "", Entry::Dir, 03775},
                          {"resources/tool", "#!/bin/sh\n", Entry::File, 02755}});
    std::string file_name;
    server.Get("/download/update.tar.gz", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(read_all(root / file_name), "application/gzip");
    });
    for (const char* name : {"bomb.tar.gz", "flood.tar.gz"}) {
        file_name = name;
        const auto size = fs::file_size(root / name);
        Updater updater(config());
        auto file = updater.download(offer(root / name, keys), nullptr);
        ASSERT_TRUE(file) << name << ": " << file.error();
        auto installed = updater.install(*file);
        ASSERT_FALSE(installed) << name << " (" << size << " bytes) was installed";
        EXPECT_TRUE(installed.error().starts_with("The update archive unpacks to more than ")) << installed.error();
        EXPECT_TRUE(installed.error().ends_with(" KiB, the most an archive of its size may hold; it was not installed"))
            << installed.error();
        expect_untouched(name);
    }
    // The absolute cap holds however large the archive is.
    auto capped = config();
    capped.max_unpacked_bytes = 1u << 20;
    EXPECT_EQ(unpack_limit(capped, 10), 200u);
    EXPECT_EQ(unpack_limit(capped, 1u << 20), 1u << 20);
    EXPECT_EQ(unpack_limit(capped, ~std::uint64_t{0}), 1u << 20);

    file_name = "setid.tar.gz";
    Updater updater(config());
    auto file = updater.download(offer(set_id, keys), nullptr);
    ASSERT_TRUE(file) << file.error();
    ASSERT_TRUE(updater.install(*file));
    for (const char* path : {"nimbrel", "resources", "resources/tool"}) {
        const auto perms = fs::status(root / "app" / path).permissions();
        EXPECT_EQ(perms & (fs::perms::set_uid | fs::perms::set_gid | fs::perms::sticky_bit), fs::perms::none) << path;
        EXPECT_NE(perms & fs::perms::owner_exec, fs::perms::none) << path;
    }
}

TEST_F(UpdaterTest, a_feed_answer_past_its_bound_is_refused_unread) {
    // Endless notes, without a length and with one announced far ahead.
    std::atomic<std::uint64_t> sent{0};
    std::string mode;
    server.Get(R"(/update/.*)", [&](const httplib::Request&, httplib::Response& res) {
        const std::string piece(64 << 10, 'x');
        auto provide = [&sent, piece](std::size_t offset, httplib::DataSink& sink) {
            if (offset == 0)
                sink.write("{\"version\":\"0.9.2\",\"notes\":\"", 28);
            sent += piece.size();
            return sent < (300ull << 20) && sink.write(piece.data(), piece.size());
        };
        if (mode == "chunked")
            res.set_chunked_content_provider("application/json",
                                             [provide](std::size_t offset, httplib::DataSink& sink) {
                                                 return provide(offset, sink);
                                             });
        else
            res.set_content_provider(300ull << 20, "application/json",
                                     [provide](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                         return provide(offset, sink);
                                     });
    });
    for (const char* m : {"chunked", "with a length"}) {
        mode = m;
        sent = 0;
        auto got = Updater(config()).check();
        ASSERT_FALSE(got) << m;
        EXPECT_EQ(got.error(), "The update server's answer is larger than 1 MiB, too large for an update "
                               "description, and was refused")
            << m;
        EXPECT_LT(sent.load(), 16ull << 20) << m;
    }
    expect_untouched("an oversized feed answer");
}

TEST_F(UpdaterTest, an_address_with_a_user_name_or_password_is_refused_and_never_logged) {
    const fs::path archive = root / "update.tar.gz";
    make_archive(archive, good_payload);
    std::atomic<int> downloads{0};
    const std::string bytes = read_all(archive);
    const std::string secret_url = "http://nimbrel:hunter2@127.0.0.1:" + std::to_string(port) + "/download/update.tar.gz";
    server.Get("/download/update.tar.gz", [&](const httplib::Request&, httplib::Response& res) {
        ++downloads;
        res.set_content(bytes, "application/gzip");
    });
    server.Get("/moved/update.tar.gz",
               [&](const httplib::Request&, httplib::Response& res) { res.set_redirect(secret_url); });
    server.Get(R"(/update/.*)", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content("{\"version\":\"0.9.2\",\"url\":\"" + secret_url + "\",\"signature\":\"c2ln\"}",
                        "application/json");
    });
    LogCapture log("nimbrel_shell=info");
    auto offered = Updater(config()).check();
    ASSERT_FALSE(offered);
    EXPECT_EQ(offered.error(),
              "The update server's answer is not a valid update description: the download address carries a user "
              "name or password");
    auto secret_feed = config();
    secret_feed.host = "http://nimbrel:hunter2@127.0.0.1:" + std::to_string(port);
    auto feed_refused = Updater(secret_feed).check();
    ASSERT_FALSE(feed_refused);
    EXPECT_EQ(feed_refused.error(), "The update server's address carries a user name or password, which Nimbrel does "
                                    "not send; updates cannot be checked");
    Updater updater(config());
    UpdateInfo direct = offer(archive, keys);
    direct.url = secret_url;
    auto not_fetched = updater.download(direct, nullptr);
    ASSERT_FALSE(not_fetched);
    EXPECT_EQ(not_fetched.error(),
              "The update's download address carries a user name or password; it was not followed");
    UpdateInfo moved = offer(archive, keys);
    moved.url = url("/moved/update.tar.gz");
    auto redirected = updater.download(moved, nullptr);
    ASSERT_FALSE(redirected);
    EXPECT_EQ(redirected.error(),
              "The update download was redirected to an address with a user name or password; it was not followed");
    EXPECT_EQ(downloads.load(), 0);
    EXPECT_FALSE(log.contains("hunter2")) << log.text();
    EXPECT_TRUE(log.contains("http://***@127.0.0.1:")) << log.text();
    expect_untouched("addresses with credentials");
}

TEST(UpdaterLeftovers, a_killed_downloads_partial_file_is_removed_and_nothing_else) {
    const fs::path dir = fs::temp_directory_path() / ("nimbrel-partial-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "update-0123456789abcdef.part.d");
    const std::vector<std::string> kept = {"update-0123456789ABCDEF.part", "update-0123.part", "nimbrel.dat",
                                           "update-0123456789abcdef.part.d", "update-fedcba9876543210.partial"};
    for (const auto& name : kept)
        if (!fs::exists(dir / name))
            write_file(dir / name, "keep");
    write_file(dir / "update-0123456789abcdef.part", std::string(4096, 'x'));
    write_file(dir / "elsewhere", "theirs");
    fs::create_symlink(dir / "elsewhere", dir / "update-aaaaaaaaaaaaaaaa.part");
    const auto removed = remove_partial_downloads(dir);
    ASSERT_EQ(removed.size(), 1u);
    EXPECT_EQ(removed[0], dir / "update-0123456789abcdef.part");
    EXPECT_FALSE(fs::exists(dir / "update-0123456789abcdef.part"));
    for (const auto& name : kept)
        EXPECT_TRUE(fs::exists(dir / name)) << name;
    EXPECT_TRUE(fs::is_symlink(dir / "update-aaaaaaaaaaaaaaaa.part"));
    EXPECT_EQ(read_all(dir / "elsewhere"), "theirs");
    fs::remove_all(dir);
}

} // namespace
