#include "nimbrel_app/features/llm_chat/service.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <ctime>
#include <cstdlib>
#include <exception>
#include <optional>

#include "nimbrel_core/json/value.hpp"
#include "nimbrel_core/json/write.hpp"
#include "nimbrel_core/logging/log.hpp"
#include "nimbrel_core/utils/text.hpp"

#ifndef NIMBREL_BACKEND_ORIGIN
#define NIMBREL_BACKEND_ORIGIN "https://api.larkspan.com"
#endif

namespace nimbrel_app_lib::features::llm_chat::service {

namespace json = nimbrel_core::json;
namespace log = nimbrel_core::logging;
namespace utils = nimbrel_core::utils;
using models::ChatError;
using models::ChunkBatcher;
using models::TokenUsage;

namespace {

constexpr std::string_view target = "nimbrel_app_lib::features::llm_chat::service";
constexpr std::string_view DATA_PREFIX = "data: ";
// The shortest time between two chunk events. A backend that sends faster
// than the page draws gets its batches joined, so the page takes a few
// events a frame however fast the text comes, instead of one per batch.
constexpr std::chrono::milliseconds CHUNK_EVENT_INTERVAL{30};

} // namespace

// ---- settings ----

ChatBackendSettings ChatBackendSettings::from_env() {
    ChatBackendSettings settings;
    const char* url = std::getenv("NIMBREL_CHAT_BACKEND_URL");
    settings.base_url = url && *url ? url : NIMBREL_BACKEND_ORIGIN;
    while (!settings.base_url.empty() && settings.base_url.back() == '/')
        settings.base_url.pop_back();
    if (const char* token = std::getenv("NIMBREL_CHAT_BACKEND_TOKEN"))
        settings.token = token;
    return settings;
}

// ---- cancel channel ----

namespace detail {
struct CancelState {
    std::atomic<bool> signalled{false};
    std::atomic<bool> sender_gone{false};
    // Wakes the stream's wait for the network, so a cancel is seen at once
    // rather than at the transfer's next timer. Set and cleared by the
    // stream; called under the lock so it never runs after it was cleared.
    std::mutex wake_mutex;
    std::function<void()> wake;

