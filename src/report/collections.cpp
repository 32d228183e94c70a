#include "report/collections.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

#include "platform/byte_order.h"
#include "print/printfile.h"
#include "records/access.h"
#include "records/datafiles.h"
#include "records/record_layouts.h"
#include "session/session.h"
#include "session/settings.h"
#include "text/dates.h"
#include "text/language.h"
#include "text/mask.h"
#include "text/packed.h"

unsigned char BuildingRecord[RECORD_BUFFER_SIZE];
unsigned char UnitRecord[RECORD_BUFFER_SIZE];
unsigned char CollectionRecord[RECORD_BUFFER_SIZE];
ReportParams reportParams;
ReportState reportState;

namespace {

constexpr std::int16_t PAGE_LENGTH = 66;
constexpr std::int16_t LAST_DETAIL_LINE = 60;
const char AMOUNT_PICTURE[] = "ZZ,ZZZ,ZZ9";
// The amount columns (where their pictures start) and the totals' word.
constexpr std::int16_t COLLECTED_COLUMN = 113;
constexpr std::int16_t RETURNED_COLUMN = 126;
constexpr std::int16_t TOTAL_WORD_COLUMN = 90;

// A field of a record buffer, in place: a listing looks at several for each
// receipt, and none of them needs a copy.
std::string_view field(const unsigned char* record, std::size_t offset, std::size_t length) {
    return std::string_view(reinterpret_cast<const char*>(record + offset), length);
}

void putField(unsigned char* record, std::size_t offset, std::size_t length, const std::string& text) {
    std::string padded = text.substr(0, length);
    padded.resize(length, ' ');
    std::memcpy(record + offset, padded.data(), padded.size());
}

std::int32_t storedAmount() {
    return getInt32(CollectionRecord + COLLECTION_AMOUNT);
}

// Receipts share a handful of dates and amounts (a unit's rent): each is
// formatted once, its record made for the column it is printed at, and
// kept in a slot chosen by its value and column, until another value needs
// the slot. The texts depend only on the installation's settings and the
// listing's currency, which do not change while a listing runs; the slots
// are emptied at the start of each listing.
// Dates take a slot by year in the century, month and day, so the dates of
// a listing's hundred years never push each other out; amounts by a hash
// into 16,384 slots (a rent for each of thousands of units, and the
// receipts of a unit come together). A slot is 40 to 48 bytes, its record
// in place: about 5.5 MB in all, made at the first receipt listed.
template <typename Key>
struct ItemSlot {
    Key key{};
    bool used = false;
    bool fits = false;  // else the text is too long for an item: printed with printAt
    PrintItem item;
};

// The slot's item for the key, made when the slot held another one.
template <typename Key, typename Make>
const ItemSlot<Key>& itemOnce(std::vector<ItemSlot<Key>>& slots, std::size_t count, std::size_t index, Key key,
                              Make make) {
    if (slots.empty()) slots.resize(count);
    ItemSlot<Key>& slot = slots[index % count];
    if (!slot.used || slot.key != key) {
        slot.fits = make(slot.item);
        slot.key = key;
        slot.used = true;
    }
    return slot;
}

std::vector<ItemSlot<std::uint32_t>> listingDates[2];
std::vector<ItemSlot<std::int64_t>> listingAmounts[2];

// The issue date's column and the collection date's; the collected amount's
// column and the returned one's.
constexpr std::int16_t DATE_COLUMNS[2] = {90, 101};
constexpr std::int16_t AMOUNT_COLUMNS[2] = {COLLECTED_COLUMN, RETURNED_COLUMN};

// A date's item at DATE_COLUMNS[which]; null when its text is too long
// for an item.
const PrintItem* listingDateItem(std::string_view packed, int which) {
    if (packed.size() != 4) return nullptr;
    std::uint32_t key = 0;
    std::memcpy(&key, packed.data(), 4);
    const auto digits = [&](std::size_t i) { return static_cast<std::size_t>((packed[i] & 127) % 100); };
    const std::size_t index = digits(1) * 512 + (digits(2) & 15) * 32 + (digits(3) & 31);
    const auto& slot = itemOnce(listingDates[which], 100 * 512, index, key, [&](PrintItem& item) {
        return makePrintItem(item, DATE_COLUMNS[which], formatDate(std::string(packed), 0, "dma"), 0);
    });
    return slot.fits ? &slot.item : nullptr;
}

// An amount's item, right-justified, ending the line: in the collected
// column (which 0) or the returned one (1); null when its text is too long
// for an item.
const PrintItem* listingAmountItem(std::int64_t amount, int which) {
    const std::uint64_t mixed = static_cast<std::uint64_t>(amount) * 0x9E3779B97F4A7C15ULL;
    const auto& slot = itemOnce(listingAmounts[which], 16384, static_cast<std::size_t>(mixed >> 50), amount,
                                [&](PrintItem& item) {
                                    return makePrintItem(item, AMOUNT_COLUMNS[which],
                                                         formatAmount(AMOUNT_PICTURE, static_cast<double>(amount)),
                                                         1, 'D');
                                });
    return slot.fits ? &slot.item : nullptr;
}

// The page title's dates: the same two for every page of a listing, made
// at its first page.
struct TitleDate {
    bool made = false;
    std::string packed, text;
};
TitleDate titleDates[2];

const std::string& titleDate(TitleDate& date, const std::string& packed) {
    if (!date.made || date.packed != packed) {
        date.text = formatDate(packed, 0, "dma");
        date.packed = packed;
        date.made = true;
    }
    return date.text;
}

// A bound of the listing compared with a record's field: packed values
// compare byte by byte, which for equal lengths of up to 8 bytes is the
// order of the bytes read as one big-endian number. Other lengths compare
// as texts.
struct PackedBound {
    std::string text;
    std::uint64_t number = 0;
    bool asNumber = false;
};

std::uint64_t bigEndian(const unsigned char* p, std::size_t n) {
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < n; ++i) v = (v << 8) | p[i];
    return v;
}

