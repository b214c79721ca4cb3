// The process entry: everything happens in the application's run routine.
#include "nimbrel_app/run.hpp"

int main() { return nimbrel_app_lib::run(); }
