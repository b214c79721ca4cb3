#pragma once

// What the start page's first screen will show, told to the page before any
// of its code runs, so that the page can paint that screen at once: marks
// set on the document's root element ("first-run", "cards", "help").

#include <filesystem>
#include <string>

namespace nimbrel_app_lib::features::home {

// "first-run" when the data folder holds no people file yet (the welcome);
// "cards" when the people file lists at least one record (the grid of
// cards); "help" unless the settings file turns help banners off. Marks are
// only given when they are sure: a people file that exists, even an empty or
// an unreadable one, gets no "first-run", one that lists nobody or cannot be
// read no "cards", and the pages decide themselves.
std::string start_screen_marks(const std::filesystem::path& data_dir);

} // namespace nimbrel_app_lib::features::home
