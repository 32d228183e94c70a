#include "records/access.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/byte_order.h"
#include "platform/system.h"
#include "records/datafiles.h"
#include "records/recordmanager.h"
#include "recman.h"
#include "records/recordui.h"
#include "session/session.h"
#include "text/module_texts.h"

std::string lockModeStack;

namespace {

bool takesLockBias(std::int16_t op) {
    return (op >= 5 && op <= 13) || op == 19 || (op >= 22 && op <= 24) || (op >= 33 && op <= 35);
}

// Whether a read that met another user's lock waits for it. A record lock
// stands in the way of a locking read only; a file held whole (a bulk load)
// stands in the way of every read, so a read without locks waits for it too
// instead of coming back as if there were no record.
bool waitsForLock(std::int16_t status, std::int16_t lockMode) {
    if (status == STATUS_RECORD_LOCKED) return lockMode == 1;
    if (status == STATUS_FILE_LOCKED) return lockMode != 2;
    return false;
}

// Copies what the record manager returned into the caller's record, never
// beyond the file's record length or the buffer the caller registered.
void copyToRecord(FileSlot& slot, const unsigned char* data, std::uint32_t returned) {
    if (!slot.recordAddress) return;
    std::uint32_t n = std::min<std::uint32_t>(static_cast<std::uint32_t>(std::max(slot.recordLength, 0)), returned);
    n = std::min<std::uint32_t>(n, slot.recordCapacity);
    n = std::min<std::uint32_t>(n, DATA_BUFFER_SIZE);
    std::memcpy(slot.recordAddress, data, n);
}

// The key value a read returned, as long as the file's key buffer: a key
// may hold zero bytes (a binary segment of a small number does), so it is
// not cut at the first one. A read that failed returned no key: the last
// value stays.
void keepReturnedKey(FileSlot& slot, const unsigned char* key, std::int16_t status) {
    if (status != STATUS_OK && status != STATUS_DATA_BUFFER_SHORT) return;
    const std::size_t n = std::min<std::size_t>(slot.keyBuffer.size(), KEY_BUFFER_SIZE);
    slot.keyBuffer.assign(reinterpret_cast<const char*>(key), n);
}

}  // namespace

std::string lockWaitMessage() { return moduleText(TEXT_FILE_LOCKED_WAIT); }

void callWithLockWait(int slotNumber, std::int16_t operation, std::int16_t& status) {
    FileSlot& slot = fileSlots[slotNumber];
    bool waited = false;
    std::int16_t op = operation;
    if (slot.lockMode != 0 && takesLockBias(op)) op = static_cast<std::int16_t>(op + LOCK_BIAS);
    const std::uint32_t recordLength = static_cast<std::uint32_t>(std::clamp(slot.recordLength, 0, DATA_BUFFER_SIZE));
    for (;;) {
        // The record manager is offered recordLength bytes and never reads
        // or writes past them: the record itself when its buffer holds them
        // (a walk makes this call for every record, and two copies of it
        // were a good part of the call's cost), else a copy of it, then
        // blanks.
        unsigned char copy[DATA_BUFFER_SIZE];
        const bool inPlace = slot.recordAddress != nullptr && slot.recordCapacity >= recordLength;
        unsigned char* const data = inPlace ? slot.recordAddress : copy;
        if (!inPlace) {
            const std::uint32_t copied =
                slot.recordAddress ? std::min<std::uint32_t>(recordLength, slot.recordCapacity) : 0;
            if (copied > 0) std::memcpy(copy, slot.recordAddress, copied);
            if (copied < recordLength) std::memset(copy + copied, ' ', recordLength - copied);
        }
        std::uint32_t dataLength = recordLength;

        unsigned char key[KEY_BUFFER_SIZE];
        unsigned char fill = ' ';
        if (op == OP_GET_GREATER || op == OP_GET_GREATER_OR_EQUAL) fill = 0;
        if (op == OP_GET_LESS || op == OP_GET_LESS_OR_EQUAL) fill = 255;
        const std::size_t keyLength = std::min<std::size_t>(slot.keyBuffer.size(), KEY_BUFFER_SIZE);
        // The whole buffer filled at once (a fixed size is a few wide
        // stores), then the key over its start.
        std::memset(key, fill, KEY_BUFFER_SIZE);
        std::memcpy(key, slot.keyBuffer.data(), keyLength);

        status = recordManagerCall(op, slot.positionBlock, data, &dataLength, key,
                                   static_cast<std::int16_t>(keyLength), slot.currentKey);
        if (!inPlace) copyToRecord(slot, copy, dataLength);
        slot.keyBuffer.assign(reinterpret_cast<const char*>(key), keyLength);

        if (waitsForLock(status, slot.lockMode)) {
            // The message is up from the first lock met; the retries come
            // at random times, so that terminals waiting for the same lock
            // do not all try at once.
            waited = true;
            const double r = platform::randomUniform();
            if (recordWaitGoesOn(slot.path, status, static_cast<int>(std::lround(10000.0 * r + 1.0)))) continue;
        }
        if (waited) endRecordWait();
        return;
    }
}

