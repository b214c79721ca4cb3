#pragma once

#include <clocale>
#include <locale>
#include <stdexcept>
#include <string>

// Sets the C and C++ locales of the whole process to `name` for the test's
// lifetime, as a user's desktop does: the window's toolkit calls
// setlocale(LC_ALL, ""), and with de_DE or tr_TR printf and strtod then
// write and read a decimal comma and toupper leaves "i" as it is.
class UserLocale {
public:
    explicit UserLocale(const char* name) : old_c_(std::setlocale(LC_ALL, nullptr)), old_cpp_(std::locale()) {
        if (std::setlocale(LC_ALL, name) == nullptr)
            return;
        try {
            std::locale::global(std::locale(name));
        } catch (const std::runtime_error&) {
            std::setlocale(LC_ALL, old_c_.c_str());
            return;
        }
        active_ = true;
    }
    ~UserLocale() {
        std::locale::global(old_cpp_);
        std::setlocale(LC_ALL, old_c_.c_str());
    }
    UserLocale(const UserLocale&) = delete;
    UserLocale& operator=(const UserLocale&) = delete;

    // False when the machine lacks the locale (scripts/setup generates it).
    bool active() const { return active_; }

private:
    std::string old_c_;
    std::locale old_cpp_;
    bool active_ = false;
};

// The locales the tests hold the native side to: a decimal comma (de_DE) and
// a dotless lower-case i besides it (tr_TR).
inline constexpr const char* comma_locales[] = {"de_DE.UTF-8", "tr_TR.UTF-8"};
