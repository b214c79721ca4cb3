/*
 * Runs the chat service and its commands against an HTTP server in the same process and checks the
 * events that come out. A test gives the server a Script of timed Steps, starts a stream directly
 * with stream_chat, which ends before it returns, or through start_chat, which goes on in the
 * background, and reads the events from a Recorder. describe turns events into lines, and
 * expect_events compares them and insists on one ending, in last place. Handlers, streams and the
 * test run on different threads, so Recorder and server each guard their state with a mutex.
 */
#include "nimbrel_app/features/llm_chat/api.hpp"
#include "nimbrel_app/features/llm_chat/service.hpp"

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <ctime>
#include <deque>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "nimbrel_core/json/codec.hpp"
#include "nimbrel_core/utils/text.hpp"

using namespace nimbrel_app_lib::features::llm_chat;
using nimbrel_app_lib::AppHandle;
namespace json = nimbrel_core::json;
using namespace std::chrono_literals;

namespace {

// ---- events the stream sends ----

struct Event {
    std::string name;
    std::string payload;
};

// Collects the events of one or more streams. It has to be owned by a shared_ptr, or
// shared_from_this throws: the handles it gives out share that ownership, so an event that a
// background stream sends after the test has let go still finds a live object.
class Recorder : public std::enable_shared_from_this<Recorder> {
public:
    AppHandle handle() {
        AppHandle app;
        auto self = shared_from_this();
        app.emit = [self](const std::string& name, const std::string& payload) {
            {
                // Locked just for the push. The notify comes after the scope, so a woken waiter
                // does not run straight into a mutex still held here.
                std::lock_guard lock(self->mutex_);
                self->events_.push_back({name, payload});
            }
            self->changed_.notify_all();
        };
        return app;
    }

    // Returns a copy made under the lock, so a caller can walk it while a stream goes on adding
    // events.
    std::vector<Event> events() const {
        std::lock_guard lock(mutex_);
        return events_;
    }

    // Waits until `ready` holds for the events so far, or `timeout` passes.
    bool wait_until(const std::function<bool(const std::vector<Event>&)>& ready,
                    std::chrono::milliseconds timeout = 10s) {
        // ready runs with mutex_ held and gets the live list, so it must not call events() on the
        // same recorder, which would lock the mutex twice. Events that came before the call count
        // too, since the condition is tested before the first wait; the result is its value at the
        // end.
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, timeout, [&] { return ready(events_); });
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Event> events_;
};

std::size_t count_prefix(const std::vector<Event>& events, std::string_view prefix) {
    std::size_t n = 0;
    for (const auto& e : events)
        n += e.name.starts_with(prefix);
    return n;
}

std::size_t endings(const std::vector<Event>& events) {
    return count_prefix(events, "llm:done:") + count_prefix(events, "llm:error:");
}

// "chunk {...}", "done {...}" or "error {...}" for an event of `id`.
std::string describe(const Event& e, const std::string& id) {
    // The whole name is compared, id included. An event for another conversation comes out as
    // "foreign ..." and so fails the comparison with the expected lines instead of being dropped.
    for (std::string_view kind : {"chunk", "done", "error"}) {
        std::string name = "llm:" + std::string(kind) + ":" + id;
        if (e.name == name)
            return std::string(kind) + " " + e.payload;
    }
    return "foreign " + e.name + " " + e.payload;
}

// ---- the stand-in backend ----

struct Step {
    std::string bytes;
    std::chrono::milliseconds delay{20}; // before the bytes, so each is a piece of its own
    bool hold = false;                   // wait for the test's release before the bytes
    bool cut = false;                    // drop the connection instead of sending the bytes
};

// Filled by position in the tests, as in {429, {}, {{"Retry-After", "30"}}}, so the order of the
// members matters. A Script left at its defaults is a 200 reply with an empty body.
struct Script {
    int status = 200;
    std::vector<Step> steps; // for a status outside 2xx the bytes are the whole body
    std::vector<std::pair<std::string, std::string>> headers = {}; // sent with the status
    bool silent = false;     // take the request and never answer, not even with headers
    bool endless = false;    // send the steps' bytes over and over, whatever the status
};

struct Received {
    std::string path;
    std::string body;
    std::string authorization;
    std::string content_type;
    bool has_expect = false;
};

// The server whose replies the tests script. mutex_ guards scripts_, received_ and released_.
// Handlers that wait sleep on wake_ and end when released_ is set, so the destructor does not have
// to sit out their time limits.
class FakeChatBackend {
public:
    FakeChatBackend() {
        // Matches whatever path is asked for, so a request to a wrong one is recorded for the test
        // to compare rather than turned away by the server.
        server_.Post(".*", [this](const httplib::Request& req, httplib::Response& res) {
            Script script;
            {
                std::lock_guard lock(mutex_);
                received_.push_back({req.path, req.body, req.get_header_value("Authorization"),
                                     req.get_header_value("Content-Type"), req.has_header("Expect")});
                // With no script set the default one stands, an empty 200 reply. The front is
                // copied, and removed only while others follow it, so the last script stays for
                // later requests.
                if (!scripts_.empty()) {
                    script = scripts_.front();
                    if (scripts_.size() > 1)
                        scripts_.pop_front();
                }
            }
            if (script.silent) {
                // wait_for gives the mutex up while it sleeps, so other requests are still served.
                // Twenty seconds is the outer bound if no release comes.
                std::unique_lock lock(mutex_);
                wake_.wait_for(lock, 20s, [this] { return released_; });
                res.status = 500;
                return;
            }
            for (const auto& [name, value] : script.headers)
                res.set_header(name, value);
            // Comes before the status test so that a failure status can have an endless body as
            // well.
            if (script.endless) {
                res.status = script.status;
                // The provider runs after this handler has returned, so script is captured by
                // value; a reference to the local would dangle.
                res.set_chunked_content_provider("text/plain", [this, script](std::size_t, httplib::DataSink& sink) {
                    std::string bytes;
                    for (const auto& step : script.steps)
                        bytes += step.bytes;
                    // is_released takes mutex_, so the loop must not hold it. A false from write
                    // means the client has gone.
                    while (!is_released()) {
                        if (!sink.write(bytes.data(), bytes.size()))
                            return false;
                        // Counted after a write that succeeded. Bytes waiting in socket buffers
                        // count as written, which is why the tests allow more than the client's
                        // own limit.
                        ++endless_writes_;
                    }
                    return false;
                });
                return;
            }
            // A failure reply goes out as one body: delays, holds and cuts of its steps are not
            // played.
            if (script.status < 200 || script.status > 299) {
                std::string body;
                for (const auto& step : script.steps)
                    body += step.bytes;
                res.status = script.status;
                res.set_content(body, "application/json");
                return;
            }
            res.status = script.status;
            res.set_chunked_content_provider("text/event-stream", [this, script](std::size_t, httplib::DataSink& sink) {
                for (const auto& step : script.steps) {
                    // The pause comes before the cut, so a dropped connection also waits its delay
                    // and earlier bytes can reach the client as a piece of their own. Returning
                    // false closes without the last chunk of the chunked encoding, which the
                    // client sees as a broken transfer.
                    if (!pause(step))
                        return false;
                    if (step.cut)
                        return false;
                    if (!sink.write(step.bytes.data(), step.bytes.size()))
                        return false;
                }
                // Writes that last chunk: for HTTP the body is now complete, even if its text has
                // no end line.
                sink.done();
                return true;
            });
        });
        // Bound before the thread starts, so port_ is set and no longer changes once other threads
        // run. The system picks the port, so tests running side by side do not collide.
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        // A stop that comes before the listener runs would be lost.
        while (!server_.is_running())
            std::this_thread::sleep_for(1ms);
    }
    ~FakeChatBackend() {
        // Release first: handlers asleep on wake_ would otherwise hold up the shutdown until their
        // limits pass. The join then comes before the members the handlers use are destroyed.
        release();
        server_.stop();
        thread_.join();
    }

