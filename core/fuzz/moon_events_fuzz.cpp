// Fuzzes the Moon event parser with arbitrary listings, then runs the
// void-of-course detector on whatever events it read.
#include "fuzz_support.hpp"
#include "nimbrel_core/astrolog/voc_parser.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto events = nimbrel_core::astrolog::voc_parser::parse_moon_events(fuzz_input(data, size));
    nimbrel_core::astrolog::voc_parser::detect_voc_periods(events);
    return 0;
}
