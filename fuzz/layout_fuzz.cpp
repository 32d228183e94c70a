// Paragraph layout of any text, any indent and any width above the indent.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "text/packed.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return 0;
    std::int16_t indent = static_cast<std::int8_t>(data[0]) / 4;
    std::int16_t width = static_cast<std::int16_t>(std::abs(indent) + 1 + data[1] % 120);
    const char modes[] = "ELINDRCABx";
    std::string mode(1, modes[data[2] % (sizeof modes - 1)]);
    std::string text(reinterpret_cast<const char*>(data + 3), size - 3);
    std::string laid = text;
    layoutParagraph(laid, indent, width, mode);
    // Every character of the text appears at most once per output line, so
    // the output can never be wildly longer than the lines it makes.
    if (laid.size() > (text.size() + 1) * static_cast<std::size_t>(width + std::abs(indent) + 2)) __builtin_trap();
    return 0;
}