    // Scripts answer requests in order; the last one answers every later request.
    void script(std::vector<Script> scripts) {
        std::lock_guard lock(mutex_);
        scripts_.assign(scripts.begin(), scripts.end());
    }

    void release() {
        {
            std::lock_guard lock(mutex_);
            // Not undone anywhere: after a release, ordinary steps break off their reply and
            // endless bodies stop, so a test that needs another such reply takes a new backend.
            released_ = true;
        }
        wake_.notify_all();
    }

    bool is_released() const {
        std::lock_guard lock(mutex_);
        return released_;
    }
    // How many times an endless body was written whole.
    std::size_t endless_writes() const { return endless_writes_; }

    std::vector<Received> received() const {
        std::lock_guard lock(mutex_);
        return received_;
    }

    service::ChatBackendSettings settings(std::string token = "test-token") const {
        return {"http://127.0.0.1:" + std::to_string(port_), std::move(token)};
    }
    int port() const { return port_; }

private:
    // Waits out a step's delay (or hold); false once the test has released
    // everything, so no handler outlives the test for long.
    bool pause(const Step& step) {
        std::unique_lock lock(mutex_);
        if (step.hold)
            wake_.wait_for(lock, 10s, [this] { return released_; });
        else
            wake_.wait_for(lock, step.delay, [this] { return released_; });
        // After a release an ordinary step breaks off the reply, but a held one goes on, since the
        // release is what it waited for. A hold that reaches its ten seconds goes on as well.
        return !released_ || step.hold;
    }

    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Script> scripts_;
    std::vector<Received> received_;
    bool released_ = false;
    // Atomic because handler threads count while the test reads it without taking the mutex.
    std::atomic<std::size_t> endless_writes_{0};
};

// `at` as an HTTP date ("Thu, 17 Dec 2026 15:20:00 GMT").
std::string http_date(std::time_t at) {
    std::tm tm{};
    // gmtime_r fills the caller's own tm and not a shared static one. The date form written below
    // is 29 characters plus the terminator, so 64 bytes suffice.
    gmtime_r(&at, &tm);
    char text[64];
    std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &tm);
    return text;
}

// One line end, not the empty line that closes an event in the SSE format: the client is tested as
// a reader of single lines.
std::string sse_line(std::string_view json_text) { return "data: " + std::string(json_text) + "\n"; }

service::ChatRequest request_for(std::string id) {
    return {std::move(id), {{"system", "Be brief."}, {"user", "Hello?"}}, "test/model", 0.7F, 256};
}

constexpr std::string_view ZERO_USAGE = R"(done {"prompt_tokens":0,"completion_tokens":0,"total_tokens":0})";
constexpr std::string_view CUT_SHORT =
    R"(error {"code":"ANSWER_CUT","message":"The answer was cut short because the connection closed before it was complete. Please try again.","details":"Stream closed in the middle of a line"})";
// The same for a reply that closed at a line end without its end line, or
// whose connection broke once text had come.
constexpr std::string_view CUT_WITHOUT_END =
    R"(error {"code":"ANSWER_CUT","message":"The answer was cut short because the connection closed before it was complete. Please try again.","details":"Stream closed without its end line"})";