    void wake_stream() {
        std::lock_guard lock(wake_mutex);
        if (wake)
            wake();
    }
};
} // namespace detail

CancelSender& CancelSender::operator=(CancelSender&& other) noexcept {
    if (this != &other) {
        close();
        state_ = std::move(other.state_);
    }
    return *this;
}

CancelSender::~CancelSender() { close(); }

void CancelSender::close() {
    if (state_) {
        state_->sender_gone.store(true);
        state_->wake_stream();
    }
    state_.reset();
}

void CancelSender::send() const {
    if (state_) {
        state_->signalled.store(true);
        state_->wake_stream();
    }
}

bool CancelSender::pairs_with(const CancelReceiver& receiver) const {
    return state_ && state_ == receiver.state_;
}

bool CancelReceiver::cancelled() const {
    return !state_ || state_->signalled.load() || state_->sender_gone.load();
}

void CancelReceiver::on_cancel(std::function<void()> wake) const {
    if (!state_)
        return;
    std::lock_guard lock(state_->wake_mutex);
    state_->wake = std::move(wake);
}

std::pair<CancelSender, CancelReceiver> make_cancel_channel() {
    auto state = std::make_shared<detail::CancelState>();
    return {CancelSender(state), CancelReceiver(state)};
}

// ---- registry ----

void StreamRegistry::register_stream(const std::string& conversation_id, CancelSender sender) {
    // The replaced sender is dropped outside the lock; dropping only flips
    // an atomic, but nothing else should run under this lock.
    std::optional<CancelSender> replaced;
    {
        std::lock_guard lock(mutex_);
        auto [it, inserted] = streams_.try_emplace(conversation_id, std::move(sender));
        if (!inserted) {
            replaced.emplace(std::move(it->second));
            it->second = std::move(sender);
        }
    }
}

std::expected<void, std::string> StreamRegistry::cancel_stream(const std::string& conversation_id) {
    std::lock_guard lock(mutex_);
    auto it = streams_.find(conversation_id);
    if (it == streams_.end())
        return std::unexpected("No active stream found for conversation: " + conversation_id);
    it->second.send();
    streams_.erase(it);
    return {};
}

void StreamRegistry::unregister_stream(const std::string& conversation_id, const CancelReceiver& receiver) {
    std::lock_guard lock(mutex_);
    auto it = streams_.find(conversation_id);
    if (it != streams_.end() && it->second.pairs_with(receiver))
        streams_.erase(it);
}

bool StreamRegistry::contains(const std::string& conversation_id) const {
    std::lock_guard lock(mutex_);
    return streams_.contains(conversation_id);
}

StreamRegistry& ACTIVE_STREAMS() {
    static StreamRegistry* registry = new StreamRegistry; // never destroyed, see the header
    return *registry;
}

void register_stream(const std::string& conversation_id, CancelSender sender) {
    ACTIVE_STREAMS().register_stream(conversation_id, std::move(sender));
}

std::expected<void, std::string> cancel_stream(const std::string& conversation_id) {
    return ACTIVE_STREAMS().cancel_stream(conversation_id);
}

void unregister_stream(const std::string& conversation_id, const CancelReceiver& receiver) {
    ACTIVE_STREAMS().unregister_stream(conversation_id, receiver);
}

// ---- request ----

std::string build_request_body(const ChatRequest& request) {
    json::Writer w(json::Style::Compact);
    w.begin_object();
    w.key("maxTokens");
    w.unsigned_integer(request.max_tokens);
    w.key("messages");
    w.begin_array();
    for (const ChatMessage& message : request.messages) {
        w.begin_object();
        w.key("content");
        w.string(message.content);
        w.key("role");
        w.string(message.role);
        w.end_object();
    }
    w.end_array();
    w.key("model");
    w.string(request.model);
    w.key("stream");
    w.boolean(true);
    w.key("temperature");
    w.number(static_cast<double>(request.temperature));
    w.end_object();
    return w.take();
}

// ---- reading the reply ----

namespace {

// Turns the reply's bytes into text piece by piece. A character whose bytes
// are split between two pieces is held back until its last byte arrives;
// bytes that can never be UTF-8 become U+FFFD.
class Utf8Decoder {
public:
    std::string decode(std::string_view piece) {
        pending_.append(piece);
        std::size_t keep = incomplete_tail(pending_);
        std::string text = utils::to_utf8_lossy(std::string_view(pending_).substr(0, pending_.size() - keep));
        pending_.erase(0, pending_.size() - keep);
        return text;
    }

    // Whether the last piece ended inside a character.
    bool holds_bytes() const { return !pending_.empty(); }

private:
    // How many bytes at the end of `bytes` start a character that more
    // bytes could still complete.
    static std::size_t incomplete_tail(std::string_view bytes) {
        std::size_t n = bytes.size();
        for (std::size_t back = 1; back <= 3 && back <= n; ++back) {
            auto lead = static_cast<unsigned char>(bytes[n - back]);
            if ((lead & 0xC0) == 0x80)
                continue; // a continuation byte: look further back for its lead
            std::size_t needed = lead >= 0xC2 && lead <= 0xDF   ? 2
                                 : lead >= 0xE0 && lead <= 0xEF ? 3
                                 : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                                : 1;
            if (needed <= back)
                return 0;
            if (back >= 2) {
                // The second byte's range decides whether this can still
                // become a character (no overlong forms, no surrogates).
                auto second = static_cast<unsigned char>(bytes[n - back + 1]);
                unsigned char low = lead == 0xE0 ? 0xA0 : lead == 0xF0 ? 0x90 : 0x80;
                unsigned char high = lead == 0xED ? 0x9F : lead == 0xF4 ? 0x8F : 0xBF;
                if (second < low || second > high)
                    return 0;
            }
            return back;
        }
        return 0;
    }

