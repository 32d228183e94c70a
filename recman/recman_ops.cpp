// The operations on an open file, over the storage procedures of its back
// end: where the handle stands, what it read ahead, its record lock.
#include "recman_ops.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>

#include "platform/byte_order.h"
#include "recman.h"

namespace recman {

namespace {

// Rows the walks and the lookup windows of this process have read from
// storage (recman_ops.h).
std::uint64_t rowsRead = 0;
std::uint64_t readsMade = 0;  // the reads of storage that gave them

// Reads hold one picture of each open file (recmanHoldPicture).
bool picturesHeld = false;

struct Handle {
    std::uint32_t generation = 0;
    bool used = false;
    const StorageMethods* m = nullptr;
    void* storage = nullptr;
    FileSpec spec;
    std::uint32_t records = 0;  // as counted at the open, kept up by this process's writes
    bool readOnly = false;      // writes give 46
    // Where the handle stands.
    bool positioned = false;
    int currentKey = 0;
    std::string currentForm;
    std::int64_t currentPos = 0;
    // This handle deleted the record it stands on: next and previous go on
    // from there, but there is no record to update, delete or give the
    // position of.
    bool currentDeleted = false;
    // Records read ahead in the current direction, for next/previous walks.
    std::vector<Row> ahead;
    std::vector<Row> found;  // what a positioning read finds
    std::size_t aheadNext = 0;
    int aheadDirection = 0;
    std::uint64_t aheadMark = 0;
    unsigned batch = 0;
    bool batchCut = false;  // a change made a batch of this walk stale
    // Rows of one key from `low` on, read by a get-equal or get-greater-or-
    // equal: later lookups of keys inside it are answered from it while
    // nothing changed. Lookups in ascending order (a listing looking up
    // the building of each receipt) read it in growing sizes.
    struct Window {
        int key = -1;
        std::string low;        // every row with a form from low on is here...
        std::vector<Row> rows;  // ...up to the last one's form
        bool toEnd = false;     // the rows reach the end of the key
        bool exact = false;     // the rows are those of the key `low` alone
        std::uint64_t mark = 0;
        unsigned size = 0;
        unsigned hits = 0;      // lookups it answered
        std::size_t reach = 0;  // rows up to the last one a lookup took
        std::string lastAsked;
        unsigned rising = 0;    // lookups in a row, each above the one before
        unsigned misses = 0;    // windows tried since the last one that served a lookup
    } window;
    std::int64_t lockedPos = -1;
    bool picture = false;  // its storage was told to hold a picture
};

std::vector<std::unique_ptr<Handle>> handles;
std::uint32_t nextGeneration = 1;

const unsigned char BLOCK_MAGIC[4] = {'R', 'M', 'P', 'B'};

Handle* handleOf(const unsigned char* block) {
    if (block == nullptr || std::memcmp(block, BLOCK_MAGIC, 4) != 0) return nullptr;
    const std::uint32_t index = getUint32(block + 4);
    const std::uint32_t generation = getUint32(block + 8);
    if (index >= handles.size()) return nullptr;
    Handle* h = handles[index].get();
    if (!h->used || h->generation != generation) return nullptr;
    return h;
}

void holdPicture(Handle& h, bool hold) {
    if (h.picture == hold || h.m->holdPicture == nullptr) return;
    h.m->holdPicture(h.storage, hold);
    h.picture = hold;
}

void closeHandle(Handle& h) {
    holdPicture(h, false);
    h.m->close(h.storage, h.lockedPos);
    const std::uint32_t generation = h.generation;
    h = Handle{};
    h.generation = generation;
}

void releaseRecordLock(Handle& h) {
    if (h.lockedPos >= 0) {
        h.m->unlockRecord(h.storage, h.lockedPos);
        h.lockedPos = -1;
    }
}

bool fileHeld(const Handle& h) {
    return h.m->fileHeldByOther != nullptr && h.m->fileHeldByOther(h.storage);
}

bool validKey(const Handle& h, int key) {
    return key >= 0 && static_cast<std::size_t>(key) < h.spec.keys.size();
}

// The record as the file's record length, whatever the row held.
const unsigned char* recordBytes(const Handle& h, std::string& data) {
    if (data.size() != h.spec.recordLength) data.resize(h.spec.recordLength, '\0');
    return reinterpret_cast<const unsigned char*>(data.data());
}

// Hands a record to the caller: the bytes that fit into the data buffer and
// the record's key into the key buffer.
std::int16_t deliver(Handle& h, std::string& data, int key, void* dataBuffer,
                     std::uint32_t* dataLength, void* keyBuffer) {
    const unsigned char* record = recordBytes(h, data);
    const std::uint32_t length = h.spec.recordLength;
    const std::uint32_t offered = (dataBuffer != nullptr && dataLength != nullptr) ? *dataLength : 0;
    const std::uint32_t n = offered < length ? offered : length;
    if (n > 0) std::memcpy(dataBuffer, record, n);
    if (dataLength != nullptr) *dataLength = n;
    if (keyBuffer != nullptr && key >= 0) copyKeyValue(h.spec, key, record, keyBuffer);
    return n < length ? RM_STATUS_DATA_BUFFER_TOO_SHORT : RM_STATUS_OK;
}

void forgetAhead(Handle& h) {
    h.ahead.clear();
    h.aheadNext = 0;
    h.aheadDirection = 0;
    h.batch = 0;
    h.batchCut = false;
}

// Takes the record lock a read with the lock bias asks for: the handle's
// previous lock goes, the new one is taken without waiting. The record
// already held is asked for too: a back end that lost the lock meanwhile
// (a server connection made again) takes it again or says it is held.
std::int16_t lockForRead(Handle& h, std::int64_t pos) {
    const std::int16_t st = h.m->lockRecord(h.storage, pos);
    if (st != RM_STATUS_OK) {
        if (h.lockedPos == pos) h.lockedPos = -1;
        return st;
    }
    if (h.lockedPos != pos) releaseRecordLock(h);
    h.lockedPos = pos;
    return RM_STATUS_OK;
}

// Finishes a read that found `row` in `key`: lock it when asked (reading it
// again under the lock), make it the current record and deliver it.
std::int16_t finishRead(Handle& h, Row& row, int key, bool lock, void* dataBuffer,
                        std::uint32_t* dataLength, void* keyBuffer) {
    if (lock) {
        const std::int16_t st = lockForRead(h, row.pos);
        if (st != RM_STATUS_OK) return st;
        bool found = false;
        const std::int16_t rs = h.m->readByPosition(h.storage, row.pos, row.data, &found);
        if (rs != RM_STATUS_OK) return rs;
        if (!found) {
            releaseRecordLock(h);
            return RM_STATUS_RECORD_LOCKED;  // changed under us: the caller tries again
        }
        row.form = recordKeyForm(h.spec, key, recordBytes(h, row.data));
    }
    h.positioned = true;
    h.currentDeleted = false;
    h.currentKey = key;
    h.currentForm = row.form;
    h.currentPos = row.pos;
    return deliver(h, row.data, key, dataBuffer, dataLength, keyBuffer);
}

// Answers a get-equal or get-greater-or-equal from the window: true with
// *status (and the row) when the window covers the key, false when storage
// must be asked.
bool fromWindow(Handle& h, int op, int key, const std::string& form, std::uint64_t mark, Row** row,
                std::int16_t* status) {
    const Handle::Window& w = h.window;
    if (w.key != key || w.mark != mark || form < w.low) return false;
    // The rows are in key order: the first one not below the key is found
    // by halving (a window holds up to thousands of rows, and a listing
    // looks up thousands of keys in it).
    const auto first = std::lower_bound(w.rows.begin(), w.rows.end(), form,
                                        [](const Row& r, const std::string& f) { return r.form < f; });
    const std::size_t i = static_cast<std::size_t>(first - w.rows.begin());
    if (i == w.rows.size()) {
        // The rows of one key alone say nothing of the keys above it.
        if (w.exact && op == RM_GET_EQUAL && form == w.low) {
            *status = RM_STATUS_KEY_NOT_FOUND;
            return true;
        }
        if (!w.toEnd) return false;
        *status = op == RM_GET_EQUAL ? RM_STATUS_KEY_NOT_FOUND : RM_STATUS_END_OF_FILE;
        return true;
    }
    if (w.exact && w.rows[i].form != form) return false;
    if (op == RM_GET_EQUAL && w.rows[i].form != form) {
        *status = RM_STATUS_KEY_NOT_FOUND;
        return true;
    }
    *row = &h.window.rows[i];
    *status = RM_STATUS_OK;
    return true;
}

// The rows the next window reads: lookups in ascending order that the last
// window answered read four times as many (up to the most a read takes);
// an ascending one after a single row tries 16; anything else reads the
// one row it needs, so lookups at random cost no more than they must. Half
// of the lookups at random come above the one before, so each try of 16
// rows that served none asks for one more ascending lookup in a row before
// the next try (up to five: six keys at random come in ascending order once
// in 720 lookups); a try that serves one starts afresh. A window that a
// change (here or in another program) made stale before the lookups got
// through it is read again at the size of what they took of it: with other
// terminals writing all the time, windows sized by what they served keep
// the rows read from growing with the writes.
unsigned windowSize(const Handle::Window& w, int key, const std::string& form, std::uint64_t mark, unsigned most) {
    if (w.key != key || form <= w.lastAsked) return 1;
    if (w.hits > 0 && w.mark != mark && !w.rows.empty() && form <= w.rows.back().form) {
        return static_cast<unsigned>(std::clamp<std::size_t>(w.reach, 16, most));
    }
    if (w.hits > 0) return w.size < 16 ? 16 : (w.size < most ? w.size * 4 : most);
    constexpr unsigned MOST_RISING_ASKED = 5;
    return w.size <= 1 && w.rising >= 1 + std::min(w.misses, MOST_RISING_ASKED - 1) ? 16 : 1;
}

std::int16_t windowRead(Handle& h, int op, int key, const std::string& form, void* dataBuffer,
                        std::uint32_t* dataLength, void* keyBuffer) {
    const std::uint64_t mark = h.m->changeMark(h.storage);
    Row* row = nullptr;
    std::int16_t st = RM_STATUS_OK;
    {
        Handle::Window& w = h.window;
        w.rising = w.key == key && form > w.lastAsked ? w.rising + 1 : 0;
    }
    if (fromWindow(h, op, key, form, mark, &row, &st)) {
        ++h.window.hits;
    } else {
        Handle::Window& w = h.window;
        if (w.hits > 0) w.misses = 0;
        else if (w.size > 1) ++w.misses;
        w.size = windowSize(w, key, form, mark, h.m->maxBatch);
        w.hits = 0;
        w.reach = 0;
        w.key = -1;
        // A get-equal that reads one row asks for its key alone where
        // storage has a cheaper read for that.
        const bool exact = w.size == 1 && op == RM_GET_EQUAL && h.m->readEqual != nullptr;
        st = exact ? h.m->readEqual(h.storage, key, form, w.size, w.rows)
                   : h.m->readRows(h.storage, key, 1, form, 0, w.size, w.rows);
        if (st != RM_STATUS_OK) return st;
        rowsRead += w.rows.size();
        ++readsMade;
        w.key = key;
        w.low = form;
        w.exact = exact;
        w.toEnd = !exact && w.rows.size() < w.size;
        w.mark = mark;
        fromWindow(h, op, key, form, mark, &row, &st);
    }
    h.window.lastAsked = form;
    if (row != nullptr) {
        h.window.reach = std::max(h.window.reach, static_cast<std::size_t>(row - h.window.rows.data()) + 1);
    }
    if (st != RM_STATUS_OK) return st;
    forgetAhead(h);
    // Delivered from the window as it is: a read without a lock leaves the
    // row unchanged.
    return finishRead(h, *row, key, false, dataBuffer, dataLength, keyBuffer);
}

std::int16_t positionedRead(Handle& h, int op, bool lock, void* dataBuffer,
                            std::uint32_t* dataLength, void* keyBuffer, int keyLength, int key) {
    if (!validKey(h, key)) return RM_STATUS_INVALID_KEY_NUMBER;
    if (fileHeld(h)) return RM_STATUS_FILE_LOCKED;
    std::string form;
    if (op != RM_GET_FIRST && op != RM_GET_LAST) {
        if (keyBuffer == nullptr || keyLength < h.spec.keys[static_cast<std::size_t>(key)].length) {
            return RM_STATUS_KEY_BUFFER_TOO_SHORT;
        }
        form = keyForm(h.spec, key, static_cast<const unsigned char*>(keyBuffer));
    }
    if (h.m->lookupWindow && !lock && (op == RM_GET_EQUAL || op == RM_GET_GREATER_OR_EQUAL)) {
        return windowRead(h, op, key, form, dataBuffer, dataLength, keyBuffer);
    }
    constexpr std::int64_t BEFORE_ALL = 0;  // positions start at 1
    constexpr std::int64_t AFTER_ALL = INT64_MAX;
    std::vector<Row>& rows = h.found;
    std::int16_t st;
    switch (op) {
        case RM_GET_EQUAL:
        case RM_GET_GREATER_OR_EQUAL:
            st = h.m->readRows(h.storage, key, 1, form, BEFORE_ALL, 1, rows);
            break;
        case RM_GET_GREATER:
            st = h.m->readRows(h.storage, key, 1, form, AFTER_ALL, 1, rows);
            break;
        case RM_GET_LESS:
            st = h.m->readRows(h.storage, key, -1, form, BEFORE_ALL, 1, rows);
            break;
        case RM_GET_LESS_OR_EQUAL:
            st = h.m->readRows(h.storage, key, -1, form, AFTER_ALL, 1, rows);
            break;
        case RM_GET_FIRST:
            st = h.m->readRows(h.storage, key, 1, std::string(), BEFORE_ALL, 1, rows);
            break;
        default:  // RM_GET_LAST
            st = h.m->readRows(h.storage, key, -2, form, 0, 1, rows);
            break;
    }
    if (st != RM_STATUS_OK) return st;
    if (rows.empty() || (op == RM_GET_EQUAL && rows[0].form != form)) {
        return op == RM_GET_EQUAL ? RM_STATUS_KEY_NOT_FOUND : RM_STATUS_END_OF_FILE;
    }
    forgetAhead(h);
    return finishRead(h, rows[0], key, lock, dataBuffer, dataLength, keyBuffer);
}

std::int16_t stepRead(Handle& h, int direction, bool lock, void* dataBuffer,
                      std::uint32_t* dataLength, void* keyBuffer, int key) {
    if (!validKey(h, key)) return RM_STATUS_INVALID_KEY_NUMBER;
    if (!h.positioned) return RM_STATUS_NO_CURRENT_RECORD;
    if (key != h.currentKey) return RM_STATUS_DIFFERENT_KEY_NUMBER;
    if (fileHeld(h)) return RM_STATUS_FILE_LOCKED;
    const std::uint64_t mark = h.m->changeMark(h.storage);
    const bool left = h.aheadDirection == direction && h.aheadNext < h.ahead.size();
    const bool fresh = left && h.aheadMark == mark && !lock;
    if (!fresh) {
        // A walk reads ahead in growing batches; a locking read takes one.
        // A batch a change made stale before the walk got through it is
        // read again at the size of what the walk took of it, and from
        // there doubles instead of growing fourfold: with other terminals
        // writing all the time,
        // batches sized by what was used between two writes keep the rows
        // read again from growing with the writes.
        const unsigned most = h.m->maxBatch;
        const auto grown = [&h, most](unsigned batch) {
            if (batch == 0) return 16u;
            return std::min(h.batchCut ? batch * 2 : batch * 4, most);
        };
        if (h.aheadDirection != direction) {
            h.batch = 0;
            h.batchCut = false;
        }
        if (lock) {
            h.batch = 1;
        } else if (left && h.aheadMark != mark) {
            h.batchCut = true;
            h.batch = static_cast<unsigned>(std::clamp<std::size_t>(h.aheadNext, 16, most));
        } else {
            h.batch = grown(h.batch);
        }
        const std::int16_t st = h.m->readRows(h.storage, key, direction, h.currentForm,
                                              h.currentPos, h.batch, h.ahead);
        if (st != RM_STATUS_OK) {
            forgetAhead(h);
            return st;
        }
        rowsRead += h.ahead.size();
        ++readsMade;
        h.aheadNext = 0;
        h.aheadDirection = direction;
        h.aheadMark = mark;
        if (h.ahead.empty()) {
            forgetAhead(h);
            return RM_STATUS_END_OF_FILE;
        }
        // A whole batch: the walk will likely want the one after it.
        if (!lock && h.m->expectRows != nullptr && h.ahead.size() == h.batch) {
            const Row& last = h.ahead.back();
            h.m->expectRows(h.storage, key, direction, last.form, last.pos, grown(h.batch));
        }
    }
    return finishRead(h, h.ahead[h.aheadNext++], key, lock, dataBuffer, dataLength, keyBuffer);
}

void keyForms(const Handle& h, const unsigned char* record, std::vector<std::string>& forms) {
    forms.resize(h.spec.keys.size());
    for (std::size_t k = 0; k < forms.size(); ++k) {
        forms[k] = recordKeyForm(h.spec, static_cast<int>(k), record);
    }
}

void takePosition(Handle& h, int key, const std::vector<std::string>& forms, std::int64_t pos) {
    h.positioned = true;
    h.currentDeleted = false;
    h.currentKey = key;
    h.currentForm = forms[static_cast<std::size_t>(key)];
    h.currentPos = pos;
    forgetAhead(h);
}

std::int16_t insertRecord(Handle& h, const void* dataBuffer, const std::uint32_t* dataLength,
                          void* keyBuffer, int key) {
    const FileSpec& spec = h.spec;
    if (dataBuffer == nullptr || dataLength == nullptr || *dataLength < spec.recordLength) {
        return RM_STATUS_DATA_BUFFER_TOO_SHORT;
    }
    if (fileHeld(h)) return RM_STATUS_FILE_LOCKED;
    const unsigned char* record = static_cast<const unsigned char*>(dataBuffer);
    std::vector<std::string> forms;
    keyForms(h, record, forms);
    std::int64_t pos = 0;
    const std::int16_t st = h.m->insert(h.storage, record, forms, &pos);
    if (st != RM_STATUS_OK) return st;
    ++h.records;
    if (validKey(h, key)) {
        takePosition(h, key, forms, pos);
        if (keyBuffer != nullptr) copyKeyValue(spec, key, record, keyBuffer);
    }
    return RM_STATUS_OK;
}

std::int16_t checkWritable(Handle& h) {
    if (!h.positioned || h.currentDeleted) return RM_STATUS_NO_CURRENT_RECORD;
    if (fileHeld(h)) return RM_STATUS_FILE_LOCKED;
    if (h.m->recordHeldByOther != nullptr && h.lockedPos != h.currentPos &&
        h.m->recordHeldByOther(h.storage, h.currentPos)) {
        return RM_STATUS_RECORD_LOCKED;
    }
    return RM_STATUS_OK;
}

std::int16_t updateRecord(Handle& h, const void* dataBuffer, const std::uint32_t* dataLength,
                          void* keyBuffer, int key) {
    const FileSpec& spec = h.spec;
    std::int16_t st = checkWritable(h);
    if (st != RM_STATUS_OK) return st;
    if (dataBuffer == nullptr || dataLength == nullptr || *dataLength < spec.recordLength) {
        return RM_STATUS_DATA_BUFFER_TOO_SHORT;
    }
    const unsigned char* record = static_cast<const unsigned char*>(dataBuffer);
    std::vector<std::string> forms;
    keyForms(h, record, forms);
    st = h.m->update(h.storage, h.currentPos, record, forms);
    if (st != RM_STATUS_OK) return st;
    if (h.lockedPos == h.currentPos) releaseRecordLock(h);  // a lock on another record stays
    const int positionKey = validKey(h, key) ? key : h.currentKey;
    takePosition(h, positionKey, forms, h.currentPos);
    if (keyBuffer != nullptr && validKey(h, key)) copyKeyValue(spec, key, record, keyBuffer);
    return RM_STATUS_OK;
}

std::int16_t deleteRecord(Handle& h) {
    std::int16_t st = checkWritable(h);
    if (st != RM_STATUS_OK) return st;
    st = h.m->remove(h.storage, h.currentPos);
    if (st != RM_STATUS_OK) return st;
    if (h.records > 0) --h.records;
    if (h.lockedPos == h.currentPos) releaseRecordLock(h);  // a lock on another record stays
    h.currentDeleted = true;
    forgetAhead(h);  // the position stays where the record was: next goes on from there
    return RM_STATUS_OK;
}

std::int16_t directRead(Handle& h, bool lock, void* dataBuffer, std::uint32_t* dataLength,
                        void* keyBuffer, int key) {
    if (dataBuffer == nullptr || dataLength == nullptr || *dataLength < 4) {
        return RM_STATUS_DATA_BUFFER_TOO_SHORT;
    }
    if (!validKey(h, key)) return RM_STATUS_INVALID_KEY_NUMBER;
    if (fileHeld(h)) return RM_STATUS_FILE_LOCKED;
    Row row;
    row.pos = getUint32(static_cast<const unsigned char*>(dataBuffer));
    bool found = false;
    const std::int16_t st = h.m->readByPosition(h.storage, row.pos, row.data, &found);
    if (st != RM_STATUS_OK) return st;
    if (!found) return RM_STATUS_INVALID_POSITION;
    row.form = recordKeyForm(h.spec, key, recordBytes(h, row.data));
    forgetAhead(h);
    return finishRead(h, row, key, lock, dataBuffer, dataLength, keyBuffer);
}

std::int16_t statistics(Handle& h, void* dataBuffer, std::uint32_t* dataLength) {
    const std::string reply = statisticsReply(h.spec, h.records);
    const std::uint32_t offered = (dataBuffer != nullptr && dataLength != nullptr) ? *dataLength : 0;
    const std::uint32_t n = offered < reply.size() ? offered : static_cast<std::uint32_t>(reply.size());
    if (n > 0) std::memcpy(dataBuffer, reply.data(), n);
    if (dataLength != nullptr) *dataLength = n;
    return n < reply.size() ? RM_STATUS_DATA_BUFFER_TOO_SHORT : RM_STATUS_OK;
}

}  // namespace

std::string recordKeyForm(const FileSpec& spec, int key, const unsigned char* record) {
    const std::string value = keyValue(spec, key, record);
    return keyForm(spec, key, reinterpret_cast<const unsigned char*>(value.data()));
}

void attachFile(unsigned char* block, const StorageMethods* methods, void* storage, FileSpec spec,
                std::uint32_t records, bool readOnly) {
    std::size_t index = 0;
    while (index < handles.size() && handles[index]->used) ++index;
    if (index == handles.size()) handles.push_back(std::make_unique<Handle>());
    Handle& h = *handles[index];
    h.used = true;
    h.generation = nextGeneration++;
    h.m = methods;
    h.storage = storage;
    h.spec = std::move(spec);
    h.records = records;
    h.readOnly = readOnly;
    if (picturesHeld) holdPicture(h, true);
    std::memcpy(block, BLOCK_MAGIC, 4);
    putUint32(block + 4, static_cast<std::uint32_t>(index));
    putUint32(block + 8, h.generation);
}

bool blockIsOpen(const unsigned char* block) { return handleOf(block) != nullptr; }

std::int16_t operateOnFile(int op, bool lock, unsigned char* block, void* dataBuffer,
                           std::uint32_t* dataLength, void* keyBuffer, int keyLength, int keyNumber) {
    Handle* h = handleOf(block);
    if (h == nullptr) return RM_STATUS_NOT_OPEN;
    // What a write or a record lock is decided on must be the file as it
    // stands, not an earlier picture of it: the handle reads the file as it
    // stands from then on.
    if (lock || op == RM_INSERT || op == RM_UPDATE || op == RM_DELETE) holdPicture(*h, false);
    switch (op) {
        case RM_CLOSE:
            closeHandle(*h);
            std::memset(block, 0, 128);
            return RM_STATUS_OK;
        case RM_INSERT:
            if (h->readOnly) return RM_STATUS_ACCESS_DENIED;
            return insertRecord(*h, dataBuffer, dataLength, keyBuffer, keyNumber);
        case RM_UPDATE:
            if (h->readOnly) return RM_STATUS_ACCESS_DENIED;
            return updateRecord(*h, dataBuffer, dataLength, keyBuffer, keyNumber);
        case RM_DELETE:
            if (h->readOnly) return RM_STATUS_ACCESS_DENIED;
            return deleteRecord(*h);
        case RM_GET_EQUAL:
        case RM_GET_GREATER:
        case RM_GET_GREATER_OR_EQUAL:
        case RM_GET_LESS:
        case RM_GET_LESS_OR_EQUAL:
        case RM_GET_FIRST:
        case RM_GET_LAST:
            return positionedRead(*h, op, lock, dataBuffer, dataLength, keyBuffer, keyLength,
                                  keyNumber);
        case RM_GET_NEXT:
            return stepRead(*h, 1, lock, dataBuffer, dataLength, keyBuffer, keyNumber);
        case RM_GET_PREVIOUS:
            return stepRead(*h, -1, lock, dataBuffer, dataLength, keyBuffer, keyNumber);
        case RM_STAT:
            return statistics(*h, dataBuffer, dataLength);
        case RM_GET_POSITION:
            if (!h->positioned || h->currentDeleted) return RM_STATUS_NO_CURRENT_RECORD;
            if (dataBuffer == nullptr || dataLength == nullptr || *dataLength < 4) {
                return RM_STATUS_DATA_BUFFER_TOO_SHORT;
            }
            putUint32(static_cast<unsigned char*>(dataBuffer), static_cast<std::uint32_t>(h->currentPos));
            *dataLength = 4;
            return RM_STATUS_OK;
        case RM_GET_DIRECT:
            return directRead(*h, lock, dataBuffer, dataLength, keyBuffer, keyNumber);
        case RM_UNLOCK:
            releaseRecordLock(*h);
            return RM_STATUS_OK;
        default:
            return RM_STATUS_INVALID_OPERATION;
    }
}

std::int16_t filePositionCounter(unsigned char* block, std::uint32_t* counter) {
    Handle* h = handleOf(block);
    if (h == nullptr) return RM_STATUS_NOT_OPEN;
    return h->m->positionCounter(h->storage, counter);
}

void holdPictures(bool hold) {
    picturesHeld = hold;
    for (auto& h : handles) {
        if (h->used) holdPicture(*h, hold);
    }
}

void closeAllFiles() {
    for (auto& h : handles) {
        if (h->used) closeHandle(*h);
    }
}

long readFully(int fd, unsigned char* to, std::size_t size) {
    std::size_t got = 0;
    while (got < size) {
        const ssize_t n = read(fd, to + got, size - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return -1;
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    return static_cast<long>(got);
}

std::uint64_t rowsReadAhead() { return rowsRead; }

std::uint64_t readsAhead() { return readsMade; }

}  // namespace recman
