// demodata: makes the demo installation's buildings, units and receipts.
//
//   demodata [--seed N] [--buildings N] [--units N] [--receipts N]
//            [--total-receipts N] [--first-year YYYY] [--years N] --out DIR
//
// Writes DIR/FinquesV.raw (256-byte buildings), DIR/DepartaV.raw (160-byte
// units) and DIR/CobramV.raw (64-byte receipts): fixed-length records one
// after the other, as `qubrec load DATAFILE RAWFILE` takes them. The same
// options give the same bytes on every machine: all choices come from one
// small generator seeded with --seed, and no clock is read.
//
// What the data holds, so that every column and every rule of the listing
// has something to show:
//   - building codes from 0001 upward with a few codes left out; some
//     receipts name such a missing building;
//   - about one building in five flagged "P" at byte 141, its units with
//     their own addresses;
//   - Catalan street and holder names with their accents (code page 850);
//   - receipts in states C, D, P and I and of kinds P and V, issued over the
//     given years, each collected on or after its issue date; amounts
//     mostly positive, a few negative; some receipts name a unit that does
//     not exist in an existing building.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/byte_order.h"
#include "platform/codepage.h"
#include "records/record_layouts.h"
#include "text/packed.h"

namespace {


const char USAGE[] =
    "usage: demodata [options] --out DIR\n"
    "\n"
    "Writes FinquesV.raw, DepartaV.raw and CobramV.raw (fixed-length records\n"
    "for 'qubrec load') into DIR. The same options always give the same bytes.\n"
    "\n"
    "  --seed N             generator seed (default 1)\n"
    "  --buildings N        number of buildings, 1 to 9000 (default 40)\n"
    "  --units N            units per building, 1 to 9000 (default 8)\n"
    "  --receipts N         receipts per unit (default 24)\n"
    "  --total-receipts N   receipts in all, spread over the units evenly\n"
    "                       (instead of --receipts)\n"
    "  --first-year YYYY    first year of issue (default 2022)\n"
    "  --years N            years of issue, 1 to 50 (default 5)\n"
    "  --out DIR            existing directory for the three files\n";

// splitmix64: small, fast and the same everywhere.
struct Generator {
    std::uint64_t state = 0;
    std::uint64_t next() {
        std::uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    // 0 to n - 1 (n > 0).
    std::uint64_t below(std::uint64_t n) { return next() % n; }
    // true about percent times in a hundred.
    bool chance(unsigned percent) { return below(100) < percent; }
    template <typename T, std::size_t N>
    const T& pick(const T (&table)[N]) { return table[below(N)]; }
};

// Names are written here in UTF-8 and turned into code page 850 bytes once.
const char* const STREETS[] = {
    "Carrer de la Mercè",     "Passeig de Gràcia",     "Plaça de Catalunya",
    "Carrer d'Aragó",         "Carrer de Còrsega",      "Avinguda Diagonal",
    "Carrer de Balmes",       "Rambla de Catalunya",    "Carrer de València",
    "Carrer del Rosselló",    "Carrer de Provença",     "Carrer de Mallorca",
    "Carrer de Muntaner",     "Travessera de Gràcia",   "Carrer de Verdi",
    "Carrer de la Riera Alta", "Plaça del Sol",         "Carrer de Sants",
    "Avinguda del Paral·lel", "Passeig de Sant Joan",   "Carrer de Pau Claris",
    "Carrer de Girona",       "Carrer de l'Or",         "Carrer de Blai",
    "Rambla del Poblenou",    "Carrer de la Llibertat", "Carrer de Tànger",
    "Via Augusta",            "Carrer de Sòcrates",     "Carrer de Calàbria",
    "Carrer de Nàpols",       "Carrer de Lleida",       "Carrer de l'Església",
    "Carrer Gran de Gràcia",  "Carrer de Sant Andreu",  "Plaça de la Virreina",
    "Carrer de Fraternitat",  "Carrer de Joan Güell",   "Carrer de Llançà",
    "Carrer de Pujades",
};
const char* const FIRST_NAMES[] = {
    "Núria", "Jordi", "Montserrat", "Pere", "Mercè", "Joan", "Roser", "Josep",
    "Àngels", "Oriol", "Laia", "Martí", "Carme", "Xavier", "Anna", "Marià",
    "Pilar", "Ramon", "Glòria", "Jaume", "Teresa", "Arnau", "Assumpció",
    "Francesc", "Dolors", "Quim", "Eulàlia", "Sergi", "Rosa", "Andreu",
    "Joaquim", "Agnès", "Mònica", "Ferran", "Elisenda", "Pau", "Maria Àngels",
};
const char* const SURNAMES[] = {
    "Puigdomènech", "Ferrer", "Castellà", "Solé", "Vilà", "Garcia", "Martí",
    "Pujol", "Serra", "Font", "Roca", "Vidal", "Soler", "Casals", "Riera",
    "Bosch", "Prat", "Sala", "Canals", "Cortès", "Fàbregas", "Gómez",
    "Martínez", "López", "Rovira", "Comas", "Vallès", "Bertran", "Parés",
    "Sànchez", "Giménez", "Domènech", "Subirà", "Miró", "Fuster", "Pagès",
    "Rubió", "Estruch", "Batlle", "Güell", "Esteve", "Ribó",
};
const char* const COMPANIES[] = {
    "Immobiliària Sant Gervasi, SL", "Gestions Puigmal, SA", "Lloguers Montjuïc, SL",
    "Fundació Pia Almoina",          "Farmàcia Solà i Fills, SL",
};
const char* const FLOOR_NAMES[] = {"1r", "2n", "3r", "4t", "5è", "6è", "7è", "8è", "9è"};

std::string cp850(const char* utf8) { return platform::utf8ToCp850(utf8); }

// Writes text into the record at the offset, cut or blank-padded to length.
void putText(std::string& record, std::size_t offset, std::size_t length, const std::string& text) {
    for (std::size_t i = 0; i < length; ++i)
        record[offset + i] = i < text.size() ? text[i] : ' ';
}

std::string fourDigits(unsigned value) {
    char digits[8];
    std::snprintf(digits, sizeof digits, "%04u", value % 10000);
    return digits;
}

std::string unitKey(unsigned building, unsigned unit) {
    return packDigits(fourDigits(building) + fourDigits(unit));
}

// Days since 1970-01-01 of a civil date, and back (proleptic Gregorian).
std::int64_t daysFromCivil(int y, unsigned m, unsigned d) {
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

std::string packedDateOfDays(std::int64_t z) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    const std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2);
    char digits[16];
    std::snprintf(digits, sizeof digits, "%04u%02u%02u", static_cast<unsigned>(y), m, d);
    return packDigits(digits);
}

struct Options {
    std::uint64_t seed = 1;
    unsigned buildings = 40;
    unsigned units = 8;
    std::uint64_t receipts = 24;
    std::uint64_t totalReceipts = 0;
    bool total = false;
    int firstYear = 2022;
    unsigned years = 5;
    std::string out;
};

bool readNumber(const char* text, std::uint64_t low, std::uint64_t high, std::uint64_t& value) {
    if (*text < '0' || *text > '9') return false;
    errno = 0;
    char* end = nullptr;
    unsigned long long v = std::strtoull(text, &end, 10);
    if (errno != 0 || *end != '\0' || v < low || v > high) return false;
    value = v;
    return true;
}

int refuse(const std::string& why) {
    std::fprintf(stderr, "demodata: %s\nTry 'demodata --help'.\n", why.c_str());
    return 2;
}

// Reads the arguments; returns 0, or the exit code to end with.
int readOptions(int argc, char** argv, Options& o) {
    struct Numeric {
        const char* name;
        std::uint64_t low, high;
        std::uint64_t* into;
    };
    std::uint64_t buildings = o.buildings, units = o.units, firstYear = 2022, years = o.years;
    const Numeric numerics[] = {
        {"--seed", 0, UINT64_MAX, &o.seed},
        {"--buildings", 1, 9000, &buildings},
        {"--units", 1, 9000, &units},
        {"--receipts", 0, 100000, &o.receipts},
        {"--total-receipts", 0, 100000000, &o.totalReceipts},
        {"--first-year", 1900, 9000, &firstYear},
        {"--years", 1, 50, &years},
    };
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            std::fputs(USAGE, stdout);
            return -1;
        }
        if (i + 1 >= argc) return refuse("'" + a + "' needs a value or is unknown");
        const char* value = argv[++i];
        if (a == "--out") {
            o.out = value;
            continue;
        }
        bool known = false;
        for (const Numeric& n : numerics) {
            if (a != n.name) continue;
            known = true;
            if (!readNumber(value, n.low, n.high, *n.into))
                return refuse(a + " takes a whole number from " + std::to_string(n.low) + " to " +
                              std::to_string(n.high) + ", not '" + value + "'");
            if (a == "--total-receipts") o.total = true;
        }
        if (!known) return refuse("unknown option '" + a + "'");
    }
    if (o.out.empty()) return refuse("--out DIR is needed");
    o.buildings = static_cast<unsigned>(buildings);
    o.units = static_cast<unsigned>(units);
    o.firstYear = static_cast<int>(firstYear);
    o.years = static_cast<unsigned>(years);
    return 0;
}