PackedBound packedBound(const std::string& value, std::size_t fieldLength) {
    PackedBound b;
    b.text = value;
    b.asNumber = value.size() == fieldLength && fieldLength <= 8;
    if (b.asNumber) b.number = bigEndian(reinterpret_cast<const unsigned char*>(value.data()), fieldLength);
    return b;
}

// -1, 0 or 1 as the field is below, equal to or above the bound.
int comparedTo(const unsigned char* record, std::size_t offset, std::size_t length, const PackedBound& bound) {
    if (bound.asNumber) {
        const std::uint64_t v = bigEndian(record + offset, length);
        return v < bound.number ? -1 : (v > bound.number ? 1 : 0);
    }
    const int c = field(record, offset, length).compare(bound.text);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// Notes a failed read: the listing ends here, without totals.
bool readFailed(std::int16_t fileCode, std::int16_t status) {
    if (!isReadFailure(status)) return false;
    reportState.failedFile = fileCode;
    reportState.failedStatus = status;
    return true;
}

void rightJustified() {
    std::string code = "D";
    setJustification(code);
}

}  // namespace

std::string companyName() { return readSettingsValue(session.rootDir + "Vurn.ini", "Usuari", "Empresa"); }

void runCollectionsReport() {
    reportState = ReportState{};
    reportState.companyName = companyName();
    for (auto& slots : listingDates) slots.clear();
    for (auto& slots : listingAmounts) slots.clear();
    titleDates[0] = titleDates[1] = TitleDate{};
    std::int16_t status = 0;
    // Receipts come in unit order, so most share the building and unit of
    // the one before: the buffer still holds what the lookup of that key left
    // (the record, or the placeholder texts after a failed one), and reading
    // it again would leave exactly the same bytes.
    std::string lastBuilding, lastUnit;
    const PackedBound lastCode = packedBound(reportParams.buildingTo, BUILDING_CODE_LENGTH);
    const PackedBound firstDate = packedBound(reportParams.dateFrom, DATE_LENGTH);
    const PackedBound lastDate = packedBound(reportParams.dateTo, DATE_LENGTH);
    findByKey(FILE_COBRAM, 0, reportParams.buildingFrom, 1, status);
    for (;;) {
        // The end of the file and a key past the range end the listing; a
        // failed read ends it without totals.
        if (readFailed(FILE_COBRAM, status)) return;
        if (status != 0 || comparedTo(CollectionRecord, COLLECTION_UNIT_KEY, BUILDING_CODE_LENGTH, lastCode) > 0)
            break;
        const char state = static_cast<char>(CollectionRecord[COLLECTION_STATE]);
        if (CollectionRecord[COLLECTION_KIND] == 'P' && (state == 'C' || state == 'D') &&
            comparedTo(CollectionRecord, COLLECTION_DATE, DATE_LENGTH, firstDate) >= 0 &&
            comparedTo(CollectionRecord, COLLECTION_DATE, DATE_LENGTH, lastDate) <= 0) {
            std::int16_t lookup = 0;
            const std::string_view buildingKey = field(CollectionRecord, COLLECTION_UNIT_KEY, BUILDING_CODE_LENGTH);
            if (buildingKey != lastBuilding) {
                putField(BuildingRecord, BUILDING_ADDRESS, BUILDING_ADDRESS_LENGTH, "*** finca inexistente ***");
                findByKey(FILE_FINQUES, 0, std::string(buildingKey), 0, lookup);
                if (readFailed(FILE_FINQUES, lookup)) return;
                reportState.buildingFound = lookup == 0;
                lastBuilding = buildingKey;
            }

            const std::string_view unitKey = field(CollectionRecord, COLLECTION_UNIT_KEY, UNIT_KEY_LENGTH);
            if (unitKey != lastUnit) {
                putField(UnitRecord, UNIT_HOLDER, UNIT_HOLDER_LENGTH, "*** piso inexistente ***");
                putField(UnitRecord, UNIT_LABEL, UNIT_LABEL_LENGTH, "");
                putField(UnitRecord, UNIT_ADDRESS, UNIT_ADDRESS_LENGTH, "");
                findByKey(FILE_DEPARTA, 0, std::string(unitKey), 0, lookup);
                if (readFailed(FILE_DEPARTA, lookup)) return;
                lastUnit = unitKey;
            }

            printCollectionLine();
            ++reportState.receipts;
        }
        stepRecords(FILE_COBRAM, 1, status);
    }
    if (reportState.page > 0) printTotals();
}