    std::string pending_;
};

// The JSON value of a data line, or nothing for any other line and for a
// data line whose rest is not JSON (such as a bare end marker). Half of a
// surrogate pair is kept (as its three bytes): a backend may send the two
// halves of an emoji in two lines, and the stream joins them.
std::optional<json::Value> parse_data_line(std::string_view line) {
    if (!line.starts_with(DATA_PREFIX))
        return std::nullopt;
    auto value = json::parse(line.substr(DATA_PREFIX.size()), json::Positions::Discard, json::LoneSurrogates::Keep);
    if (!value)
        return std::nullopt;
    return std::move(*value);
}

// Only the JSON value true ends the stream; "true" or 1 do not.
bool is_end_line(const json::Value& value) {
    const json::Value* done = value.find("done");
    return done && done->kind == json::Value::Kind::Bool && done->boolean;
}

std::optional<std::string> parse_sse_line(const json::Value& value) {
    const json::Value* chunk = value.find("chunk");
    if (!chunk || chunk->kind != json::Value::Kind::String)
        return std::nullopt;
    return chunk->string;
}

// The line's usage, when "tokenUsage" holds all three counts as integers
// that fit 32 bits; a partial or malformed usage is not used.
std::optional<TokenUsage> parse_usage_info(const json::Value& value) {
    const json::Value* usage = value.find("tokenUsage");
    if (!usage || usage->kind != json::Value::Kind::Object)
        return std::nullopt;
    TokenUsage out;
    for (auto [key, member] : {std::pair{"promptTokens", &TokenUsage::prompt_tokens},
                               std::pair{"completionTokens", &TokenUsage::completion_tokens},
                               std::pair{"totalTokens", &TokenUsage::total_tokens}}) {
        const json::Value* count = usage->find(key);
        if (!count)
            return std::nullopt;
        auto read = json::read<std::uint32_t>(*count);
        if (!read)
            return std::nullopt;
        out.*member = *read;
    }
    return out;
}

// Whether `text` holds, at `at`, the three bytes of a surrogate half as a
// kept lone half is written: ED A0-AF for a leading half, ED B0-BF for a
// trailing one.
bool leading_half_at(std::string_view text, std::size_t at) {
    return at + 3 <= text.size() && static_cast<unsigned char>(text[at]) == 0xED &&
           (static_cast<unsigned char>(text[at + 1]) & 0xF0) == 0xA0;
}
bool trailing_half_at(std::string_view text, std::size_t at) {
    return at + 3 <= text.size() && static_cast<unsigned char>(text[at]) == 0xED &&
           (static_cast<unsigned char>(text[at + 1]) & 0xF0) == 0xB0;
}
char32_t half_value(std::string_view text, std::size_t at) {
    return (static_cast<char32_t>(static_cast<unsigned char>(text[at]) & 0x0F) << 12) |
           (static_cast<char32_t>(static_cast<unsigned char>(text[at + 1]) & 0x3F) << 6) |
           static_cast<char32_t>(static_cast<unsigned char>(text[at + 2]) & 0x3F);
}

// Joins the surrogate halves in the chunk texts of a stream: `held` is a
// leading half that ended the text before (or empty). A pair, within one
// text or across two, becomes its character; a leading half at the end of
// `text` is kept in `held` for the next text; every other half becomes
// U+FFFD. The result is UTF-8.
std::string join_surrogate_halves(std::string& held, std::string_view text) {
    std::string joined = std::exchange(held, {});
    joined.append(text);
    std::string out;
    out.reserve(joined.size());
    for (std::size_t at = 0; at < joined.size();) {
        if (leading_half_at(joined, at)) {
            if (at + 3 == joined.size()) {
                held = joined.substr(at);
                break;
            }
            if (trailing_half_at(joined, at + 3)) {
                utils::append_utf8(out, 0x10000 + ((half_value(joined, at) - 0xD800) << 10) +
                                            (half_value(joined, at + 3) - 0xDC00));
                at += 6;
                continue;
            }
            utils::append_utf8(out, 0xFFFD);
            at += 3;
        } else if (trailing_half_at(joined, at)) {
            utils::append_utf8(out, 0xFFFD);
            at += 3;
        } else {
            out.push_back(joined[at++]);
        }
    }
    return out;
}

enum class Phase : std::uint8_t {
    Headers,     // waiting for the status, under the header limit
    Streaming,   // a status from 200 to 299: reading events under the limits
    FailureBody, // any other status: reading the body's first bytes as the error's text
};

// How the streaming phase ended, when it was decided inside a callback.
// Nothing means "failed" has no value: the stream ended without failure.
struct Outcome {
    std::optional<ChatError> failure;
};

using Clock = std::chrono::steady_clock;

// Everything one transfer's callbacks share. Callbacks run on the thread
// that performs the transfer, so nothing here needs a lock.
struct Transfer {
    Transfer(const AppHandle& app, const std::string& conversation_id, const CancelReceiver& cancel,
             StreamLimits limits, CURL* curl)
        : app(app), conversation_id(conversation_id), cancel(cancel), limits(limits), curl(curl) {}

