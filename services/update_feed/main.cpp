// nimbrel-update-feed: a local stand-in for the update service, for
// machines that cannot reach the real one. It makes minisign keys and
// signatures and serves one signed update on 127.0.0.1:
//
//   nimbrel-update-feed keygen KEYFILE
//       writes a new key pair to KEYFILE and prints the public-key setting
//       (what NIMBREL_UPDATE_PUBKEY takes)
//   nimbrel-update-feed sign KEYFILE FILE VERSION
//       prints the signature setting of FILE as release VERSION, offered
//       under FILE's name
//   nimbrel-update-feed serve KEYFILE ARCHIVE VERSION [NOTES]
//       answers the feed for every other running version with VERSION,
//       ARCHIVE and its signature as that version and file, and 204 for
//       VERSION itself; prints
//       "listening on 127.0.0.1:PORT" (PORT from NIMBREL_UPDATE_FEED_PORT,
//       else a free one)
#include <httplib.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "nimbrel_update_feed/signing.hpp"

namespace {

std::string json_text(const std::string& s) {
    std::string out = "\"";
    for (unsigned char c : s) {
        if (c == '"' || c == '\\')
            out += '\\', out += static_cast<char>(c);
        else if (c == '\n')
            out += "\\n";
        else if (c < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        } else
            out += static_cast<char>(c);
    }
    return out + "\"";
}

int usage() {
    std::fputs("usage: nimbrel-update-feed keygen KEYFILE | sign KEYFILE FILE VERSION | serve KEYFILE ARCHIVE VERSION [NOTES]\n",
               stderr);
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    namespace feed = nimbrel_update_feed;
    if (argc < 3)
        return usage();
    const std::string mode = argv[1];
    try {
        if (mode == "keygen" && argc == 3) {
            auto keys = feed::generate_key_pair();
            feed::save_key_pair(keys, argv[2]);
            std::printf("%s\n", feed::public_key_setting(keys).c_str());
            return 0;
        }
        if (mode == "sign" && argc == 5) {
            const std::filesystem::path file = argv[3];
            std::printf("%s\n", feed::signature_setting(feed::load_key_pair(argv[2]), file,
                                                        feed::release_comment(argv[4], file.filename().string()))
                                     .c_str());
            return 0;
        }
        if (mode == "serve" && (argc == 5 || argc == 6)) {
            const auto keys = feed::load_key_pair(argv[2]);
            const std::filesystem::path archive = argv[3];
            const std::string version = argv[4];
            const std::string notes = argc == 6 ? argv[5] : "";
            const std::string signature =
                feed::signature_setting(keys, archive, feed::release_comment(version, archive.filename().string()));
            std::ifstream in(archive, std::ios::binary);
            const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            httplib::Server server;
            int port = 0;
            server.Get(R"(/update/larkspan/nimbrel/([^/]+)/([^/]+))", [&](const httplib::Request& req, httplib::Response& res) {
                if (req.matches[2] == version) {
                    res.status = 204;
                    return;
                }
                const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/download/" +
                                        archive.filename().string();
                res.set_content("{\"version\":" + json_text(version) + ",\"notes\":" + json_text(notes) +
                                    ",\"pub_date\":\"2026-12-16T00:00:00Z\",\"url\":" + json_text(url) +
                                    ",\"signature\":" + json_text(signature) + "}",
                                "application/json");
            });
            server.Get("/download/" + archive.filename().string(),
                       [&](const httplib::Request&, httplib::Response& res) {
                           res.set_content(bytes, "application/gzip");
                       });
            const char* fixed = std::getenv("NIMBREL_UPDATE_FEED_PORT");
            port = fixed && *fixed ? std::atoi(fixed) : server.bind_to_any_port("127.0.0.1");
            if (fixed && *fixed && !server.bind_to_port("127.0.0.1", port)) {
                std::fprintf(stderr, "nimbrel-update-feed: port %d is taken\n", port);
                return 1;
            }
            std::printf("listening on 127.0.0.1:%d\n", port);
            std::fflush(stdout);
            return server.listen_after_bind() ? 0 : 1;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "nimbrel-update-feed: %s\n", e.what());
        return 1;
    }
    return usage();
}
