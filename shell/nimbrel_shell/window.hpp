#pragma once

// The desktop window: a GTK window holding one WebKitGTK view that shows
// the embedded web application on the "nimbrel" scheme and talks to the
// native side through a small bridge (`window.__NIMBREL__.invoke`).

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "nimbrel_core/json/value.hpp"
#include "nimbrel_shell/updater.hpp"

namespace nimbrel_shell {

struct ShellConfig {
    std::string product_name = "Nimbrel";
    std::string version = "0.9.1";
    std::string identifier;
    std::filesystem::path data_dir;
    int width = 1440, height = 900;
    int min_width = 1280, min_height = 680;
    // Origins (scheme://host[:port]) the pages' fetch may reach.
    std::vector<std::string> fetch_origins;
    // A script run in the page after it loads, for end-to-end tests.
    std::optional<std::string> test_script;
    // The installed program, resolved at start-up; a restart runs it.
    std::filesystem::path executable;
    // Where updates come from and go; without it the updater's commands fail.
    std::optional<updater::UpdaterConfig> updater;
    // Marks for the start page's root element (say "first-run help"), asked
    // each time the start page is served: from them the page paints its
    // first screen before its code has run.
    std::function<std::string()> start_marks;
};

// Answers one call: `ok` with JSON text, or an error text (sent to the page
// as a JSON string).
using Reply = std::function<void(bool ok, const std::string& value)>;

// Called for every command the pages invoke that is not the shell's own;
// returns false when no command has the name.
using Dispatcher = std::function<bool(const std::string& command, std::optional<nimbrel_core::json::Value> args,
                                      Reply reply)>;

class Shell {
public:
    Shell(ShellConfig config, Dispatcher dispatcher);
    ~Shell();
    Shell(const Shell&) = delete;
    Shell& operator=(const Shell&) = delete;

    // Shows the window and runs the event loop until the window closes;
    // `hook` runs once, a moment after the page has loaded (when its first
    // screen is out). Returns the process exit code.
    int run(const std::function<void()>& hook);

    // Sends an event to the page's listeners; safe from any thread.
    void emit(const std::string& event, const std::string& payload_json);

    // Whether this process holds the data folder's lock: false before the
    // window exists and where the lock file could not be opened or locked
    // (a read-only or network folder), when another process may be writing
    // in the folder.
    bool holds_data_folder_lock() const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

// The application id under which the session bus knows the window of one
// data folder: `identifier` with an element derived from the folder.
std::string application_id(std::string_view identifier, const std::filesystem::path& data_dir);

// The Content-Security-Policy of the pages, allowing the page's own inline
// scripts by their SHA-256 hashes.
std::string content_security_policy(const std::string& index_html);

// The same policy as a document carries it in its own head: without
// frame-ancestors, which only a response header can hold.
std::string document_security_policy(const std::string& index_html);

// The header's policy made from the document's: with frame-ancestors.
std::string header_security_policy(std::string_view document_policy);

// The page with `policy` as its first element in the head, so that it
// governs every script and style after it; nothing for a page without a
// head or a policy that could end its attribute (such a page must not go
// out without its policy).
std::optional<std::string> with_document_policy(std::string html, std::string_view policy);

// The font family system-ui stands for on this system, as fontconfig
// resolves the generic name through its configuration (the first installed
// of the interface fonts it lists, such as Cantarell, else the sans-serif
// face); empty when fontconfig finds none.
std::string interface_font_family();

// The page with `family` named as its interface font (the --ui-font
// property its styles use before system-ui). A family whose name holds
// anything but letters, digits, blanks, hyphens, underscores and full stops
// is left out, so that no name can change the styles or the markup.
std::string name_interface_font(std::string html, std::string_view family);

// The page with `marks` as the data-start attribute of its root element.
// Marks are words of lower-case letters and hyphens; anything else is left
// out, so that no mark can change the markup.
std::string mark_start_page(std::string html, std::string_view marks);

} // namespace nimbrel_shell
