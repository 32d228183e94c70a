// Any mask or picture with any value: the result always has the mask's or
// the picture's length (an amount within a room: from the picture's length
// up to the room); the typed-number check gives a truth value.
#include <cstdint>
#include <cstring>
#include <string>

#include "session/session.h"
#include "text/mask.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The first 8 bytes are the value (any bit pattern: NaN and infinities
    // included), the next byte the currency (low bit) and the room (the
    // rest), the rest the mask.
    if (size < 9) return 0;
    double value;
    std::memcpy(&value, data, sizeof value);
    currency.currentCurrency = (data[8] & 1) ? "P" : "E";
    std::string mask(reinterpret_cast<const char*>(data + 9), size - 9);
    if (formatWithMask(mask, value).size() != mask.size()) __builtin_trap();
    if (formatAmount(mask, value).size() != mask.size()) __builtin_trap();
    const std::size_t room = mask.size() + (data[8] >> 1);
    const std::size_t within = formatAmountWithin(mask, value, room).size();
    if (within < mask.size() || within > room) __builtin_trap();
    std::int16_t invalid = isInvalidNumberText(mask, mask.substr(0, mask.size() / 2));
    if (invalid != 0 && invalid != -1) __builtin_trap();
    return 0;
}
