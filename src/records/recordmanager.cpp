/*
 * Passes every record manager call on unchanged, counting record reads as it goes; only an open or
 * a create first has its file name turned into the host's form.
 */
#include "records/recordmanager.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/files.h"
#include "recman.h"

std::int64_t recordReadCount = 0;

namespace {

bool readsARecord(std::int16_t operation) {
    // Lock biases are multiples of 100, so the remainder is the plain operation: 205 counts as 5,
    // a read.
    const int base = operation % 100;
    return (base >= OP_GET_EQUAL && base <= 13) || base == OP_GET_DIRECT || (base >= 33 && base <= 35);
}

}  // namespace

void holdRecordPicture(bool hold) { recmanHoldPicture(hold); }

std::int16_t recordManagerCall(std::int16_t operation, unsigned char* positionBlock, void* dataBuffer,
                               std::uint32_t* dataLength, void* keyBuffer, std::int16_t keyLength,
                               std::int16_t keyNumber) {
    if (readsARecord(operation)) ++recordReadCount;
    if (operation != OP_OPEN && operation != OP_CREATE)
        return recmanCall(operation, positionBlock, dataBuffer, dataLength, keyBuffer, keyLength, keyNumber);

    // The file name: the system's form in, the operating system's out.
    const char* key = static_cast<const char*>(keyBuffer);
    std::size_t n = 0;
    while (n < static_cast<std::size_t>(keyLength > 0 ? keyLength : 0) && key[n] != '\0') ++n;
    std::string host = platform::hostPath(std::string(key, n));
    std::string nameBuffer = host;
    // Zero-filled to at least KEY_BUFFER_SIZE with room for a terminator; the length passed leaves
    // the terminator out.
    nameBuffer.resize(std::max<std::size_t>(host.size() + 1, KEY_BUFFER_SIZE), '\0');
    std::int16_t status = recmanCall(operation, positionBlock, dataBuffer, dataLength, nameBuffer.data(),
                                     static_cast<std::int16_t>(host.size()), keyNumber);
    return status;
}
