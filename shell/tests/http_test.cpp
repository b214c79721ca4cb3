/*
 * Checks which addresses fetch may reach and how much of an answer it accepts. Origin parsing is
 * tested on plain strings; the rest runs against a real server on the loopback address, in a
 * thread of its own. Those tests make their requests first, then stop the server and join its
 * thread, and only then assert: a failed ASSERT returns at once, and destroying a thread that is
 * still joinable ends the whole process.
 */
#include "nimbrel_shell/http.hpp"

#include <httplib.h>

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "user_locale.hpp"

using namespace nimbrel_shell;

namespace {

TEST(HttpScope, origins_are_compared_exactly) {
    // Scheme, host and port make the origin: the host is lower-cased, the port stays, and path and
    // query go. An address with a user part or without a scheme has no origin, given as an empty
    // string.
    const std::pair<const char*, const char*> cases[] = {
        {"https://API.example.com/functions/x?y=1", "https://api.example.com"},
        {"http://127.0.0.1:8080/", "http://127.0.0.1:8080"},
        {"https://user@evil.example/", ""},
        {"no-scheme", ""},
    };
    for (const auto& [url, origin] : cases)
        EXPECT_EQ(origin_of(url), origin) << url;
    {
        // Under tr_TR tolower leaves "I" as it is.
        UserLocale turkish("tr_TR.UTF-8");
        // Without the locale the next check would run under the ordinary rules and pass without
        // testing anything.
        ASSERT_TRUE(turkish.active()) << "tr_TR.UTF-8 is not installed; scripts/setup generates it";
        EXPECT_EQ(origin_of("HTTPS://API.INTERNAL.EXAMPLE/x"), "https://api.internal.example");
    }
    // The origin is not in the list, so the error is the scope's own and not one from a failed
    // connection.
    auto refused = fetch({"GET", "https://elsewhere.example/", {}, ""}, {"https://api.example.com"});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "url not allowed on the configured scope: https://elsewhere.example/");
}

TEST(HttpScope, an_allowed_local_origin_is_reached) {
    httplib::Server server;
    // The answer repeats the body and the Authorization header, so one comparison shows that both
    // were sent.
    server.Post("/echo", [](const httplib::Request& req, httplib::Response& res) {
        res.set_content("got " + req.body + " " + req.get_header_value("Authorization"), "text/plain");
    });
    server.Get("/moved", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("https://elsewhere.example/"); });
    // The system picks a free port, and the allowed origin below needs its number, so binding
    // comes before the thread starts.
    int port = server.bind_to_any_port("127.0.0.1");
    std::thread thread([&] { server.listen_after_bind(); });
    const std::vector<std::string> allowed = {"http://127.0.0.1:" + std::to_string(port)};
    auto echo = fetch({"POST", allowed[0] + "/echo", {{"Authorization", "Bearer t"}}, "{\"a\":1}"}, allowed);
    auto moved = fetch({"GET", allowed[0] + "/moved", {}, ""}, allowed);
    server.stop();
    thread.join();
    ASSERT_TRUE(echo) << echo.error();
    EXPECT_EQ(echo->status, 200);
    EXPECT_EQ(echo->body, "got {\"a\":1} Bearer t");
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->status, 302); // redirects are not followed out of scope
}

// A faulty backend (the analytics endpoint, the remote engine): answers of
// 1 GiB are cut at the pages' bound, with the reason.
TEST(HttpScope, an_answer_past_the_bound_is_refused_unread) {
    httplib::Server server;
    // Atomic because the server's threads add to it while the test's thread reads and resets it.
    std::atomic<std::uint64_t> sent{0};
    const std::string piece(64 << 10, 'x');
    // Adds 64 KiB to the count before each write, and ends the answer at 1 GiB or as soon as a
    // write fails because the client has gone.
    auto endless = [&](std::size_t, httplib::DataSink& sink) {
        sent += piece.size();
        return sent < (1ull << 30) && sink.write(piece.data(), piece.size());
    };
    // A chunked answer does not announce its length, so its size shows only while it is being
    // read; the one below declares 1 GiB in its header.
    server.Post("/functions/analytics-ingest", [&](const httplib::Request&, httplib::Response& res) {
        res.set_chunked_content_provider("application/json", endless);
    });
    server.Get("/health", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content_provider(1ull << 30, "text/plain",
                                 [&](std::size_t offset, std::size_t, httplib::DataSink& sink) { return endless(offset, sink); });
    });
    int port = server.bind_to_any_port("127.0.0.1");
    std::thread thread([&] { server.listen_after_bind(); });
    const std::vector<std::string> allowed = {"http://127.0.0.1:" + std::to_string(port)};
    auto ingest = fetch({"POST", allowed[0] + "/functions/analytics-ingest", {}, "[]"}, allowed);
    // Takes the first answer's count and starts the second from zero.
    const auto sent_to_ingest = sent.exchange(0);
    auto health = fetch({"GET", allowed[0] + "/health", {}, ""}, allowed);
    server.stop();
    thread.join();
    for (const auto* answer : {&ingest, &health}) {
        ASSERT_FALSE(*answer);
        EXPECT_EQ(answer->error(), "the answer is larger than 8 MiB, the most this request accepts, and was refused");
    }
    // The bound is 32 MiB rather than 8 because the server can hand data to the socket buffers
    // that the client never reads. It is still far below the 1 GiB on offer.
    EXPECT_LT(sent_to_ingest, 32ull << 20);
    EXPECT_LT(sent.load(), 32ull << 20);
}

} // namespace