void printCollectionLine() {
    if (reportState.page == 0) printPageHeader();
    if (printState.linesOnPage > LAST_DETAIL_LINE) printPageHeader();

    // The receipt number, the address, the unit's label and holder: the
    // same for the receipts of one unit in a row, so their records are made
    // once for them, again whenever any byte they are made of changes.
    // A building flagged "P" shows each unit's own address; only a building
    // that was found can say so. The receipt number is the collection's own
    // unit key: the unit buffer may still hold another receipt's unit after
    // a failed lookup.
    const bool unitAddress = reportState.buildingFound && BuildingRecord[BUILDING_UNIT_ADDRESS_FLAG] == 'P';
    const std::string_view unitKey = field(CollectionRecord, COLLECTION_UNIT_KEY, UNIT_KEY_LENGTH);
    const std::string_view address = unitAddress ? field(UnitRecord, UNIT_ADDRESS, UNIT_ADDRESS_LENGTH)
                                                 : field(BuildingRecord, BUILDING_ADDRESS, BUILDING_ADDRESS_LENGTH);
    const std::string_view label = field(UnitRecord, UNIT_LABEL, UNIT_LABEL_LENGTH);
    const std::string_view holder = field(UnitRecord, UNIT_HOLDER, UNIT_HOLDER_LENGTH);
    static std::string made[4];
    static PrintRun unitRun;
    if (unitRun.parts.empty() || made[0] != unitKey || made[1] != address || made[2] != label ||
        made[3] != holder) {
        made[0] = unitKey;
        made[1] = address;
        made[2] = label;
        made[3] = holder;
        const std::string digits = unpackDigits(std::string(unitKey));
        clearPrintRun(unitRun);
        addPrintItem(unitRun, 1, digits.substr(1, 3) + digits.substr(5, 3) + "V", 0);
        addPrintItem(unitRun, 13, address, 0);
        addPrintItem(unitRun, 44, label, 0);
        addPrintItem(unitRun, 57, holder, 0);
    }
    const char state = static_cast<char>(CollectionRecord[COLLECTION_STATE]);
    const std::int32_t amount = storedAmount();
    const int amountColumn = (state == 'P' || state == 'D') ? 1 : 0;
    const std::string_view issued = field(CollectionRecord, COLLECTION_ISSUE_DATE, DATE_LENGTH);
    const std::string_view collected = field(CollectionRecord, COLLECTION_DATE, DATE_LENGTH);
    const PrintItem* const items[] = {listingDateItem(issued, 0), listingDateItem(collected, 1),
                                      listingAmountItem(amount, amountColumn)};
    if (items[0] != nullptr && items[1] != nullptr && items[2] != nullptr) {
        printLine(unitRun, items, 3);
    } else {
        // A text too long for an item (not a date or amount of this listing's
        // pictures): written as it comes.
        printRun(unitRun);
        printAt(DATE_COLUMNS[0], formatDate(std::string(issued), 0, "dma"), 0);
        printAt(DATE_COLUMNS[1], formatDate(std::string(collected), 0, "dma"), 0);
        rightJustified();
        printAt(AMOUNT_COLUMNS[amountColumn], formatAmount(AMOUNT_PICTURE, static_cast<double>(amount)), 1);
    }
    if (state == 'C' || state == 'I')
        reportState.collectedTotal += amount;
    else
        reportState.returnedTotal += amount;
}