void findByKey(std::int16_t fileCode, std::int16_t keyNumber, const std::string& keyValue, std::int16_t mode,
               std::int16_t& status) {
    std::int16_t slotNumber = findSlot(fileCode);
    if (slotNumber <= 0) {
        status = STATUS_NOT_OPEN;
        return;
    }
    std::int16_t keyLength = 0, recordLength = 0;
    readKeyInfo(fileCode, keyNumber, keyLength, recordLength);
    if (keyLength <= 0) {
        status = STATUS_NO_SUCH_KEY;
        return;
    }
    FileSlot& slot = fileSlots[slotNumber];
    slot.currentKey = keyNumber;
    slot.keyBuffer = keyValue;
    slot.keyBuffer.resize(static_cast<std::size_t>(std::min<int>(keyLength, KEY_BUFFER_SIZE)), '\0');
    std::int16_t op = mode == 0 ? OP_GET_EQUAL : mode > 0 ? OP_GET_GREATER_OR_EQUAL : OP_GET_LESS_OR_EQUAL;
    status = 0;
    callWithLockWait(slotNumber, op, status);
    if (status == STATUS_DATA_BUFFER_SHORT) status = 0;
}

void stepRecords(std::int16_t fileCode, std::int16_t count, std::int16_t& status) {
    std::int16_t slotNumber = findSlot(fileCode);
    if (slotNumber <= 0) {
        status = STATUS_NOT_OPEN;
        return;
    }
    FileSlot& slot = fileSlots[slotNumber];
    const std::int16_t op = count >= 0 ? OP_GET_NEXT : OP_GET_PREVIOUS;
    status = 0;
    int n = std::abs(static_cast<int>(count));
    unsigned char key[KEY_BUFFER_SIZE] = {};
    while (n > 1 && status == 0) {
        unsigned char data[DATA_BUFFER_SIZE];
        std::uint32_t dataLength = DATA_BUFFER_SIZE;
        std::int16_t keyLength = 0;
        while (keyLength < KEY_BUFFER_SIZE && key[keyLength] != 0) ++keyLength;
        status = recordManagerCall(op, slot.positionBlock, data, &dataLength, key, keyLength, slot.currentKey);
        keepReturnedKey(slot, key, status);
        if (status == STATUS_DATA_BUFFER_SHORT) status = 0;
        --n;
    }
    if (n == 1 && status == 0) {
        callWithLockWait(slotNumber, op, status);
        if (status == STATUS_DATA_BUFFER_SHORT) status = 0;
    }
}

std::int32_t recordPosition(std::int16_t fileCode, std::int32_t position) {
    std::int16_t slotNumber = findSlot(fileCode);
    if (slotNumber <= 0) return 0;
    FileSlot& slot = fileSlots[slotNumber];
    unsigned char data[DATA_BUFFER_SIZE] = {};
    std::uint32_t dataLength = DATA_BUFFER_SIZE;
    unsigned char key[KEY_BUFFER_SIZE] = {};
    if (position == 0) {
        std::int16_t status = recordManagerCall(OP_GET_POSITION, slot.positionBlock, data, &dataLength, key, 0, 0);
        if (status != 0) return 0;
        return getInt32(data);
    }
    putUint32(data, static_cast<std::uint32_t>(position));
    std::int16_t status =
        recordManagerCall(OP_GET_DIRECT, slot.positionBlock, data, &dataLength, key, 0, slot.currentKey);
    keepReturnedKey(slot, key, status);
    if (status == STATUS_DATA_BUFFER_SHORT) status = 0;
    if (status == 0) copyToRecord(slot, data, dataLength);
    return status;
}

