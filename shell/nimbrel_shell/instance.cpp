#include "nimbrel_shell/instance.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "nimbrel_core/logging/log.hpp"
#include "nimbrel_shell/window.hpp"
#include "nimbrel_shell/window_impl.hpp"

namespace nimbrel_shell {

namespace log = nimbrel_core::logging;

namespace {
constexpr std::string_view target = window_log_target;
} // namespace

std::string application_id(std::string_view identifier, const std::filesystem::path& data_dir) {
    // FNV-1a over the folder's path: stable from run to run, and a folder of
    // its own (a test's XDG_DATA_HOME) gets an application of its own.
    std::uint64_t hash = 14695981039346656037ULL;
    for (unsigned char c : data_dir.lexically_normal().string()) {
        hash ^= c;
        hash *= 1099511628211ULL;
    }
    char element[24];
    std::snprintf(element, sizeof element, "f%016llx", static_cast<unsigned long long>(hash));
    std::string id = std::string(identifier) + "." + element;
    return g_application_id_is_valid(id.c_str()) ? id : std::string("com.larkspan.nimbrel.") + element;
}

// Held for the life of the process: the lock on the data folder's lock file,
// taken by the one process that owns the folder's stores. Where no session
// bus makes the application unique, it is what keeps a second process from
// writing over the first one's files. O_CLOEXEC lets a restart in place
// (exec) take it again.
std::expected<nimbrel_core::base::Fd, std::string> lock_data_folder(const std::filesystem::path& data_dir) {
    std::error_code ec;
    std::filesystem::create_directories(data_dir, ec);
    const std::filesystem::path file = data_dir / ".instance.lock";
    nimbrel_core::base::Fd fd(::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    if (!fd) {
        // A folder nobody can write to holds no stores to lose either.
        log::warn(target, "Cannot open the instance lock {}: {}", file.string(), std::strerror(errno));
        return nimbrel_core::base::Fd();
    }
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
        int error = errno;
        fd.reset();
        if (error == EWOULDBLOCK)
            return std::unexpected(std::string("another Nimbrel window is already open on this data folder"));
        log::warn(target, "Cannot lock {}: {}", file.string(), std::strerror(error));
        return nimbrel_core::base::Fd();
    }
    return fd;
}

void refuse_second_launch(GtkApplication* app, const std::string& reason, const std::filesystem::path& data_dir) {
    std::fprintf(stderr, "Nimbrel: %s (%s); close it, or switch to that window, before starting Nimbrel again\n",
                 reason.c_str(), data_dir.c_str());
    std::string headline = reason;
    if (!headline.empty())
        headline[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(headline[0])));
    GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR, GTK_BUTTONS_CLOSE, "%s",
                                               headline.c_str());
    // A folder's name need not be UTF-8; the label needs it to be.
    gchar* folder = g_filename_display_name(data_dir.c_str());
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog),
                                             "Close it, or switch to that window, before starting Nimbrel again.\n\n"
                                             "Data folder: %s",
                                             folder);
    g_free(folder);
    gtk_window_set_title(GTK_WINDOW(dialog), "Nimbrel is already open");
    // Held by the application, which ends when the dialog is closed.
    gtk_window_set_application(GTK_WINDOW(dialog), app);
    g_signal_connect(dialog, "response", G_CALLBACK(gtk_widget_destroy), nullptr);
    gtk_widget_show_all(dialog);
    gtk_window_present(GTK_WINDOW(dialog));
}

void show_start_failure(const std::string& reason) {
    std::fprintf(stderr, "Nimbrel: %s\n", reason.c_str());
    if (!gtk_init_check(nullptr, nullptr))
        return;
    GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR, GTK_BUTTONS_CLOSE, "%s",
                                               "Nimbrel cannot start");
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", reason.c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), "Nimbrel cannot start");
    gtk_dialog_run(GTK_DIALOG(dialog));
    gtk_widget_destroy(dialog);
}

} // namespace nimbrel_shell
