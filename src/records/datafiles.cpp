#include "records/datafiles.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/byte_order.h"
#include "platform/files.h"
#include "platform/system.h"
#include "records/recordmanager.h"
#include "recman.h"
#include "records/recordui.h"
#include "session/session.h"
#include "session/settings.h"
#include "text/module_texts.h"

FileSlot fileSlots[MAX_OPEN_FILES + 1];

namespace {

constexpr int OPEN_RETRY_MS = 3000;

ProgramEndHook programEndHook = nullptr;

void emptySlot(FileSlot& slot) { slot = FileSlot{}; }

// The record manager's name for a data file: the extension runs from the
// first dot of the last path component; without a dot it is ".dat".
std::string dataFileName(const std::string& path, std::string* bareName) {
    std::size_t start = 0;
    std::size_t extension = std::string::npos;
    for (std::size_t i = path.size(); i-- > 0;) {
        char c = path[i];
        if (c == ':' || c == '\\' || c == '/') {
            start = i + 1;
            break;
        }
        if (c == '.') extension = i;
    }
    std::size_t nameEnd = extension == std::string::npos ? path.size() : extension;
    if (bareName) *bareName = path.substr(start, nameEnd - start);
    return extension == std::string::npos ? path + ".dat" : path;
}

// The creation layout held by a dictionary file: a 16-bit length and
// that many bytes. A dictionary that is missing or unreadable gives an empty
// creation layout (the create then fails and its status is shown); nothing is
// created in its place.
std::string readDictionary(const std::string& name) {
    platform::File f;
    std::string spec;
    if (platform::openFile(f, session.rootDir + "ddf\\" + name + ".xdf", platform::ACCESS_READ,
                           platform::SHARE_READ_WRITE) != platform::FILE_OK)
        return spec;
    unsigned char lengthBytes[2] = {0, 0};
    std::size_t got = 0;
    platform::readAt(f, 0, lengthBytes, 2, &got);
    int length = got == 2 ? getInt16(lengthBytes) : 0;
    if (length < 0) length = 0;
    if (length > DATA_BUFFER_SIZE) length = DATA_BUFFER_SIZE;
    spec.resize(static_cast<std::size_t>(length));
    platform::readAt(f, 2, spec.data(), spec.size(), &got);
    spec.resize(got);
    platform::closeFile(f);
    return spec;
}

[[noreturn]] void endAfterOpenFailure(const std::string& path, std::int16_t status, bool givenUpByUser) {
    // A wait the user gave up needs no message: leaving was asked for.
    if (!givenUpByUser) {
        std::string message = recordErrorMessage(path, status);
        showRecordMessage(message, 12);
        waitForKeyAfterBell();
        removeRecordMessage();
    }
    std::int16_t resetStatus = 0;
    resetRecordFiles(resetStatus);
    if (programEndHook) programEndHook();
    endProgramWithTerminalRestored();
}

}  // namespace

void setProgramEndHook(ProgramEndHook hook) { programEndHook = hook; }

std::string recordStatusCause(std::int16_t status) {
    // The module's own statuses, then the record manager's.
    if (status == STATUS_NO_SUCH_KEY) return moduleText(TEXT_CAUSE_NO_SUCH_KEY);
    return recordManagerCause(status);
}

std::string recordErrorMessage(const std::string& path, std::int16_t status) {
    return moduleText(TEXT_FILE_NOT_ACCESSIBLE) + platform::shownPath(path) + " (" + std::to_string(status) + "): " +
           recordStatusCause(status);
}

std::string recordErrorMessage(std::int16_t fileCode, std::int16_t status) {
    const std::int16_t slot = findSlot(fileCode);
    return recordErrorMessage(slot > 0 ? fileSlots[slot].path : std::to_string(fileCode), status);
}

bool isReadFailure(std::int16_t status) {
    return status != STATUS_OK && status != STATUS_KEY_NOT_FOUND && status != STATUS_END_OF_FILE;
}

std::string fileOwnerName() {
    std::string configured = readSettingsValue(session.rootDir + "Vurn.ini", "Usuari", "Propietari");
    std::string owner;
    for (std::size_t i = 0; i < 4; ++i) {
        char c = i < configured.size() ? configured[i] : '0';
        owner += (c >= '0' && c <= '9') ? c : '0';
    }
    owner += '\0';
    return owner;
}

