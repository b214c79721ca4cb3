// nimbrel-chat-backend: a local stand-in for the hosted chat backend. It
// answers POST /api/ai/chat/completion on 127.0.0.1 with server-sent event
// lines ("data: {"chunk":"..."}", then "data: {"done":true}") or with one of
// the faults a backend can show:
//
//   nimbrel-chat-backend [--mode MODE] [--port PORT] [--interval MS] [--retry-after SECONDS]
//
//   answer            a short answer in a few lines, then the end line
//   endless           a line of answer text every MS milliseconds (default
//                     5), for as long as the client reads
//   flood             lines of answer text as fast as the client reads them
//   rapid             a line of one letter and a blank 10,000 times a second, for as
//                     long as the client reads (a backend that sends every
//                     token as an event of its own)
//   endless-line      one line that never ends: "data: " and text without a
//                     line end, as fast as the client reads
//   cut               a few lines, then half a line, then the end of the body
//   long              a long answer in Markdown (about 20,000 characters of
//                     headings, paragraphs, lists and code), a few words
//                     every MS milliseconds, then the end line; its last
//                     words are "That is the whole answer."
//   rate-limited      429 with "Retry-After: SECONDS" (default 30)
//   rate-limited-date 429 with "Retry-After:" the HTTP date SECONDS from now
//
// MODE is the mode of every request, unless the request's last message is
// "mode:" followed by a mode name, which picks that mode for this request.
// It prints "listening on 127.0.0.1:PORT" (PORT 0 or none: a free one), then
// one line per request: "request MODE", and for a streamed answer
// "stream ended MODE BYTES AT" once it stops, with the bytes it wrote and
// the wall-clock time in milliseconds since 1970 (so a test can hold it
// against the moment the page asked to stop).
#include <httplib.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

namespace {

constexpr std::array MODES = {std::string_view("answer"),       std::string_view("endless"),
                              std::string_view("flood"),        std::string_view("endless-line"), std::string_view("cut"),
                              std::string_view("rate-limited"), std::string_view("rate-limited-date"),
                              std::string_view("long"),         std::string_view("rapid")};

bool known_mode(std::string_view mode) {
    for (auto m : MODES)
        if (m == mode)
            return true;
    return false;
}

// The mode a request's last message names with "mode:", or `fallback`.
std::string mode_of(const std::string& body, const std::string& fallback) {
    constexpr std::string_view key = "\"content\":\"mode:";
    auto at = body.rfind(key);
    if (at == std::string::npos)
        return fallback;
    auto start = at + key.size();
    auto end = body.find('"', start);
    std::string mode = body.substr(start, end == std::string::npos ? std::string::npos : end - start);
    return known_mode(mode) ? mode : fallback;
}

std::string data_line(std::string_view json) { return "data: " + std::string(json) + "\n\n"; }

// The long mode's answer: sections as a long reading has them.
std::string long_answer() {
    std::string text;
    for (int n = 1; text.size() < 20000; ++n) {
        text += "## Part " + std::to_string(n) + " of the reading\n\nThe **Moon** speaks of *habits* and of what feels "
                "safe; with Mars across from it the week asks for patience where it would rather push.\n\n"
                "- Morning: the errands that need focus\n- Afternoon: room for a long talk\n- Evening: rest\n\n"
                "```\nMoon  14 Can 03   Mars  12 Cap 41   orb 1 22\n```\n\n";
    }
    return text + "That is the whole answer.";
}

// A piece of answer text as a chunk line.
std::string chunk_line(std::string_view text) {
    std::string json = R"({"chunk":")";
    for (char c : text) {
        if (c == '\n')
            json += "\\n";
        else if (c == '"' || c == '\\')
            json += '\\', json += c;
        else
            json += c;
    }
    return data_line(json + R"("})");
}

std::string http_date(std::time_t at) {
    std::tm tm{};
    gmtime_r(&at, &tm);
    char text[64];
    std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &tm);
    return text;
}