    const AppHandle& app;
    const std::string& conversation_id;
    const CancelReceiver& cancel;
    StreamLimits limits;
    CURL* curl;

    Phase phase = Phase::Headers;
    long status = 0;
    // The raw "Retry-After" value of the final header block, if it had one.
    std::string retry_after;
    std::string failure_body;
    // The failure body was cut short on purpose (its limit of bytes or of
    // silence), so what was read is the error's text despite the transfer's
    // own error.
    bool failure_body_cut = false;

    Clock::time_point sent = Clock::now();

    Clock::time_point streaming_since{};
    Clock::time_point last_piece{};
    Utf8Decoder decoder;
    std::string line; // one buffer for the whole stream, emptied after each line
    std::size_t answer_bytes = 0; // answer text handed to the batcher so far
    std::string held_half; // a leading surrogate half that ended the last chunk text
    bool end_line_seen = false;
    ChunkBatcher batcher{models::DEFAULT_CHUNK_THRESHOLD};
    std::string held; // batches joined while chunk events wait out their interval
    Clock::time_point last_chunk_event{};
    std::optional<TokenUsage> usage;
    std::optional<Outcome> outcome;

    void enter_phase() {
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        if (status >= 200 && status <= 299) {
            phase = Phase::Streaming;
            streaming_since = last_piece = Clock::now();
            // The streaming phase opens with a cancel check, before its
            // first wait, like every wait after it.
            if (cancel.cancelled())
                outcome = Outcome{};
        } else {
            phase = Phase::FailureBody;
            last_piece = Clock::now();
        }
    }

    // The checks while no status has come: the cancel signal, then the
    // header limit. True when the stream has reached its outcome.
    bool check_waiting_for_status() {
        if (cancel.cancelled()) {
            outcome = Outcome{};
            return true;
        }
        if (Clock::now() - sent >= limits.headers) {
            outcome = Outcome{models::create_timeout_error("Header timeout: no response received within " +
                                                           std::to_string(limits.headers.count()) + " seconds")};
            return true;
        }
        return false;
    }

    // The checks while a failure body is read: the cancel signal, then the
    // idle limit, which ends the body with what was read.
    bool check_failure_body() {
        if (cancel.cancelled()) {
            outcome = Outcome{};
            return true;
        }
        if (Clock::now() - last_piece >= limits.idle) {
            failure_body_cut = true;
            return true;
        }
        return false;
    }

    // Keeps at most ERROR_BODY_LIMIT bytes of a failure body; false once
    // the limit is reached, which ends the transfer.
    bool keep_failure_bytes(std::string_view bytes) {
        last_piece = Clock::now();
        std::size_t room = models::ERROR_BODY_LIMIT - failure_body.size();
        failure_body.append(bytes.substr(0, room));
        if (failure_body.size() >= models::ERROR_BODY_LIMIT) {
            failure_body_cut = true;
            return false;
        }
        return true;
    }

    // Whether the line the body ended inside is the stream's end all the
    // same (an end line, or the bare end marker some backends send).
    bool last_line_ends_stream() const {
        if (line == "data: [DONE]")
            return true;
        auto value = parse_data_line(line);
        return value && is_end_line(*value);
    }

    void handle_line() {
        if (line == "data: [DONE]") {
            // Not JSON, but the end marker some backends send.
            end_line_seen = true;
            outcome = Outcome{};
            return;
        }
        if (auto error = models::parse_sse_error(line)) {
            outcome = Outcome{std::move(*error)};
            return;
        }
        auto value = parse_data_line(line);
        if (!value)
            return;
        if (is_end_line(*value)) {
            end_line_seen = true;
            outcome = Outcome{};
            return;
        }
        if (auto text = parse_sse_line(*value))
            add_text(join_surrogate_halves(held_half, *text));
        if (auto found = parse_usage_info(*value))
            usage = *found;
    }