// Ends in *, which expect_events reads as a prefix, because the rest is the transport's own
// wording.
constexpr std::string_view CUT_BROKEN =
    R"(error {"code":"ANSWER_CUT","message":"The answer was cut short because the connection closed before it was complete. Please try again.","details":"Stream error: *)";
constexpr std::string_view END_LINE = "data: {\"done\":true}\n";
constexpr std::string_view NETWORK = R"("code":"NETWORK_ERROR","message":"Could not connect to AI service. Check your internet connection.")";

// Runs one stream against `script` on this thread and describes its events.
std::vector<std::string> run_stream(FakeChatBackend& backend, const Script& script, const std::string& id,
                                    service::StreamLimits limits = {}) {
    backend.script({script});
    auto recorder = std::make_shared<Recorder>();
    auto [sender, receiver] = service::make_cancel_channel(); // kept alive: no cancel
    // stream_chat runs on this thread and has sent its ending event when it returns, so the events
    // can be read without waiting.
    service::stream_chat(recorder->handle(), request_for(id), receiver, backend.settings(), limits);
    std::vector<std::string> out;
    for (const auto& e : recorder->events())
        out.push_back(describe(e, id));
    return out;
}

// An expected line ending in "*" matches any line that starts with the rest.
void expect_events(const std::vector<std::string>& actual, const std::vector<std::string>& expected,
                   const std::string& name) {
    // A failed ASSERT leaves this function, not the calling test; here it keeps the indexing of
    // actual within bounds.
    ASSERT_EQ(actual.size(), expected.size()) << name << ": " << ::testing::PrintToString(actual);
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const std::string& want = expected[i];
        if (want.ends_with("*"))
            EXPECT_TRUE(actual[i].starts_with(want.substr(0, want.size() - 1))) << name << ": " << actual[i];
        else
            EXPECT_EQ(actual[i], want) << name;
    }
    // Counted on the actual lines and apart from the comparison above, so an expected list that
    // itself has two endings, or a chunk after the ending, fails as well.
    std::size_t ends = 0;
    for (const auto& line : actual)
        ends += line.starts_with("done ") || line.starts_with("error ");
    EXPECT_EQ(ends, 1U) << name << ": exactly one ending event";
    if (!actual.empty()) {
        EXPECT_TRUE(actual.back().starts_with("done ") || actual.back().starts_with("error ")) << name;
    }
}

struct StreamCase {
    std::string name;
    Script script;
    std::vector<std::string> events;
    service::StreamLimits limits{};
};

} // namespace

TEST(ChatRequest, reads_the_object_and_array_forms_and_refuses_bad_fields) {
    // Unknown keys are passed over both in the request and in a message, and the whole number 1 is
    // accepted as a temperature.
    auto ok = json::from_text<service::ChatRequest>(
        R"({"conversation_id":"c1","messages":[{"role":"user","content":"Hi","extra":1}],"model":"m",)"
        R"("temperature":1,"max_tokens":4096,"unknown":true})");
    ASSERT_TRUE(ok) << ok.error().to_string();
    EXPECT_EQ(*ok, (service::ChatRequest{"c1", {{"user", "Hi"}}, "m", 1.0F, 4096}));

    auto array = json::from_text<service::ChatRequest>(R"(["c2",[],"m",0.7,10])");
    ASSERT_TRUE(array) << array.error().to_string();
    EXPECT_EQ(array->temperature, 0.7F);

    // Each row has one fault, and the second string is a part of the message it must give.
    // 4294967296 is one more than 32 unsigned bits can hold; the four-element array, read by
    // position, lacks max_tokens.
    const std::vector<std::pair<std::string, std::string>> refused = {
        {R"({"conversation_id":"c","messages":[],"model":"m","temperature":0.7,"max_tokens":-1})", "u32"},
        {R"({"conversation_id":"c","messages":[],"model":"m","temperature":0.7,"max_tokens":1.5})", "u32"},
        {R"({"conversation_id":"c","messages":[],"model":"m","temperature":0.7,"max_tokens":4294967296})", "u32"},
        {R"({"conversation_id":"c","messages":[{"role":"user"}],"model":"m","temperature":0.7,"max_tokens":1})",
         "missing field `content`"},
        {R"({"conversation_id":"c","messages":[{"role":"user","content":5}],"model":"m","temperature":0.7,"max_tokens":1})",
         "expected a string"},
        {R"({"conversation_id":"c","messages":[],"model":"m","temperature":"hot","max_tokens":1})", "f32"},
        {R"({"conversation_id":"c","messages":[],"model":"m","max_tokens":1})", "missing field `temperature`"},
        {R"(["c",[],"m",0.7])", "invalid length 4"},
    };
    for (const auto& [text, why] : refused) {
        auto read = json::from_text<service::ChatRequest>(text);
        ASSERT_FALSE(read) << text;
        EXPECT_NE(read.error().to_string().find(why), std::string::npos) << text << " -> " << read.error().to_string();
    }
}