void printPageHeader() {
    ++reportState.page;
    newPrintPage(PAGE_LENGTH);
    printRaw("@e");
    printAt(1, reportState.companyName, 0);
    rightJustified();
    printAt(85, translateText("P\xB7GINA ") + formatWithMask("ZZZ9", reportState.page), 2);

    const std::string& from = titleDate(titleDates[0], reportParams.dateFrom);
    const std::string& to = titleDate(titleDates[1], reportParams.dateTo);
    const std::string title = translateText("RELACI\xE0 DE COBRAMENTS I DEVOLUCIONS DE VERTICAL HAGUTS ENTRE ") +
                              from + translateText(" I ") + to;
    // A title wider than the centring width starts at the first column
    // rather than at a negative one.
    std::int16_t column = centreOffset(title, 96);
    printAt(column < 0 ? 1 : column, title, 2);
    printRaw("q");

    printAt(1, translateText("REBUT"), 0);
    printAt(13, translateText("ADRE\x80" "A"), 0);
    printAt(57, translateText("TITULAR"), 0);
    printAt(90, translateText("D.EXPED."), 0);
    printAt(101, translateText("D.COBR."), 0);
    rightJustified();
    printAt(113, translateText("    COBRAT"), 0);
    printAt(126, translateText("    TORNAT"), 1);
    printAt(1, std::string(135, '-'), 1);
}

void printTotals() {
    printAt(113, std::string(23, '-'), 1);
    if (printState.linesOnPage > 59) printPageHeader();
    const std::string word = translateText("TOTAL");
    printAt(TOTAL_WORD_COLUMN, word, 0);
    rightJustified();
    // A total is printed whole, ending where its column ends: when its
    // picture cannot hold it, it grows to the left, the collected total as
    // far as one blank after the total word, the returned total as far as
    // one blank after the collected total's column.
    const std::int16_t pictureLength = static_cast<std::int16_t>(sizeof AMOUNT_PICTURE - 1);
    const std::int16_t collectedEnd = COLLECTED_COLUMN + pictureLength - 1;
    const std::int16_t returnedEnd = RETURNED_COLUMN + pictureLength - 1;
    const long collectedFrom = TOTAL_WORD_COLUMN + static_cast<long>(word.size()) + 1;
    const std::string collected =
        formatAmountWithin(AMOUNT_PICTURE, reportState.collectedTotal,
                           static_cast<std::size_t>(std::max<long>(collectedEnd - collectedFrom + 1, 0)));
    const std::string returned = formatAmountWithin(AMOUNT_PICTURE, reportState.returnedTotal,
                                                    static_cast<std::size_t>(returnedEnd - (collectedEnd + 2) + 1));
    printAt(static_cast<std::int16_t>(collectedEnd + 1 - static_cast<long>(collected.size())), collected, 0);
    printAt(static_cast<std::int16_t>(returnedEnd + 1 - static_cast<long>(returned.size())), returned, 1);
    printAt(90, std::string(46, '='), 1);
}
