// Random keys and clicks through the module's whole run loop: form,
// confirmation, buildings list, help, calendar and calculator on the
// in-memory console, the listing step replaced by a recorder. Every check
// of tests/support/form_loop_monkey.h holds after every key.
#include <cstdint>
#include <cstdio>

#include "form_loop_monkey.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string started = testing_support::startFormLoopMonkey();
    if (!started.empty()) {
        std::fprintf(stderr, "%s\n", started.c_str());
        __builtin_trap();
    }
    const std::string failure = testing_support::runFormLoopMonkey(data, size);
    if (!failure.empty()) {
        std::fprintf(stderr, "%s\n", failure.c_str());
        __builtin_trap();
    }
    return 0;
}
