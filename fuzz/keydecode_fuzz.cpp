// The terminal input decoder on arbitrary bytes, fed in pieces of the sizes
// the first byte chooses: it must neither crash nor keep more than a short
// sequence pending, and every event it gives must be well formed.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "input/key_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    std::size_t piece = 1 + data[0] % 16;
    KeyDecoder decoder;
    std::vector<InputEvent> events;
    for (std::size_t at = 1; at < size; at += piece) {
        std::size_t n = at + piece <= size ? piece : size - at;
        decodeInputBytes(decoder, std::string(reinterpret_cast<const char*>(data + at), n), events);
        if (decoder.pending.size() > 64) std::abort();
    }
    flushPendingInput(decoder, events);
    for (const InputEvent& e : events) {
        if (e.kind == EVENT_NONE) std::abort();
        if (e.kind == EVENT_KEY && e.character == 0 && e.scanCode == 0) std::abort();
        if (e.kind == EVENT_MOUSE_RELEASE && e.button != 1 && e.button != 2) std::abort();
        if (e.kind == EVENT_PASTE && e.text.size() > (1u << 16)) std::abort();
    }
    return 0;
}