    // Passes `text` on, as far as the answer's limit allows; the text that
    // reaches the limit ends the stream.
    void add_text(std::string_view text) {
        std::size_t room = models::ANSWER_LIMIT - answer_bytes;
        bool over = text.size() > room;
        if (over) {
            // Never end inside a character.
            while (room > 0 && (static_cast<unsigned char>(text[room]) & 0xC0) == 0x80)
                --room;
            text = text.substr(0, room);
        }
        answer_bytes += text.size();
        if (auto chunk = batcher.add_token(text)) {
            held += chunk->content;
            send_held(false);
        }
        if (over)
            outcome = Outcome{models::create_answer_too_long_error(
                "Answer limit of " + std::to_string(models::ANSWER_LIMIT) + " bytes reached")};
    }

    // Sends the held batches once the interval since the last chunk event has
    // passed, or at once with `now`.
    void send_held(bool now) {
        if (held.empty())
            return;
        auto at = Clock::now();
        if (!now && at - last_chunk_event < CHUNK_EVENT_INTERVAL)
            return;
        models::emit_chunk_event(app, conversation_id, {std::move(held), false});
        held.clear();
        last_chunk_event = at;
    }

    // The stream's last chunk: the held batches and the batcher's rest, as
    // one chunk with done true, or nothing when neither holds text.
    std::optional<models::StreamChunk> final_chunk() {
        if (!held_half.empty()) {
            held_half.clear();
            add_text("\xEF\xBF\xBD"); // a leading half whose other half never came
        }
        auto rest = batcher.flush();
        if (held.empty())
            return rest;
        models::StreamChunk chunk{std::move(held), true};
        held.clear();
        if (rest)
            chunk.content += rest->content;
        return chunk;
    }

    void handle_piece(std::string_view bytes) {
        std::string text = decoder.decode(bytes);
        for (char c : text) {
            if (c == '\n') {
                if (!line.empty()) {
                    handle_line();
                    line.clear();
                    if (outcome)
                        return; // the rest of this piece is not used
                }
            } else if (c != '\r') {
                if (line.size() >= models::LINE_LIMIT) {
                    outcome = Outcome{models::create_answer_too_long_error(
                        "Line limit of " + std::to_string(models::LINE_LIMIT) + " bytes reached without a line end")};
                    return;
                }
                line.push_back(c);
            }
        }
    }

    // The checks made before each wait for the next piece, in their order:
    // the cancel signal, then the total limit, then (while waiting) the
    // idle limit. True when the stream has reached its outcome.
    bool check_before_wait(bool waiting) {
        if (cancel.cancelled()) {
            outcome = Outcome{};
            return true;
        }
        auto now = Clock::now();
        if (now - streaming_since >= limits.total) {
            outcome = Outcome{models::create_timeout_error("Total timeout: " + std::to_string(limits.total.count()) +
                                                           " seconds exceeded")};
            return true;
        }
        if (waiting && now - last_piece >= limits.idle) {
            outcome = Outcome{models::create_timeout_error("Idle timeout: no data received for " +
                                                           std::to_string(limits.idle.count()) + " seconds")};
            return true;
        }
        return false;
    }

    // Exceptions must not cross libcurl's C frames: a failure inside a
    // callback ends the stream as a read failure instead.
    void fail_from_exception(const char* what) {
        if (!outcome)
            outcome = Outcome{models::create_network_error(std::string("Stream error: ") + what)};
    }
};

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
    auto& transfer = *static_cast<Transfer*>(user);
    std::string_view header(data, size * count);
    if (header.starts_with("HTTP/"))
        transfer.retry_after.clear(); // a new block: an earlier block's wait is not this reply's
    constexpr std::string_view RETRY_AFTER = "retry-after:";
    if (header.size() > RETRY_AFTER.size() &&
        std::equal(RETRY_AFTER.begin(), RETRY_AFTER.end(), header.begin(),
                   [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); }))
        transfer.retry_after = std::string(header.substr(RETRY_AFTER.size(), 128));
    if (header == "\r\n" || header == "\n") {
        // The end of one header block. A 1xx block is followed by the real one.
        long status = 0;
        curl_easy_getinfo(transfer.curl, CURLINFO_RESPONSE_CODE, &status);
        if (status >= 200)
            transfer.enter_phase();
    }
    return transfer.outcome ? 0 : size * count;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto& transfer = *static_cast<Transfer*>(user);
    const std::size_t length = size * count;
    try {
        if (transfer.phase == Phase::Headers)
            transfer.enter_phase();
        if (transfer.phase == Phase::FailureBody) {
            if (transfer.outcome)
                return 0;
            return transfer.keep_failure_bytes(std::string_view(data, length)) ? length : 0;
        }
        if (transfer.outcome)
            return 0;
        transfer.handle_piece(std::string_view(data, length));
        if (transfer.outcome)
            return 0; // stop reading: the outcome is decided
        transfer.last_piece = Clock::now();
        if (transfer.check_before_wait(false))
            return 0;
        return length;
    } catch (const std::exception& e) {
        transfer.fail_from_exception(e.what());
    } catch (...) {
        transfer.fail_from_exception("unexpected failure");
    }
    return 0;
}

