/*
 * Swaps the process-wide TZ variable in the constructor and puts the earlier state back in the
 * destructor.
 */
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

// Sets the machine's zone ($TZ) for the test's lifetime.
class MachineZone {
public:
    explicit MachineZone(const char* zone) {
        if (const char* old = std::getenv("TZ"))
            old_ = old;
        ::setenv("TZ", zone, 1);
    }
    ~MachineZone() {
        if (old_)
            ::setenv("TZ", old_->c_str(), 1);
        else
            ::unsetenv("TZ");
    }
    MachineZone(const MachineZone&) = delete;
    MachineZone& operator=(const MachineZone&) = delete;

private:
    // Empty means TZ was unset before, which differs from set to an empty string.
    std::optional<std::string> old_;
};