std::int16_t findSlot(std::int16_t fileCode) {
    // A walk asks for the same file at every record: the slot found last is
    // looked at first (a file code is in one slot at most).
    static int lastFound = 0;
    if (fileCode != 0 && lastFound > 0 && fileSlots[lastFound].fileCode == fileCode) {
        return static_cast<std::int16_t>(lastFound);
    }
    std::int16_t freeSlot = 0;
    for (int i = 1; i <= MAX_OPEN_FILES; ++i) {
        if (fileSlots[i].fileCode == fileCode) {
            if (fileCode != 0) lastFound = i;
            return static_cast<std::int16_t>(i);
        }
        if (fileSlots[i].fileCode == 0) freeSlot = static_cast<std::int16_t>(i);
    }
    return static_cast<std::int16_t>(-freeSlot);
}

void openRecordFile(std::int16_t fileCode, const std::string& path, unsigned char* recordBuffer,
                    std::uint32_t recordCapacity, std::int16_t& status) {
    std::int16_t found = findSlot(fileCode);
    if (found > 0) {
        status = STATUS_ALREADY_OPEN;
        return;
    }
    if (found == 0) {
        status = STATUS_NO_FREE_SLOT;
        return;
    }
    const int slotNumber = -found;
    FileSlot& slot = fileSlots[slotNumber];
    emptySlot(slot);
    slot.fileCode = fileCode;
    slot.path = path;
    slot.recordAddress = recordBuffer;
    slot.recordCapacity = recordCapacity;

    std::string bareName;
    std::string fileName = dataFileName(path, &bareName);
    std::string keyBuffer = fileName;
    keyBuffer.resize(std::max<std::size_t>(fileName.size() + 1, KEY_BUFFER_SIZE), '\0');
    const std::int16_t keyLength = static_cast<std::int16_t>(fileName.size());

    std::string owner = fileOwnerName();
    unsigned char data[DATA_BUFFER_SIZE];
    std::uint32_t dataLength = static_cast<std::uint32_t>(owner.size());
    bool madeByOther = false;
    bool waited = false;
    for (;;) {
        std::memset(data, 0, sizeof data);
        std::memcpy(data, owner.data(), owner.size());
        if (dataLength > DATA_BUFFER_SIZE) dataLength = DATA_BUFFER_SIZE;
        status = recordManagerCall(OP_OPEN, slot.positionBlock, data, &dataLength, keyBuffer.data(), keyLength, 0);
        if (status == STATUS_FILE_LOCKED) {
            // Another terminal holds the whole file (a bulk load): wait,
            // with the message up, until it lets go or the user gives up.
            waited = true;
            if (recordWaitGoesOn(path, status, OPEN_RETRY_MS)) continue;
            break;
        }
        if (status == STATUS_FILE_NOT_FOUND) {
            std::string spec = readDictionary(bareName);
            unsigned char specBuffer[DATA_BUFFER_SIZE];
            std::memset(specBuffer, ' ', sizeof specBuffer);
            std::memcpy(specBuffer, spec.data(), spec.size());
            std::uint32_t specLength = DATA_BUFFER_SIZE;
            status = recordManagerCall(OP_CREATE, slot.positionBlock, specBuffer, &specLength, keyBuffer.data(),
                                       keyLength, -1);
            if (status == STATUS_OK) continue;
            // Another terminal made the file between the open and the
            // create: open the one it made (once; a name that stays
            // missing and taken at the same time is a failure).
            if (status == STATUS_FILE_EXISTS && !madeByOther) {
                madeByOther = true;
                continue;
            }
        }
        break;
    }
    if (waited) endRecordWait();

    if (status == STATUS_OK) {
        std::int16_t keyLen = 0, recordLength = 0;
        readKeyInfo(fileCode, 0, keyLen, recordLength);
        slot.keyBuffer.assign(static_cast<std::size_t>(keyLen > 0 ? keyLen : 0), '\0');
        slot.recordLength = recordLength;
        return;
    }
    emptySlot(slot);
    endAfterOpenFailure(path, status, waited && lockWaitGivenUpByUser);
}