// libcurl calls this often while data flows and about once a second while
// the backend is silent, from connecting on, which is what bounds the waits
// and lets a cancel end a stream in any phase without waiting for a limit.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto& transfer = *static_cast<Transfer*>(user);
    if (transfer.outcome || transfer.failure_body_cut)
        return 1;
    try {
        switch (transfer.phase) {
        case Phase::Headers: return transfer.check_waiting_for_status() ? 1 : 0;
        case Phase::FailureBody: return transfer.check_failure_body() ? 1 : 0;
        case Phase::Streaming:
            if (transfer.check_before_wait(true))
                return 1;
            transfer.send_held(false); // batches held back by a burst go out while the backend pauses
            return 0;
        }
        return 0;
    } catch (...) {
        transfer.fail_from_exception("unexpected failure");
        return 1;
    }
}

struct CurlHandle {
    CURL* curl = curl_easy_init();
    curl_slist* headers = nullptr;
    ~CurlHandle() {
        curl_slist_free_all(headers);
        if (curl)
            curl_easy_cleanup(curl);
    }
};

// Runs the transfer of `curl` to its end and answers its result. The
// transfer waits for the network in a multi handle's poll, which a cancel
// wakes: a Stop reaches the connection at once in every phase, while the
// backend streams, while it is silent and before it has answered, instead
// of at libcurl's next progress call (about a second while a backend is
// silent). The progress callback still bounds the waits.
CURLcode perform_transfer(CURL* curl, Transfer& transfer, const CancelReceiver& cancel) {
    CURLM* multi = curl_multi_init();
    if (!multi)
        return curl_easy_perform(curl);
    curl_multi_add_handle(multi, curl);
    cancel.on_cancel([multi] { curl_multi_wakeup(multi); });
    CURLcode rc = CURLE_OK;
    for (;;) {
        int running = 0;
        if (curl_multi_perform(multi, &running) != CURLM_OK) {
            rc = CURLE_FAILED_INIT;
            break;
        }
        if (running == 0) {
            int left = 0;
            while (CURLMsg* message = curl_multi_info_read(multi, &left))
                if (message->msg == CURLMSG_DONE && message->easy_handle == curl)
                    rc = message->data.result;
            break;
        }
        if (cancel.cancelled()) {
            if (!transfer.outcome)
                transfer.outcome = Outcome{};
            rc = CURLE_ABORTED_BY_CALLBACK;
            break;
        }
        if (curl_multi_poll(multi, nullptr, 0, 250, nullptr) != CURLM_OK) {
            rc = CURLE_FAILED_INIT;
            break;
        }
    }
    cancel.on_cancel({});
    curl_multi_remove_handle(multi, curl);
    curl_multi_cleanup(multi);
    return rc;
}

void init_curl_once() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

} // namespace