void setLockMode(std::int16_t fileCode, const std::string& command, std::int16_t& status) {
    std::int16_t slotNumber = findSlot(fileCode);
    if (slotNumber <= 0) {
        status = STATUS_NOT_OPEN;
        return;
    }
    status = 0;
    FileSlot& slot = fileSlots[slotNumber];
    for (char raw : command) {
        char c = (raw >= 'a' && raw <= 'z') ? static_cast<char>(raw - 32) : raw;
        switch (c) {
            case 'D': slot.lockMode = 0; break;
            case 'A': slot.lockMode = 1; break;
            case 'B': slot.lockMode = 2; break;
            case '+':
                lockModeStack += static_cast<char>(slotNumber);
                lockModeStack += static_cast<char>(slot.lockMode);
                break;
            case '-':
                for (std::size_t i = lockModeStack.size(); i >= 2; i -= 2) {
                    if (static_cast<unsigned char>(lockModeStack[i - 2]) == slotNumber) {
                        slot.lockMode = static_cast<std::int16_t>(lockModeStack[i - 1]);
                        lockModeStack.erase(i - 2, 2);
                        break;
                    }
                }
                break;
            default: break;
        }
    }
}

std::string keyCompareText(const std::string& keyValue, std::int16_t fileCode) {
    std::int16_t slotNumber = findSlot(fileCode);
    if (slotNumber <= 0) return keyValue;
    FileSlot& slot = fileSlots[slotNumber];
    const std::string reply = readStatistics(slotNumber);
    if (reply.size() < RM_SPEC_HEADER) return keyValue;
    const auto* p = reinterpret_cast<const unsigned char*>(reply.data());
    const int keyCount = getInt16(p + RM_SPEC_KEY_COUNT);

    // Where each key's segments start, and the end of all of them.
    std::size_t offset = RM_SPEC_HEADER;
    std::size_t currentStart = 0;
    bool currentFound = false;
    for (int k = 0; k < keyCount && offset + RM_SPEC_SEGMENT <= reply.size(); ++k) {
        if (k == slot.currentKey) {
            currentStart = offset;
            currentFound = true;
        }
        while (offset + RM_SPEC_SEGMENT <= reply.size()) {
            bool more = (getUint16(p + offset + RM_SEGMENT_FLAGS) & RM_SEGMENT_MORE) != 0;
            offset += RM_SPEC_SEGMENT;
            if (!more) break;
        }
    }
    const std::size_t tableOffset = offset + RM_COLLATING_TABLE;
    const bool haveTable = tableOffset + 256 <= reply.size();

    std::string text = keyValue;
    if (!currentFound) return text;
    std::size_t position = 0;
    for (std::size_t s = currentStart; s + RM_SPEC_SEGMENT <= reply.size(); s += RM_SPEC_SEGMENT) {
        int length = std::max<int>(getInt16(p + s + RM_SEGMENT_LENGTH), 0);
        unsigned flags = getUint16(p + s + RM_SEGMENT_FLAGS);
        std::size_t end = position + static_cast<std::size_t>(length);
        if (flags & RM_SEGMENT_BINARY) {
            if (text.size() < end) text.resize(end, '\0');
            std::reverse(text.begin() + static_cast<std::ptrdiff_t>(position),
                         text.begin() + static_cast<std::ptrdiff_t>(end));
        } else if ((flags & RM_SEGMENT_COLLATED) && haveTable) {
            for (std::size_t i = position; i < end && i < text.size(); ++i)
                text[i] = static_cast<char>(p[tableOffset + static_cast<unsigned char>(text[i])]);
        }
        position = end;
        if (!(flags & RM_SEGMENT_MORE)) break;
    }
    return text;
}

std::string currentKeyText(std::int16_t fileCode) {
    std::int16_t slotNumber = findSlot(fileCode);
    if (slotNumber <= 0) return std::string();
    return keyCompareText(fileSlots[slotNumber].keyBuffer, fileCode);
}