void say(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

int usage() {
    std::fputs("usage: nimbrel-chat-backend [--mode MODE] [--port PORT] [--interval MS] [--retry-after SECONDS]\n",
               stderr);
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    std::string default_mode = "answer";
    int port = 0;
    int interval_ms = 5;
    long retry_after = 30;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (i + 1 >= argc)
            return usage();
        std::string value = argv[++i];
        try {
            if (arg == "--mode" && known_mode(value))
                default_mode = value;
            else if (arg == "--port")
                port = std::stoi(value);
            else if (arg == "--interval")
                interval_ms = std::stoi(value);
            else if (arg == "--retry-after")
                retry_after = std::stol(value);
            else
                return usage();
        } catch (const std::exception&) {
            return usage();
        }
    }

    httplib::Server server;
    server.Post("/api/ai/chat/completion", [&](const httplib::Request& req, httplib::Response& res) {
        const std::string mode = mode_of(req.body, default_mode);
        say("request " + mode);
        if (mode == "rate-limited" || mode == "rate-limited-date") {
            res.status = 429;
            res.set_header("Retry-After", mode == "rate-limited" ? std::to_string(retry_after)
                                                                 : http_date(std::time(nullptr) + retry_after));
            res.set_content(R"({"error":"rate_limited"})", "application/json");
            return;
        }
        auto written = std::make_shared<std::atomic<std::size_t>>(0);
        auto write = [written](httplib::DataSink& sink, const std::string& bytes) {
            if (!sink.write(bytes.data(), bytes.size()))
                return false;
            *written += bytes.size();
            return true;
        };
        res.set_chunked_content_provider(
            "text/event-stream",
            [mode, interval_ms, write](std::size_t, httplib::DataSink& sink) {
                if (mode == "answer" || mode == "cut") {
                    for (std::string_view word : {"The Moon ", "is in ", "Taurus ", "today. "})
                        if (!write(sink, data_line(R"({"chunk":")" + std::string(word) + R"("})")))
                            return false;
                    if (mode == "cut") {
                        // The body ends properly, but in the middle of a line.
                        write(sink, "data: {\"chunk\":\"and then");
                        sink.done();
                        return true;
                    }
                    write(sink, data_line(R"({"tokenUsage":{"promptTokens":10,"completionTokens":4,"totalTokens":14}})"));
                    write(sink, data_line(R"({"done":true})"));
                    sink.done();
                    return true;
                }
                if (mode == "long") {
                    // Pieces end at a blank, as a model's tokens mostly do.
                    const std::string answer = long_answer();
                    for (std::size_t at = 0; at < answer.size();) {
                        std::size_t end = answer.find(' ', at + 12);
                        end = end == std::string::npos ? answer.size() : end + 1;
                        if (!write(sink, chunk_line(std::string_view(answer).substr(at, end - at))))
                            return false;
                        at = end;
                        std::this_thread::sleep_for(std::chrono::milliseconds(interval_ms));
                    }
                    write(sink, data_line(R"({"done":true})"));
                    sink.done();
                    return true;
                }
                if (mode == "endless-line") {
                    if (!write(sink, "data: {\"chunk\":\""))
                        return false;
                    const std::string more(16 * 1024, 'y');
                    while (write(sink, more)) {
                    }
                    return false;
                }
                if (mode == "rapid") {
                    // Paced by the clock, not by sleeps of 100 us each, which
                    // a loaded machine stretches.
                    const auto start = std::chrono::steady_clock::now();
                    for (std::size_t n = 1;; ++n) {
                        // Two bytes a line: 256 KiB take 13 s, so a Stop before that is a Stop.
                        if (!write(sink, data_line(R"({"chunk":"w "})")))
                            return false;
                        if (n % 20 == 0)
                            std::this_thread::sleep_until(start + std::chrono::microseconds(100 * n));
                    }
                }
                // endless and flood: numbered sentences, so every line's text is new.
                const int pause = mode == "flood" ? 0 : interval_ms;
                for (std::size_t n = 1;; ++n) {
                    if (!write(sink, data_line(R"({"chunk":"Sentence )" + std::to_string(n) +
                                               R"( of an answer that goes on. "})")))
                        return false;
                    if (pause > 0)
                        std::this_thread::sleep_for(std::chrono::milliseconds(pause));
                }
            },
            [mode, written](bool) {
                auto at = std::chrono::duration_cast<std::chrono::milliseconds>(
                    std::chrono::system_clock::now().time_since_epoch());
                say("stream ended " + mode + " " + std::to_string(written->load()) + " " + std::to_string(at.count()));
            });
    });

    const int bound = port > 0 ? (server.bind_to_port("127.0.0.1", port) ? port : -1)
                               : server.bind_to_any_port("127.0.0.1");
    if (bound <= 0) {
        std::fputs("nimbrel-chat-backend: could not listen on 127.0.0.1\n", stderr);
        return 1;
    }
    say("listening on 127.0.0.1:" + std::to_string(bound));
    return server.listen_after_bind() ? 0 : 1;
}
