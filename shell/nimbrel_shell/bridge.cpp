// The bridge between the page and the native side: the page's half
// (`window.__NIMBREL__`), the calls that come from it and the answers and
// events that go back.

#include <optional>
#include <string>
#include <utility>

#include "nimbrel_core/json/codec.hpp"
#include "nimbrel_core/json/write.hpp"
#include "nimbrel_core/logging/log.hpp"
#include "nimbrel_core/utils/text.hpp"
#include "nimbrel_shell/events.hpp"
#include "nimbrel_shell/shell_commands.hpp"
#include "nimbrel_shell/window_impl.hpp"

namespace nimbrel_shell {

namespace json = nimbrel_core::json;
namespace utils = nimbrel_core::utils;
namespace log = nimbrel_core::logging;

// The page side of the bridge, injected before any page script runs.
const char* const page_bridge_script = R"js(
(() => {
  if (window.__NIMBREL__) return;
  const pending = new Map();
  const listeners = new Map();
  let nextCall = 1, nextListener = 1;
  const valid = (name) => typeof name === 'string' && /^[A-Za-z0-9\-/:_]+$/.test(name);
  window.__NIMBREL__ = Object.freeze({
    invoke(command, args) {
      return new Promise((resolve, reject) => {
        const id = nextCall++;
        pending.set(id, { resolve, reject });
        window.webkit.messageHandlers.nimbrel.postMessage(
          JSON.stringify({ id, command: String(command), args: args === undefined ? {} : args }));
      });
    },
    listen(event, handler) {
      if (!valid(event)) return Promise.reject('invalid event name: ' + event);
      const id = nextListener++;
      listeners.set(id, { event, handler });
      return Promise.resolve(id);
    },
    unlisten(id) { listeners.delete(id); },
    __reply(id, ok, value) {
      const call = pending.get(id);
      if (!call) return;
      pending.delete(id);
      (ok ? call.resolve : call.reject)(value);
    },
    // An answer comes as its JSON text: parsing a string costs a fraction of
    // compiling the same value written as a script (a list of ten thousand
    // people is 4 MB).
    __replyJson(id, text) {
      const call = pending.get(id);
      if (!call) return;
      pending.delete(id);
      let value;
      try {
        value = JSON.parse(text);
      } catch (err) {
        call.reject('Unreadable answer: ' + err);
        return;
      }
      call.resolve(value);
    },
    __event(event, payload) {
      for (const l of listeners.values()) if (l.event === event) l.handler(payload);
    },
  });
})();
)js";

std::string js_string(std::string_view text) {
    std::string out;
    json::append_string_literal(out, text);
    // U+2028 and U+2029 end lines in older JavaScript parsers.
    std::string safe;
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (out.compare(i, 3, "\xE2\x80\xA8") == 0) {
            safe += "\\u2028";
            i += 2;
        } else if (out.compare(i, 3, "\xE2\x80\xA9") == 0) {
            safe += "\\u2029";
            i += 2;
        } else {
            safe.push_back(out[i]);
        }
    }
    return safe;
}

namespace {

constexpr std::string_view target = window_log_target;

// The call id at the head of a message that could not be read as a whole:
// the page's side writes every call as {"id":<n>,...}, so a fault further
// on still leaves the id to answer.
std::optional<long long> leading_call_id(std::string_view text) {
    constexpr std::string_view head = "{\"id\":";
    if (!text.starts_with(head))
        return std::nullopt;
    std::size_t end = head.size();
    while (end < text.size() && end - head.size() < 15 && text[end] >= '0' && text[end] <= '9')
        ++end;
    if (end == head.size() || end == text.size() || (text[end] != ',' && text[end] != '}'))
        return std::nullopt;
    auto id = utils::parse_integer<long long>(text.substr(head.size(), end - head.size()));
    return id ? std::optional<long long>(*id) : std::nullopt;
}

// Whether `text` is a call of a store command, as the page's side writes
// every call: {"id":<n>,"command":"plugin:store|...",...}.
bool is_store_call(std::string_view text) {
    constexpr std::string_view head = "{\"id\":";
    if (!text.starts_with(head))
        return false;
    std::size_t end = head.size();
    while (end < text.size() && text[end] >= '0' && text[end] <= '9')
        ++end;
    return text.substr(end).starts_with(",\"command\":\"plugin:store|");
}

} // namespace

