// The test programs take the locale their environment names, as the window
// does through its toolkit, so that scripts/test can run the report suites
// once more under a comma locale (LC_ALL=tr_TR.UTF-8).

#include <clocale>
#include <cstdio>

namespace {

const bool environment_locale_taken = [] {
    if (std::setlocale(LC_ALL, "") == nullptr) {
        std::fprintf(stderr, "the locale the environment names is not installed; tests run in C\n");
        return false;
    }
    return true;
}();

} // namespace
