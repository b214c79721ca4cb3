// Fuzzes the void-of-course detector directly with event lists whose dates
// and times are arbitrary texts: each input line is "kind|date|time", the
// kind being v (marker), s (sign change) or anything else (aspect).
#include <vector>

#include "fuzz_support.hpp"
#include "nimbrel_core/astrolog/voc_parser.hpp"

using namespace nimbrel_core::astrolog::voc_parser;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text = fuzz_input(data, size);
    std::vector<MoonEvent> events;
    while (!text.empty()) {
        auto nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        text = nl == std::string_view::npos ? std::string_view{} : text.substr(nl + 1);
        auto bar1 = line.find('|');
        auto bar2 = bar1 == std::string_view::npos ? bar1 : line.find('|', bar1 + 1);
        if (bar2 == std::string_view::npos)
            continue;
        MoonEvent e{std::string(line.substr(bar1 + 1, bar2 - bar1 - 1)), std::string(line.substr(bar2 + 1)), Aspect{}};
        if (line.starts_with("v"))
            e.kind = VoidOfCourse{"1:00"};
        else if (line.starts_with("s"))
            e.kind = SignChange{"Aries", "Taurus"};
        events.push_back(std::move(e));
    }
    detect_voc_periods(events);
    return 0;
}