TEST(ChatStream, sends_the_request_body_and_bearer_token) {
    FakeChatBackend backend;
    backend.script({Script{200, {}}});
    auto recorder = std::make_shared<Recorder>();
    auto [sender, receiver] = service::make_cancel_channel();
    service::ChatRequest request{
        "req-1", {{"system", "Be brief."}, {"user", "Say \"hi\"\nin Zürich"}}, "openai/gpt-4o-mini", 0.7F, 1024};
    service::stream_chat(recorder->handle(), request, receiver, backend.settings("secret-token-42"));

    auto received = backend.received();
    ASSERT_EQ(received.size(), 1U);
    EXPECT_EQ(received[0].path, "/api/ai/chat/completion");
    // The whole body is compared: keys in alphabetical order, max_tokens renamed to maxTokens, and
    // the umlaut sent as UTF-8 without an escape. 0.7F appears as 0.699999988079071 because the
    // float is widened to a double before it is printed.
    EXPECT_EQ(received[0].body,
              R"({"maxTokens":1024,"messages":[{"content":"Be brief.","role":"system"},)"
              R"({"content":"Say \"hi\"\nin Zürich","role":"user"}],"model":"openai/gpt-4o-mini",)"
              R"("stream":true,"temperature":0.699999988079071})");
    EXPECT_EQ(received[0].authorization, "Bearer secret-token-42");
    EXPECT_EQ(received[0].content_type, "application/json");
    // An Expect header would have a client hold the body back until the server agrees to take it.
    EXPECT_FALSE(received[0].has_expect);

    // A temperature that is not finite goes out as null rather than as text
    // no JSON reader accepts.
    request.temperature = std::numeric_limits<float>::infinity();
    EXPECT_TRUE(service::build_request_body(request).ends_with(R"("temperature":null})"));
}

