// Any bytes as a typed date: reading and checking it must give a packed
// date of four bytes and a truth value, whatever the clock's year.
#include <cstdint>
#include <string>

#include "platform/system.h"
#include "text/dates.h"
#include "text/packed.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    // The first byte picks the current year, the rest is the typed text.
    platform::LocalTime now;
    now.year = 1900 + data[0];
    platform::setClock(now);
    std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    std::string p = parseDate(text);
    if (p.size() != 4) __builtin_trap();
    std::int16_t invalid = isInvalidDateText(text);
    if (invalid != 0 && invalid != -1) __builtin_trap();
    std::int16_t w = weekdayOf(p);
    if (w < 1 || w > 7) __builtin_trap();
    if (dateDifference(p, packDigits("20240101"), "D") < 0) __builtin_trap();
    std::string entry = dateToEntryText(p);
    if (!entry.empty() && entry.size() != 6 && entry.size() != 8) __builtin_trap();
    if (formatDate(p, 0, "dma").size() != 10) __builtin_trap();
    if (formatDate(p, 1, "dma").size() != 11) __builtin_trap();
    formatDate(p, 2, "dma");
    return 0;
}