void Shell::Impl::run_in_page(std::string script) {
    struct Job {
        Impl* self;
        std::string script;
    };
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            auto* job = static_cast<Job*>(data);
            if (job->self->view)
                webkit_web_view_evaluate_javascript(job->self->view, job->script.c_str(),
                                                    static_cast<gssize>(job->script.size()), nullptr, nullptr, nullptr,
                                                    nullptr, nullptr);
            return G_SOURCE_REMOVE;
        },
        new Job{this, std::move(script)}, [](gpointer data) { delete static_cast<Job*>(data); });
}

void Shell::Impl::reply(long long id, bool ok, const std::string& value) {
    if (ok)
        run_in_page("window.__NIMBREL__.__replyJson(" + std::to_string(id) + ", " + js_string(value) + ");");
    else
        run_in_page("window.__NIMBREL__.__reply(" + std::to_string(id) + ", false, " + js_string(value) + ");");
}

void Shell::Impl::emit(const std::string& event, const std::string& payload) {
    if (!valid_event_name(event)) {
        log::warn(target, "Event name refused: {}", event);
        return;
    }
    run_in_page("window.__NIMBREL__.__event(" + js_string(event) + ", " + payload + ");");
}

void Shell::Impl::on_message(const std::string& raw) {
    // The page loads while the application is still finding out whether
    // this process has the data folder; until it has, nothing the page asks
    // may read or write there.
    if (!instance_lock) {
        held_messages.push_back(raw);
        return;
    }
    // A store call is read on the stores' own thread: a save of the people
    // sends the whole list, and reading that here held the window.
    if (is_store_call(raw)) {
        store_pool.submit([this, raw] { read_message(raw); });
        return;
    }
    read_message(raw);
}

void Shell::Impl::read_message(const std::string& raw) {
    // Every call the page makes waits for its answer, so one that cannot be
    // read is answered with the reason rather than left hanging.
    auto refuse = [this](std::optional<long long> id, const std::string& reason) {
        log::warn(target, "Malformed bridge message: {}", reason);
        if (id)
            reply(*id, false, "Malformed bridge message: " + reason);
    };
    // Text from a page may hold half of a surrogate pair (half an emoji from
    // a paste); it travels as U+FFFD rather than failing the call.
    const std::string text = utils::is_valid_utf8(raw) ? raw : utils::to_utf8_lossy(raw);
    auto message = json::parse(text, json::Positions::Discard, json::LoneSurrogates::Replace);
    if (!message) {
        refuse(leading_call_id(text), message.error().to_string());
        return;
    }
    if (message->kind != json::Value::Kind::Object) {
        refuse(std::nullopt, "the message is not an object");
        return;
    }
    const json::Value* id_value = message->find("id");
    const json::Value* command_value = message->find("command");
    if (!id_value || id_value->kind != json::Value::Kind::Unsigned) {
        refuse(std::nullopt, "the message carries no call id");
        return;
    }
    long long id = static_cast<long long>(id_value->unsigned_value);
    if (!command_value || command_value->kind != json::Value::Kind::String) {
        refuse(id, "the call names no command");
        return;
    }
    const std::string& command = command_value->string;
    // Moved out of the message, not copied: a store's value may be a list
    // of many thousand people.
    json::Value arguments = json::Value::object({});
    for (auto& m : message->members)
        if (m.key == "args") {
            arguments = std::move(m.value);
            break;
        }
    if (command.starts_with("plugin:")) {
        if (const ShellCommand* row = find_shell_command(command, config.test_script.has_value()))
            row->body(ShellCall{*this, arguments, id});
        else
            reply(id, false, "Command " + command + " not allowed");
        return;
    }
    bool found = dispatcher(command, std::move(arguments),
                            [this, id](bool ok, const std::string& value) { reply(id, ok, value); });
    if (!found)
        reply(id, false, "Command " + command + " not found");
}

} // namespace nimbrel_shell
