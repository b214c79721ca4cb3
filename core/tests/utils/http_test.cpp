#include "nimbrel_core/utils/http.hpp"

#include <httplib.h>
#include <link.h>

#include <cstring>
#include <thread>

#include <gtest/gtest.h>

using namespace nimbrel_core::utils::http;

namespace {

// Whether a library whose file name holds `name` is loaded in this process.
bool loaded(const char* name) {
    struct Search {
        const char* name;
        bool found;
    } search{name, false};
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            auto* s = static_cast<Search*>(data);
            if (info->dlpi_name && std::strstr(info->dlpi_name, s->name))
                s->found = true;
            return 0;
        },
        &search);
    return search.found;
}

// Read as the test program starts, before any test has asked for anything.
const bool transfer_library_at_start = loaded("libcurl");

TEST(Http, sizes_are_told_in_the_largest_unit_cut_to_a_tenth) {
    const std::pair<std::uint64_t, const char*> cases[] = {
        {0, "0 bytes"},          {1, "1 byte"},          {1023, "1023 bytes"},   {1024, "1 KiB"},
        {1u << 20, "1 MiB"},     {41747580, "39.8 MiB"}, {(1ull << 30) - 1, "1023.9 MiB"},
        {8ull << 30, "8 GiB"},
    };
    for (auto [bytes, text] : cases)
        EXPECT_EQ(size_text(bytes), text) << bytes;
}

// The program starts without the transfer library (twenty libraries and
// more than ten milliseconds of every launch); the first request loads it,
// and every kind of option reaches it: numbers, texts, lists, functions.
TEST(Http, the_transfer_library_is_loaded_by_the_first_request_not_with_the_program) {
    EXPECT_FALSE(transfer_library_at_start);
    httplib::Server server;
    server.Post("/echo", [](const httplib::Request& req, httplib::Response& res) {
        res.status = 201;
        res.set_header("X-Seen", req.get_header_value("X-Asked") + " " + req.get_header_value("User-Agent"));
        res.set_content(req.body + "!", "text/plain");
    });
    server.Get("/large", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(std::string(4096, 'x'), "text/plain");
    });
    const int port = server.bind_to_any_port("127.0.0.1");
    std::thread thread([&] { server.listen_after_bind(); });
    const std::string base = "http://127.0.0.1:" + std::to_string(port);

    Request request;
    request.method = "POST";
    request.url = base + "/echo";
    request.headers = {{"X-Asked", "hello"}};
    request.body = "body";
    request.user_agent = "Nimbrel/test";
    auto answer = perform(request);
    ASSERT_TRUE(answer) << answer.error().message;
    EXPECT_TRUE(loaded("libcurl"));
    EXPECT_EQ(answer->status, 201);
    EXPECT_EQ(answer->body, "body!");
    bool seen = false;
    for (const auto& [name, value] : answer->headers)
        seen = seen || (name == "X-Seen" && value == "hello Nimbrel/test");
    EXPECT_TRUE(seen);

    Request large;
    large.url = base + "/large";
    large.max_body_bytes = 1024;
    auto refused = perform(large);
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.error().too_large);

    server.stop();
    thread.join();
}

TEST(Http, a_user_name_or_password_in_an_address_is_found_and_hidden) {
    const std::tuple<const char*, bool, const char*> cases[] = {
        {"https://user:secret@updates.example/u.tgz", true, "https://***@updates.example/u.tgz"},
        {"http://token@127.0.0.1:8080/", true, "http://***@127.0.0.1:8080/"},
        {"https://a:b@c@host/", true, "https://***@host/"},
        {"https://updates.example/u.tgz?mail=a@b.example", false, "https://updates.example/u.tgz?mail=a@b.example"},
        {"https://updates.example/@release/u.tgz", false, "https://updates.example/@release/u.tgz"},
        {"not an address", false, "not an address"},
    };
    for (auto [url, secret, shown] : cases) {
        EXPECT_EQ(has_credentials(url), secret) << url;
        EXPECT_EQ(redact_credentials(url), shown) << url;
    }
    Request request;
    request.url = "http://user:secret@127.0.0.1:9/";
    auto refused = perform(request);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, "the address carries a user name or password, which is not sent");
}

} // namespace