// A file of fixed-length records, written through a large buffer.
struct RawFile {
    std::FILE* stream = nullptr;
    std::string path;
    std::uint64_t records = 0;
    bool failed = false;
};

bool openRaw(RawFile& f, const std::string& dir, const char* name) {
    f.path = dir + "/" + name;
    f.stream = std::fopen(f.path.c_str(), "wb");
    if (f.stream == nullptr) {
        std::fprintf(stderr, "demodata: cannot write %s: %s\n", f.path.c_str(), std::strerror(errno));
        return false;
    }
    std::setvbuf(f.stream, nullptr, _IOFBF, 1 << 20);
    return true;
}

void writeRecord(RawFile& f, const std::string& record) {
    if (std::fwrite(record.data(), 1, record.size(), f.stream) != record.size()) f.failed = true;
    ++f.records;
}

bool closeRaw(RawFile& f) {
    if (f.stream == nullptr) return false;
    if (std::fclose(f.stream) != 0) f.failed = true;
    f.stream = nullptr;
    if (f.failed) std::fprintf(stderr, "demodata: writing %s failed\n", f.path.c_str());
    return !f.failed;
}

std::string holderName(Generator& g) {
    if (g.chance(4)) return cp850(g.pick(COMPANIES));
    // One draw after the other in a fixed order: the operands of + may be
    // evaluated in any order, and the same seed must give the same names
    // whatever the compiler.
    const std::string surname = cp850(g.pick(SURNAMES));
    const std::string firstName = cp850(g.pick(FIRST_NAMES));
    std::string name = firstName + " " + surname;
    const unsigned form = static_cast<unsigned>(g.below(10));
    if (form < 5) name += " i " + cp850(g.pick(SURNAMES));
    else if (form < 8) name += " " + cp850(g.pick(SURNAMES));
    return name;
}