TEST(ChatStream, reports_each_reply_with_its_events_and_one_ending) {
    const std::string usage_line = sse_line(R"({"tokenUsage":{"promptTokens":12,"completionTokens":5,"totalTokens":17}})");
    // In the emoji row a first half waits for the next line's second half, and the usage line
    // between pieces does not disturb the text. Up to " alone, " it comes to 6 + 4 + 5 + 4 + 7 + 1
    // + 3 + 8 = 38 bytes, counting four for an emoji and three for a replacement character, so a
    // batch goes out there and the rest waits for the flush. The row dated 90 seconds ahead
    // expects 2 minutes, which still holds when up to 29 seconds pass before the header is read.
    const std::vector<StreamCase> cases = {
        {"a body that ends right after the status lacks its end line", {200, {}}, {std::string(CUT_WITHOUT_END)}},
        {"a body with only its end line", {200, {{std::string(END_LINE)}}}, {std::string(ZERO_USAGE)}},
        {"text under the threshold waits for the final flush",
         {200, {{sse_line(R"({"chunk":"Hel"})")}, {sse_line(R"({"chunk":"lo"})")}, {std::string(END_LINE)}}},
         {R"(chunk {"content":"Hello","done":true})", std::string(ZERO_USAGE)}},
        {"a body that closes at a line end without its end line is a cut answer",
         {200, {{sse_line(R"({"chunk":"The Moon is in Taurus."})")}}},
         {R"(chunk {"content":"The Moon is in Taurus.","done":true})", std::string(CUT_WITHOUT_END)}},
        // Backends that write JSON with ASCII escapes may send the two halves
        // of a character beyond U+FFFF in two lines.
        {"the halves of an emoji in two lines are joined; a half alone is a replacement character",
         {200,
          {{sse_line(R"({"chunk":"smile \ud83d"})")},
           {sse_line(R"({"chunk":"\ude00 and \ud83d\ude00 whole,"})")},
           {sse_line(R"({"tokenUsage":{"promptTokens":1,"completionTokens":2,"totalTokens":3}})")},
           {sse_line(R"({"chunk":" \ude00 alone, \ud83d"})") + sse_line(R"({"chunk":"x and at the end \ud83d"})")},
           {std::string(END_LINE)}}},
         {"chunk {\"content\":\"smile \xF0\x9F\x98\x80 and \xF0\x9F\x98\x80 whole, \xEF\xBF\xBD alone, \",\"done\":false}",
          "chunk {\"content\":\"\xEF\xBF\xBDx and at the end \xEF\xBF\xBD\",\"done\":true}",
          R"(done {"prompt_tokens":1,"completion_tokens":2,"total_tokens":3})"}},
        {"lines are read across pieces; other lines are not used; a body that ends inside a line is a cut answer",
         {200,
          {{"data: {\"chunk\":\"\xE2\x82"},
           {"\xAC \"}\r\n"},
           {sse_line(R"({"chunk":"no space"})").substr(0, 5) + sse_line(R"({"chunk":"no space"})").substr(6)},
           {"event: message\n: keep-alive\n\n"},
           {sse_line(R"({"chunk":"x","error":null})")},
           {sse_line(R"({"chunk":"y","done":"true"})") + sse_line(R"({"chunk":"z","done":1})")},
           {"data: {\"chunk\":\"never\"}"}}},
         {"chunk {\"content\":\"\xE2\x82\xAC xyz\",\"done\":true}", std::string(CUT_SHORT)}},
        // The body's last line is the end of the stream even without its
        // line end: nothing of the answer is missing.
        {"an end marker without its line end ends the answer",
         {200, {{sse_line(R"({"chunk":"all"})")}, {"data: [DONE]"}}},
         {R"(chunk {"content":"all","done":true})", R"(done {"prompt_tokens":0,"completion_tokens":0,"total_tokens":0})"}},
        {"an end line without its line end ends the answer",
         {200, {{sse_line(R"({"chunk":"all"})")}, {R"(data: {"done":true})"}}},
         {R"(chunk {"content":"all","done":true})", R"(done {"prompt_tokens":0,"completion_tokens":0,"total_tokens":0})"}},
        {"a body that ends inside a character is a cut answer",
         {200, {{sse_line(R"({"chunk":"so far"})")}, {"\xE2\x82"}}},
         {R"(chunk {"content":"so far","done":true})", std::string(CUT_SHORT)}},
        {"an end line ends at once, without its own text and usage",
         {200,
          {{sse_line(R"({"chunk":"a","tokenUsage":{"promptTokens":1,"completionTokens":2,"totalTokens":3}})")},
           {sse_line(R"({"done":true,"chunk":"b","tokenUsage":{"promptTokens":4,"completionTokens":5,"totalTokens":9}})") +
            sse_line(R"({"chunk":"c"})")},
           {sse_line(R"({"chunk":"d"})")}}},
         {R"(chunk {"content":"a","done":true})",
          R"(done {"prompt_tokens":1,"completion_tokens":2,"total_tokens":3})"}},
        {"an error line flushes the text so far and fails the stream",
         {200,
          {{sse_line(R"({"chunk":"partial "})")},
           {sse_line(R"({"error":"upstream_failed","message":"Provider crashed"})")},
           {sse_line(R"({"chunk":"after"})")}}},
         {R"(chunk {"content":"partial ","done":true})",
          R"(error {"code":"UNKNOWN","message":"Something went wrong. Please try again.","details":"upstream_failed: Provider crashed"})"}},
        {"an error line about the request's length is the context error",
         {200, {{sse_line(R"({"error":"bad_request","message":"Request too long for this model"})")}}},
         {R"(error {"code":"CONTEXT_TOO_LONG","message":"The conversation is too long for this model. Start a new chat or switch to a model with a larger context window.","details":"Context window exceeded"})"}},
        {"a connection dropped after text came is a cut answer",
         {200, {{sse_line(R"({"chunk":"so far"})")}, {"", 20ms, false, true}}},
         {R"(chunk {"content":"so far","done":true})", std::string(CUT_BROKEN)}},
        {"a connection dropped before any text is a read failure",
         {200, {{": waiting\n"}, {"", 20ms, false, true}}},
         {"error {" + std::string(NETWORK) + R"(,"details":"Stream error: *)"}},
        {"401 without a body", {401, {}},
         {R"(error {"code":"AUTH_FAILED","message":"AI service authentication failed. Please try again later.","details":"HTTP 401"})"}},
        {"402 with a JSON body", {402, {{R"({"error":"no credits"})"}}},
         {R"(error {"code":"INSUFFICIENT_CREDITS","message":"AI service temporarily unavailable. Please try again later.","details":"HTTP 402 - {\"error\":\"no credits\"}"})"}},
        {"404", {404, {{"no such model"}}},
         {R"(error {"code":"MODEL_UNAVAILABLE","message":"The selected model is not available. Try a different model in Settings.","details":"HTTP 404 - no such model"})"}},
        {"429", {429, {{"slow down"}}},
         {R"(error {"code":"RATE_LIMITED","message":"Too many requests. Please wait a moment and try again.","details":"HTTP 429 - slow down"})"}},
        {"429 asking for a wait in seconds", {429, {}, {{"Retry-After", "30"}}},
         {R"(error {"code":"RATE_LIMITED","message":"Too many requests. Please wait 30 seconds and try again.","details":"HTTP 429"})"}},
        {"429 asking for a wait in minutes", {429, {}, {{"Retry-After", " 121 "}}},
         {R"(error {"code":"RATE_LIMITED","message":"Too many requests. Please wait 3 minutes and try again.","details":"HTTP 429"})"}},
        {"429 asking for a wait until a date", {429, {}, {{"Retry-After", http_date(std::time(nullptr) + 90)}}},
         {R"(error {"code":"RATE_LIMITED","message":"Too many requests. Please wait 2 minutes and try again.","details":"HTTP 429"})"}},
        {"429 whose date is past waits a moment",
         {429, {}, {{"Retry-After", http_date(std::time(nullptr) - 90)}}},
         {R"(error {"code":"RATE_LIMITED","message":"Too many requests. Please wait a moment and try again.","details":"HTTP 429"})"}},
        {"429 with a wait that is no number or date", {429, {}, {{"Retry-After", "-5"}}},
         {R"(error {"code":"RATE_LIMITED","message":"Too many requests. Please wait a moment and try again.","details":"HTTP 429"})"}},
        {"a wait beside another status is not read", {503, {}, {{"Retry-After", "30"}}},
         {R"(error {"code":"UNKNOWN","message":"Something went wrong. Please try again.","details":"HTTP 503"})"}},
        {"500 with a short text body", {500, {{"oops"}}},
         {R"(error {"code":"UNKNOWN","message":"Something went wrong. Please try again.","details":"HTTP 500 - oops"})"}},
        {"400 whose body says the context is exceeded",
         {400, {{R"({"error":{"message":"This model's maximum context length is 8192 tokens"}})"}}},
         {R"(error {"code":"CONTEXT_TOO_LONG","message":"The conversation is too long for this model. Start a new chat or switch to a model with a larger context window.","details":"Context window exceeded"})"}},
        {"a backend silent past the idle limit",
         {200, {{sse_line(R"({"chunk":"before the stall"})")}, {sse_line("{}"), 20ms, true}}},
         {R"(chunk {"content":"before the stall","done":true})",
          R"(error {"code":"TIMEOUT","message":"The AI took too long to respond. Please try again.","details":"Idle timeout: no data received for 1 seconds"})"},
         {1s, 30s}},
    };
    FakeChatBackend backend;
    int n = 0;
    for (const auto& c : cases) {
        std::string id = "case-" + std::to_string(++n);
        expect_events(run_stream(backend, c.script, id, c.limits), c.events, c.name);
    }
}

TEST(ChatStream, a_stream_still_sending_at_the_total_limit_fails_after_flushing) {
    FakeChatBackend backend;
    // Forty pieces 100 ms apart would take four seconds. Each comes well inside the one-second
    // idle limit, so the two-second total limit has to end the stream. The text so far is a short
    // run of t's without a break, so it is expected as a single chunk before the error.
    Script trickle{200, {}};
    for (int i = 0; i < 40; ++i)
        trickle.steps.push_back({sse_line(R"({"chunk":"t"})"), 100ms});
    auto start = std::chrono::steady_clock::now();
    auto events = run_stream(backend, trickle, "total-1", {1s, 2s});
    auto took = std::chrono::steady_clock::now() - start;
    expect_events(events,
                  {R"(chunk {"content":"t*)",
                   R"(error {"code":"TIMEOUT","message":"The AI took too long to respond. Please try again.","details":"Total timeout: 2 seconds exceeded"})"},
                  "total limit");
    EXPECT_LT(took, 3500ms);
}

TEST(ChatStream, a_refused_connection_is_a_network_error) {
    // A port that was just free: bound by a server that has stopped.
    int port = 0;
    {
        // The destructor stops the listener at the end of this block, so nothing of this test
        // listens on the port when it is used.
        FakeChatBackend gone;
        port = gone.port();
    }
    auto recorder = std::make_shared<Recorder>();
    auto [sender, receiver] = service::make_cancel_channel();
    service::stream_chat(recorder->handle(), request_for("refused-1"), receiver,
                         {"http://127.0.0.1:" + std::to_string(port), "t"});
    std::vector<std::string> events;
    for (const auto& e : recorder->events())
        events.push_back(describe(e, "refused-1"));
    expect_events(events, {"error {" + std::string(NETWORK) + R"(,"details":"*)"}, "refused");
    ASSERT_EQ(events.size(), 1U);
    // The * above would also accept empty details, so they are checked apart.
    EXPECT_EQ(events[0].find(R"("details":"")"), std::string::npos) << "details name the failure";
}

TEST(ChatCommands, cancel_ends_a_silent_stream_with_its_rest_and_done) {
    FakeChatBackend backend;
    // Sixty letters without a break go out as a batch at once, while "tail" is too short and stays
    // in the batcher. Both lines travel in one piece, and the held step after them keeps the
    // backend silent for up to ten seconds.
    const std::string long_word(60, 'a');
    backend.script({Script{200, {{sse_line(R"({"chunk":")" + long_word + R"("})") + sse_line(R"({"chunk":"tail"})")},
                                 {sse_line(R"({"chunk":"never sent"})"), 20ms, true}}}});
    // The command reads its backend from the environment, as the app does.
    ::setenv("NIMBREL_CHAT_BACKEND_URL", ("http://127.0.0.1:" + std::to_string(backend.port()) + "/").c_str(), 1);
    ::setenv("NIMBREL_CHAT_BACKEND_TOKEN", "env-token", 1);
    auto recorder = std::make_shared<Recorder>();
    const std::string id = "3f2b8c1e-9d4a-4b7e-8c21-0a1b2c3d4e5f";

    // The variables are removed right after this call, so the settings have to be read before it
    // returns and not later on the stream's thread.
    api::start_chat(recorder->handle(), request_for(id));
    ::unsetenv("NIMBREL_CHAT_BACKEND_URL");
    ::unsetenv("NIMBREL_CHAT_BACKEND_TOKEN");
    EXPECT_TRUE(service::ACTIVE_STREAMS().contains(id));
    ASSERT_TRUE(recorder->wait_until([](const auto& events) { return count_prefix(events, "llm:chunk:") == 1; }));

    auto cancelled_at = std::chrono::steady_clock::now();
    EXPECT_TRUE(api::cancel_chat(id).has_value());
    ASSERT_TRUE(recorder->wait_until([](const auto& events) { return endings(events) == 1; }));
    // While the backend is silent the transfer waits for the network; the
    // cancel wakes that wait rather than waiting for the transfer's timer.
    EXPECT_LT(std::chrono::steady_clock::now() - cancelled_at, 250ms) << "a cancel ends a silent stream at once";

    std::vector<std::string> events;
    for (const auto& e : recorder->events())
        events.push_back(describe(e, id));
    // A cancel is no failure: the buffered rest is flushed with done set and a done event follows.
    expect_events(events,
                  {R"(chunk {"content":")" + long_word + R"(","done":false})",
                   R"(chunk {"content":"tail","done":true})", std::string(ZERO_USAGE)},
                  "cancelled");
    // The entry has to be gone by the time the ending event is seen, so a second cancel gets an
    // error that names the conversation.
    EXPECT_EQ(api::cancel_chat(id), std::unexpected("No active stream found for conversation: " + id));
    EXPECT_FALSE(service::ACTIVE_STREAMS().contains(id));
    ASSERT_EQ(backend.received().size(), 1U);
    EXPECT_EQ(backend.received()[0].authorization, "Bearer env-token");
    EXPECT_EQ(backend.received()[0].path, "/api/ai/chat/completion");
}

TEST(ChatCommands, a_second_start_retires_the_first_stream_and_keeps_its_own_entry) {
    FakeChatBackend backend;
    const std::string first(60, 'a'), second(60, 'b');
    // A word long enough to go out at once, then a hold, so the stream stays open until it is
    // retired, cancelled or ten seconds pass.
    auto answer = [](const std::string& word) {
        return Script{200, {{sse_line(R"({"chunk":")" + word + R"("})")}, {sse_line("{}"), 20ms, true}}};
    };
    backend.script({answer(first), answer(second)});
    auto recorder = std::make_shared<Recorder>();
    const std::string id = "same-conversation";
    // Makes a predicate for wait_until. The inner lambda keeps word by value, since it outlives
    // this call's parameter.
    auto has_chunk = [](const std::string& word) {
        return [word](const std::vector<Event>& events) {
            for (const auto& e : events)
                if (e.payload.find(word) != std::string::npos)
                    return true;
            return false;
        };
    };

    api::start_chat(recorder->handle(), request_for(id), backend.settings(), {});
    // Waiting here makes sure the first request has taken the first script before the second one
    // arrives.
    ASSERT_TRUE(recorder->wait_until(has_chunk(first)));
    api::start_chat(recorder->handle(), request_for(id), backend.settings(), {});
    ASSERT_TRUE(recorder->wait_until([](const auto& events) { return endings(events) == 1; }, 5s))
        << "the first stream ends once its channel is closed";
    ASSERT_TRUE(recorder->wait_until(has_chunk(second)));
    // Both streams use one key. When the first cleans up after the second has registered, it must
    // recognise that the entry is no longer its own, or the cancel below would find nothing.
    EXPECT_TRUE(service::ACTIVE_STREAMS().contains(id)) << "the first stream's clean-up leaves the second's entry";

    EXPECT_TRUE(api::cancel_chat(id).has_value());
    ASSERT_TRUE(recorder->wait_until([](const auto& events) { return endings(events) == 2; }, 5s));
    auto events = recorder->events();
    // Being replaced ends a stream as a cancel does, with done and not with an error.
    EXPECT_EQ(count_prefix(events, "llm:done:" + id), 2U);
    EXPECT_EQ(count_prefix(events, "llm:error:"), 0U);
    EXPECT_FALSE(service::ACTIVE_STREAMS().contains(id));
}

TEST(ChatCommands, cancel_without_a_stream_and_the_key_check) {
    EXPECT_EQ(api::cancel_chat("never started"),
              std::unexpected(std::string("No active stream found for conversation: never started")));
    EXPECT_TRUE(api::validate_api_key(AppHandle{}));
}

// ---- a backend that misbehaves ----

namespace {

// Starts a stream on its own thread, as the command does, and waits for its
// ending event; the events of `id` described, or empty when none ended it.
std::vector<std::string> run_started(FakeChatBackend& backend, const Script& script, const std::string& id,
                                     service::StreamLimits limits, std::chrono::milliseconds wait,
                                     std::chrono::milliseconds* took = nullptr,
                                     const std::function<void()>& meanwhile = {}) {
    backend.script({script});
    auto recorder = std::make_shared<Recorder>();
    auto start = std::chrono::steady_clock::now();
    // The token is the same text as in the echo test below, which looks for parts of it in the
    // events; the two have to change together.
    api::start_chat(recorder->handle(), request_for(id), backend.settings("sk-live-SECRET/token+42"), limits);
    if (meanwhile)
        meanwhile();
    bool ended = recorder->wait_until([](const auto& events) { return endings(events) >= 1; }, wait);
    if (took)
        *took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    std::vector<std::string> out;
    // Empty means that no ending came within wait, so callers check the result before they index
    // into it.
    if (!ended)
        return out;
    for (const auto& e : recorder->events())
        out.push_back(describe(e, id));
    return out;
}

} // namespace

TEST(ChatFaults, an_endless_failure_body_is_read_only_as_far_as_its_limit) {
    FakeChatBackend backend;
    // Each write is 64 KiB, so the 256 writes allowed at the end come to 16 MiB. The bound is
    // loose because socket buffers take in data the client has not read.
    Script endless{500, {{std::string(64 * 1024, 'x')}}};
    endless.endless = true;
    auto events = run_started(backend, endless, "endless-500", {}, 10s);
    ASSERT_EQ(events.size(), 1U) << "the stream ends with its error instead of reading for ever";
    const std::string prefix =
        R"(error {"code":"UNKNOWN","message":"Something went wrong. Please try again.","details":"HTTP 500 - )";
    ASSERT_TRUE(events[0].starts_with(prefix)) << events[0].substr(0, 200);
    // The x's alone fill FORWARDED_TEXT_CHARS; "HTTP 500 - " is not counted in. The ellipsis marks
    // the cut.
    EXPECT_EQ(events[0], prefix + std::string(models::FORWARDED_TEXT_CHARS, 'x') + "\u2026\"}")
        << "the details carry a short prefix of the body, marked as cut";
    backend.release();
    EXPECT_LE(backend.endless_writes(), 256U) << "the client stopped reading instead of taking the body in";
}

TEST(ChatFaults, a_backend_that_never_answers_times_out_and_stop_works_before_any_reply) {
    FakeChatBackend backend;
    Script silent;
    silent.silent = true;
    std::chrono::milliseconds took{};
    // Limits are idle, total and header time. Idle at 15 seconds lies beyond the 10 seconds this
    // call waits, so the header limit is what can end the stream in time.
    auto events = run_started(backend, silent, "no-headers", {15s, 60s, 2s}, 10s, &took);
    expect_events(events,
                  {R"(error {"code":"TIMEOUT","message":"The AI took too long to respond. Please try again.","details":"Header timeout: no response received within 2 seconds"})"},
                  "header limit");
    EXPECT_GE(took, 2s);

    // Stop while the request waits for its headers: the stream ends as a
    // cancel does, long before the header limit.
    const std::string id = "stopped-before-reply";
    // The server still holds the first silent request; this one goes to another of its worker
    // threads. took includes the 300 ms sleep, hence the sum in the check below, and the 30-second
    // header limit cannot be what ended it.
    events = run_started(backend, silent, id, {15s, 60s, 30s}, 10s, &took, [&] {
        std::this_thread::sleep_for(300ms);
        EXPECT_TRUE(api::cancel_chat(id).has_value());
    });
    expect_events(events, {std::string(ZERO_USAGE)}, "stopped while waiting for headers");
    EXPECT_LT(took, 300ms + 250ms) << "the cancel ends the wait for the headers at once";
    EXPECT_FALSE(service::ACTIVE_STREAMS().contains(id));
}

TEST(ChatFaults, the_token_a_backend_echoes_never_reaches_the_log_or_the_page) {
    const std::string token = "sk-live-SECRET/token+42";
    // The echoes cover the token as it is, with its slash escaped, and in an error line of a 200
    // reply; the first row adds another bearer token that is not the client's.
    const std::vector<std::pair<std::string, Script>> cases = {
        {"a 401 body", {401, {{R"({"error":"bad key )" + token + R"(","header":"Authorization: Bearer other-Token.9=="})"}}}},
        {"a 401 body with escaped slashes", {401, {{R"({"echo":"sk-live-SECRET\/token+42"})"}}}},
        {"an error line", {200, {{sse_line(R"({"error":"auth","message":"Bearer )" + token + R"( was refused"})")}}}},
    };
    FakeChatBackend backend;
    for (const auto& [name, script] : cases) {
        auto events = run_started(backend, script, "echo", {}, 10s);
        ASSERT_EQ(events.size(), 1U) << name;
        EXPECT_TRUE(events[0].starts_with("error ")) << name;
        // The token is looked for in pieces on both sides of its slash, so one that is only half
        // hidden is found too.
        for (std::string_view secret : {"SECRET", "token+42", "other-Token"})
            EXPECT_EQ(events[0].find(secret), std::string::npos) << name << ": " << events[0];
        // Shows that the echo was there and was replaced, so the checks above did not pass merely
        // because the details were dropped.
        EXPECT_NE(events[0].find("[redacted]"), std::string::npos) << name << ": " << events[0];
    }
}

TEST(ChatFaults, an_answer_that_never_ends_is_cut_at_its_limit) {
    // Each line carries a kilobyte of text whose characters are three bytes
    // long, after one byte, so the limit falls inside a character.
    std::string piece = "x";
    // Ends at 1 + 333 * 3 = 1000 bytes.
    while (piece.size() + 3 <= 1000)
        piece += "\xE2\x82\xAC";
    struct Case {
        std::string name;
        std::string bytes; // sent over and over
        std::string details;
        // False for the endless line: with no line end the line is not complete, so none of its
        // text may come out.
        bool has_text;
    };
    const std::vector<Case> cases = {
        {"text without end", sse_line(R"({"chunk":")" + piece + R"("})"),
         "Answer limit of " + std::to_string(models::ANSWER_LIMIT) + " bytes reached", true},
        {"one line without end", "data: {\"chunk\":\"" + std::string(8192, 'y'),
         "Line limit of " + std::to_string(models::LINE_LIMIT) + " bytes reached without a line end", false},
    };
    for (const auto& c : cases) {
        // A new server for each row, since the release below would stop the next endless body at
        // once.
        FakeChatBackend backend;
        Script endless{200, {{c.bytes}}};
        endless.endless = true;
        auto events = run_started(backend, endless, "endless-answer", {}, 20s);
        backend.release();
        ASSERT_FALSE(events.empty()) << c.name << ": the stream ends instead of reading for ever";
        EXPECT_EQ(events.back(),
                  R"(error {"code":"ANSWER_CUT","message":"The answer was too long and has been cut short.","details":")" +
                      c.details + R"("})")
            << c.name;
        std::string text;
        // Leaves out the last event, the error checked above. Written as i + 1 < size because size
        // - 1 would wrap around for an empty list.
        for (std::size_t i = 0; i + 1 < events.size(); ++i) {
            ASSERT_TRUE(events[i].starts_with("chunk ")) << c.name << ": " << events[i].substr(0, 80);
            // Skips "chunk ", the six characters describe put before the payload.
            auto chunk = json::from_text<models::StreamChunk>(events[i].substr(6));
            ASSERT_TRUE(chunk) << c.name;
            text += chunk->content;
        }
        if (c.has_text) {
            // One event per batch of about 40 bytes would be thousands.
            EXPECT_LT(events.size(), 400U) << c.name << ": batches that come faster than the page draws are joined";
            EXPECT_LE(text.size(), models::ANSWER_LIMIT) << c.name;
            // A cut inside a three-byte character drops at most its first two bytes, so the kept
            // text is at most two bytes below the limit.
            EXPECT_GT(text.size(), models::ANSWER_LIMIT - 3) << c.name << ": the text up to the limit is kept";
            EXPECT_TRUE(nimbrel_core::utils::is_valid_utf8(text) && text.ends_with("\xE2\x82\xAC"))
                << c.name << ": the cut falls between characters";
        } else {
            EXPECT_EQ(text, "") << c.name;
        }
        // Compares bytes written with the limit on text, so the extra 8 MiB has to cover the JSON
        // around each piece and what was on its way when the client stopped.
        EXPECT_LE(backend.endless_writes() * c.bytes.size(), models::ANSWER_LIMIT + 8U * 1024 * 1024)
            << c.name << ": the client stopped reading at the limit";
    }
}
