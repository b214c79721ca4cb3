// Fuzzes the wheel chart parser with arbitrary chart texts.
#include "fuzz_support.hpp"
#include "nimbrel_core/astrolog/wheel_parser.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    (void)nimbrel_core::astrolog::wheel_parser::parse_wheel_chart(fuzz_input(data, size));
    return 0;
}