// "Baixos", then floors with two to four doors each, the top one "Àtic".
std::string unitLabel(unsigned unit, unsigned units, unsigned doorsPerFloor) {
    if (unit == 1) return "Baixos";
    if (unit == units && units > 3) return cp850("Àtic");
    const unsigned n = unit - 2;
    const unsigned floor = n / doorsPerFloor;
    const unsigned door = n % doorsPerFloor + 1;
    std::string label = floor < 9 ? cp850(FLOOR_NAMES[floor]) : std::to_string(floor + 1) + cp850("è");
    return label + " " + std::to_string(door) + "a";
}

struct Building {
    unsigned code = 0;
    unsigned street = 0;
    unsigned number = 0;
    bool ownAddresses = false;
};

std::string address(unsigned street, unsigned number) {
    return cp850(STREETS[street % (sizeof STREETS / sizeof STREETS[0])]) + ", " + std::to_string(number);
}

// One receipt of a unit: state, kind, dates and amount.
std::string receipt(Generator& g, const Options& o, const std::string& key, std::int32_t fee) {
    std::string r(COLLECTION_RECORD_LENGTH, ' ');
    r.replace(COLLECTION_UNIT_KEY, UNIT_KEY_LENGTH, key);
    const std::uint64_t month = g.below(static_cast<std::uint64_t>(o.years) * 12);
    const int year = o.firstYear + static_cast<int>(month / 12);
    const unsigned day = g.chance(80) ? 1 : static_cast<unsigned>(2 + g.below(27));
    const std::int64_t issued = daysFromCivil(year, static_cast<unsigned>(month % 12 + 1), day);

    const unsigned s = static_cast<unsigned>(g.below(100));
    const char state = s < 70 ? 'C' : s < 82 ? 'D' : s < 92 ? 'P' : 'I';
    const std::int64_t delay = state == 'D' ? 10 + static_cast<std::int64_t>(g.below(60))
                                            : static_cast<std::int64_t>(g.below(45));
    r.replace(COLLECTION_ISSUE_DATE, DATE_LENGTH, packedDateOfDays(issued));
    r.replace(COLLECTION_DATE, DATE_LENGTH, packedDateOfDays(issued + delay));

    const char kind = g.chance(85) ? 'P' : 'V';
    std::int32_t amount = fee;
    if (kind == 'V') amount = 1000 + static_cast<std::int32_t>(g.below(9000));
    if (g.chance(4)) amount = 50000 + static_cast<std::int32_t>(g.below(450000));  // an extra levy
    if (g.chance(2)) amount = -amount;                                           // a refund
    putUint32(r, COLLECTION_AMOUNT, static_cast<std::uint32_t>(amount));
    r[COLLECTION_STATE] = state;
    r[COLLECTION_KIND] = kind;
    return r;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    if (int rc = readOptions(argc, argv, o); rc != 0) return rc < 0 ? 0 : rc;

    Generator g;
    g.state = o.seed;

    // Building codes from 1 up, now and then one left out: receipts of a
    // missing building name such codes.
    std::vector<Building> buildings;
    std::vector<unsigned> missing;
    unsigned code = 1;
    for (unsigned i = 0; i < o.buildings; ++i) {
        if (g.chance(4) && code + (o.buildings - i) < 9999) missing.push_back(code++);
        Building b;
        b.code = code++;
        b.street = static_cast<unsigned>(g.below(sizeof STREETS / sizeof STREETS[0]));
        b.number = 1 + static_cast<unsigned>(g.below(180));
        b.ownAddresses = g.chance(20);
        buildings.push_back(b);
    }
    if (missing.empty() && code <= 9999) missing.push_back(code);

    RawFile finques, departa, cobram;
    if (!openRaw(finques, o.out, "FinquesV.raw") || !openRaw(departa, o.out, "DepartaV.raw") ||
        !openRaw(cobram, o.out, "CobramV.raw")) {
        closeRaw(finques);
        closeRaw(departa);
        return 1;
    }

    const std::uint64_t unitCount = static_cast<std::uint64_t>(o.buildings) * o.units;
    std::uint64_t unitIndex = 0;
    for (const Building& b : buildings) {
        std::string rec(BUILDING_RECORD_LENGTH, ' ');
        rec.replace(BUILDING_CODE, BUILDING_CODE_LENGTH, packDigits(fourDigits(b.code)));
        putText(rec, BUILDING_ADDRESS, BUILDING_ADDRESS_LENGTH, address(b.street, b.number));
        if (b.ownAddresses) rec[BUILDING_UNIT_ADDRESS_FLAG] = 'P';
        writeRecord(finques, rec);

        const unsigned doors = 2 + static_cast<unsigned>(g.below(3));
        for (unsigned u = 1; u <= o.units; ++u, ++unitIndex) {
            const std::string key = unitKey(b.code, u);
            std::string unit(UNIT_RECORD_LENGTH, ' ');
            unit.replace(UNIT_KEY, UNIT_KEY_LENGTH, key);
            putText(unit, UNIT_HOLDER, UNIT_HOLDER_LENGTH, holderName(g));
            putText(unit, UNIT_LABEL, UNIT_LABEL_LENGTH, unitLabel(u, o.units, doors));
            // The units of a flagged building are houses of an estate, each
            // with its own number in the street, or on a side street.
            if (b.ownAddresses)
                putText(unit, UNIT_ADDRESS, UNIT_ADDRESS_LENGTH,
                        g.chance(70) ? address(b.street, b.number + 2 * u) : address(b.street + 1 + u, u));
            writeRecord(departa, unit);

            const std::int32_t fee = 3000 + static_cast<std::int32_t>(g.below(22000));
            std::uint64_t count = o.receipts;
            if (o.total) count = o.totalReceipts / unitCount + (unitIndex < o.totalReceipts % unitCount ? 1 : 0);
            for (std::uint64_t k = 0; k < count; ++k) {
                std::string receiptKey = key;
                const unsigned orphan = static_cast<unsigned>(g.below(100));
                if (orphan == 0 && !missing.empty())
                    receiptKey = unitKey(missing[g.below(missing.size())], u);
                else if (orphan == 1)
                    receiptKey = unitKey(b.code, o.units + 1 + static_cast<unsigned>(g.below(3)));
                writeRecord(cobram, receipt(g, o, receiptKey, fee));
            }
        }
    }
    // All three are closed, whatever the first ones give.
    bool ok = closeRaw(finques);
    ok = closeRaw(departa) && ok;
    ok = closeRaw(cobram) && ok;
    if (!ok) return 1;
    std::printf("demodata: %llu buildings, %llu units, %llu receipts in %s\n",
                static_cast<unsigned long long>(finques.records), static_cast<unsigned long long>(departa.records),
                static_cast<unsigned long long>(cobram.records), o.out.c_str());
    return 0;
}
