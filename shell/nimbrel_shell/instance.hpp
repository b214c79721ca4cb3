#pragma once
#include "nimbrel_core/base/fd.hpp"

// One window per data folder: the application id the session bus knows it
// by (declared in window.hpp), the folder's lock for where there is no bus,
// and what a launch that finds the folder taken tells the user.

#include <gtk/gtk.h>

#include <expected>
#include <filesystem>
#include <string>

namespace nimbrel_shell {

// Takes the lock on the data folder's lock file, to be held for the life of
// the process: the open file, -1 when the folder has no lock to take (it
// cannot be written), or the reason it is taken by another process.
[[nodiscard]] std::expected<nimbrel_core::base::Fd, std::string> lock_data_folder(const std::filesystem::path& data_dir);

// Tells the user that `data_dir` is taken (`reason`): a line on standard
// error, and a dialog, since a launch from the desktop has no terminal.
// The dialog belongs to `app`, which keeps running until it is closed.
void refuse_second_launch(GtkApplication* app, const std::string& reason, const std::filesystem::path& data_dir);

// Tells the user why the application cannot start at all (`reason`, a
// sentence or two): a line on standard error and, when a display can be
// opened, a dialog that this call waits on, since a launch from the desktop
// has no terminal. For failures before the window exists.
void show_start_failure(const std::string& reason);

} // namespace nimbrel_shell