namespace {

// Statistics as the module reads them: a first request for the sizes, a
// second one whose reply is used. Gives the second reply; when either
// request fails, an empty reply and both numbers 0 (no sizes are taken from
// a buffer the record manager did not fill).
std::string statisticsOf(FileSlot& slot, std::int16_t& recordLength, std::int16_t& keyCount) {
    recordLength = 0;
    keyCount = 0;
    unsigned char data[DATA_BUFFER_SIZE];
    unsigned char key[KEY_BUFFER_SIZE];
    std::memset(data, ' ', sizeof data);
    std::memset(key, ' ', 255);
    key[255] = 0;
    std::uint32_t dataLength = DATA_BUFFER_SIZE;
    std::int16_t status = recordManagerCall(OP_STAT, slot.positionBlock, data, &dataLength, key, 255, 0);
    // A reply cut short still carries the sizes in its header.
    const bool sizesGiven =
        status == STATUS_OK || (status == STATUS_DATA_BUFFER_SHORT && dataLength >= RM_SPEC_HEADER);
    if (!sizesGiven) return std::string();
    recordLength = getInt16(data + RM_SPEC_RECORD_LENGTH);
    keyCount = getInt16(data + RM_SPEC_KEY_COUNT);
    int firstSize = getInt16(data + RM_SPEC_LENGTH);
    if (firstSize < 0) firstSize = 0;
    if (firstSize > DATA_BUFFER_SIZE) firstSize = DATA_BUFFER_SIZE;
    std::int16_t keyLength = 0;
    while (keyLength < 255 && key[keyLength] != 0) ++keyLength;

    std::memset(data, ' ', sizeof data);
    std::memset(data, 0, static_cast<std::size_t>(firstSize));
    dataLength = DATA_BUFFER_SIZE;
    status = recordManagerCall(OP_STAT, slot.positionBlock, data, &dataLength, key, keyLength, 0);
    if (status != STATUS_OK) {
        recordLength = 0;
        keyCount = 0;
        return std::string();
    }
    return std::string(reinterpret_cast<char*>(data), DATA_BUFFER_SIZE);
}

}  // namespace

std::string readStatistics(int slotNumber) {
    std::int16_t recordLength = 0, keyCount = 0;
    return statisticsOf(fileSlots[slotNumber], recordLength, keyCount);
}

void readKeyInfo(std::int16_t fileCode, std::int16_t keyNumber, std::int16_t& keyLength, std::int16_t& recordLength) {
    keyLength = 0;
    recordLength = 0;
    std::int16_t slotNumber = findSlot(fileCode);
    if (slotNumber <= 0) return;
    std::int16_t keyCount = 0;
    std::string reply = statisticsOf(fileSlots[slotNumber], recordLength, keyCount);
    if (keyNumber >= keyCount || keyNumber < 0) return;
    const auto* p = reinterpret_cast<const unsigned char*>(reply.data());
    std::size_t offset = RM_SPEC_HEADER;
    for (int k = 0; k <= keyNumber; ++k) {
        int sum = 0;
        for (;;) {
            if (offset + RM_SPEC_SEGMENT > reply.size()) {
                keyLength = 0;
                return;
            }
            sum += getInt16(p + offset + RM_SEGMENT_LENGTH);
            bool more = (getUint16(p + offset + RM_SEGMENT_FLAGS) & RM_SEGMENT_MORE) != 0;
            offset += RM_SPEC_SEGMENT;
            if (!more) break;
        }
        keyLength = static_cast<std::int16_t>(sum);
    }
}

void resetRecordFiles(std::int16_t& status) {
    status = 0;
    std::memset(fileSlots[0].positionBlock, ' ', POSITION_BLOCK_SIZE);
    std::uint32_t dataLength = 0;
    unsigned char data[1] = {0};
    unsigned char key[KEY_BUFFER_SIZE] = {};
    status = recordManagerCall(OP_RESET, fileSlots[0].positionBlock, data, &dataLength, key, 0, 0);
    std::memset(fileSlots[0].positionBlock, 0, POSITION_BLOCK_SIZE);
    if (status != 0) return;
    for (int i = 1; i <= MAX_OPEN_FILES; ++i) emptySlot(fileSlots[i]);
}