void stream_chat(const AppHandle& app, const ChatRequest& request, CancelReceiver cancel,
                 const ChatBackendSettings& settings, StreamLimits limits) {
    const std::string conversation_id = request.conversation_id;
    log::debug(target, "Starting chat stream for conversation: {} (model {})", conversation_id, request.model);

    // Whatever the backend wrote may echo the credentials sent to it.
    auto scrubbed = [&settings](ChatError error) {
        error.message = models::redact_secrets(error.message, settings.token);
        if (error.details)
            error.details = models::redact_secrets(*error.details, settings.token);
        return error;
    };
    // A failure before any event line was read: the error, then the clean-up.
    auto fail_before_streaming = [&](const ChatError& raw) {
        ChatError error = scrubbed(raw);
        log::warn(target, "Chat request for conversation {} failed: {} ({})", conversation_id, error.code,
                  error.details.value_or(""));
        models::emit_error_event(app, conversation_id, error);
        unregister_stream(conversation_id, cancel);
    };
    // A cancel before any event line was read ends the stream as every
    // cancel does: nothing to flush, a done event without usage.
    auto cancelled_before_streaming = [&] {
        unregister_stream(conversation_id, cancel);
        log::debug(target, "Chat stream for conversation {} cancelled before its reply", conversation_id);
        models::emit_done_event(app, conversation_id, TokenUsage{});
    };

    init_curl_once();
    CurlHandle handle;
    if (!handle.curl) {
        fail_before_streaming(models::create_network_error("Failed to create HTTP client"));
        return;
    }
    CURL* curl = handle.curl;
    const std::string url = settings.base_url + std::string(COMPLETION_PATH);
    const std::string body = build_request_body(request);
    const std::string authorization = "Authorization: Bearer " + settings.token;
    handle.headers = curl_slist_append(handle.headers, authorization.c_str());
    handle.headers = curl_slist_append(handle.headers, "Content-Type: application/json");
    // Without this, libcurl asks a large prompt's server for leave to send
    // first and waits for an answer that many servers never give.
    handle.headers = curl_slist_append(handle.headers, "Expect:");

    Transfer transfer(app, conversation_id, cancel, limits, curl);
    char error_text[CURL_ERROR_SIZE] = {};

    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, handle.headers);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, "Nimbrel/1.0");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error_text);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &on_header);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &on_body);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &on_progress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);

    CURLcode rc = perform_transfer(curl, transfer, cancel);
    std::string client_error = error_text[0] ? std::string(error_text) : std::string(curl_easy_strerror(rc));

    if (transfer.phase == Phase::Headers && rc == CURLE_OK)
        transfer.enter_phase(); // a reply without a body
    if (transfer.phase == Phase::Headers || transfer.phase == Phase::FailureBody) {
        if (transfer.outcome && !transfer.outcome->failure) {
            cancelled_before_streaming();
            return;
        }
        if (transfer.outcome) {
            fail_before_streaming(*transfer.outcome->failure);
            return;
        }
    }
    if (transfer.phase == Phase::Headers) {
        fail_before_streaming(models::create_network_error(client_error));
        return;
    }
    if (transfer.phase == Phase::FailureBody) {
        std::optional<std::string> failure_body;
        if (rc == CURLE_OK || transfer.failure_body_cut)
            failure_body = models::redact_secrets(transfer.failure_body, settings.token);
        auto status = static_cast<std::uint16_t>(std::clamp(transfer.status, 0L, 65535L));
        fail_before_streaming(
            models::build_http_error(status, failure_body, models::parse_retry_after(transfer.retry_after, std::time(nullptr))));
        return;
    }

    // A reply that ends without its end line lacks the rest of the answer,
    // however it ended: in the middle of a line, at a line end, or with a
    // broken connection once text had come. Before any text, a broken
    // connection is the network's failure.
    std::optional<ChatError> failure;
    if (transfer.outcome)
        failure = std::move(transfer.outcome->failure);
    else if (rc != CURLE_OK && transfer.answer_bytes == 0)
        failure = models::create_network_error("Stream error: " + client_error);
    else if (rc != CURLE_OK)
        failure = models::create_answer_cut_error("Stream error: " + client_error);
    else if (transfer.decoder.holds_bytes() || (!transfer.line.empty() && !transfer.last_line_ends_stream()))
        failure = models::create_answer_cut_error("Stream closed in the middle of a line");
    else if (transfer.line.empty())
        failure = models::create_answer_cut_error("Stream closed without its end line");

    unregister_stream(conversation_id, cancel);
    if (auto rest = transfer.final_chunk())
        models::emit_chunk_event(app, conversation_id, *rest);
    if (failure) {
        ChatError error = scrubbed(*failure);
        log::warn(target, "Chat stream for conversation {} failed: {} ({})", conversation_id, error.code,
                  error.details.value_or(""));
        models::emit_error_event(app, conversation_id, error);
    } else {
        log::debug(target, "Chat stream for conversation {} complete", conversation_id);
        models::emit_done_event(app, conversation_id, transfer.usage.value_or(TokenUsage{}));
    }
}

} // namespace nimbrel_app_lib::features::llm_chat::service
