// The process entry: everything happens in the application's run routine.
#include "nimbrel_app/run.hpp"

// The version is the executable's own, so that a build of another version
// is only a relink of this file.
int main() { return nimbrel_app_lib::run(NIMBREL_VERSION); }
