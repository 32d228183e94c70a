// The XLSX workbook: ZIP container and SpreadsheetML parts. See xlsx.h.
#include "xlsx.h"

#include <libdeflate.h>
#include <zlib.h>

#include <array>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "platform/codepage.h"

namespace qubprint {

namespace {

// XML is gathered in w.xml until a row's end finds at least this many bytes there; compressXml
// then hands the whole block to the compressor at once.
constexpr std::size_t XML_BLOCK = 256 * 1024;     // XML gathered before it is compressed
// Size of compressXml's output buffer: each time the compressor fills it, the bytes are written
// and the buffer is reused.
constexpr std::size_t PACKED_BLOCK = 256 * 1024;  // compressed bytes written at a time
// ZIP record signatures: local header, central directory header and end record, plus the ZIP64 end
// record and its locator, which finishXlsx adds only when offsets or sizes reach 32 bits.
constexpr std::uint32_t LOCAL_SIGNATURE = 0x04034b50, CENTRAL_SIGNATURE = 0x02014b50, END_SIGNATURE = 0x06054b50,
                        END64_SIGNATURE = 0x06064b50, LOCATOR64_SIGNATURE = 0x07064b50;
// The "version needed" values: 20 for plain deflate or stored entries, 45 for any entry that
// carries ZIP64 fields.
constexpr std::uint16_t VERSION_DEFLATE = 20, VERSION_ZIP64 = 45;
constexpr std::uint16_t ZIP64_EXTRA = 0x0001;
// A 32-bit size or offset field that holds this value tells readers to take the real value from
// the ZIP64 extra field.
constexpr std::uint32_t MAX32 = 0xFFFFFFFFu;
// A stored block's length is a 16-bit field, so longer data is split: 70000 bytes become blocks of
// 65535 and 4465.
constexpr std::size_t STORED_BLOCK = 65535;        // the most a stored deflate block holds
// s.columnsRoom allows this many bytes per <col> element, plus 13 for "<cols></cols>". A head
// whose widths need more makes the workbook fail, because its length can't change.
constexpr std::size_t COLUMN_ROOM = 80;            // bytes of a column's <col> element at most

// The styles: 0 the default; 1 bold text; 2, 3 dates (plain, bold); from 4
// numbers by their decimals (0 to 15), grouping and boldness.
constexpr int MAX_DECIMALS = 15;
// Styles 0 to 3 are the fixed xf entries that stylesPart writes first, in the same order.
constexpr int STYLE_NUMBERS = 4;  // (the cells write 1, 2 and 3 as they are)
// 4 fixed styles plus 16 decimal counts × 2 groupings × 2 weights gives 68, the cellXfs count.
// stylesPart's nested loops emit them in exactly the order numberStyle counts.
constexpr int STYLE_COUNT = STYLE_NUMBERS + (MAX_DECIMALS + 1) * 4;
constexpr int DATE_FORMAT_ID = 164, NUMBER_FORMAT_IDS = 165;  // custom number formats start at 164

// Index into cellXfs, with boldness varying fastest, then grouping, then decimals. For 2 decimals,
// grouped, not bold: 4 + (2×2+1)×2 + 0 = 14. Decimal counts above 15 are clamped to 15.
int numberStyle(int decimals, bool grouped, bool bold) {
    if (decimals > MAX_DECIMALS) decimals = MAX_DECIMALS;
    return STYLE_NUMBERS + (decimals * 2 + (grouped ? 1 : 0)) * 2 + (bold ? 1 : 0);
}

// The number format of decimals and grouping: the built-in ones where
// there is one ("0", "0.00", "#,##0", "#,##0.00").
int numberFormatId(int decimals, bool grouped) {
    // Built-in IDs 1 to 4 cover 0 and 2 decimals. Other counts get 165 + 2×decimals, plus 1 when
    // grouped: 3 decimals is 171, or 172 grouped. IDs 165 and 166 are never produced, because 0
    // decimals takes the built-ins.
    if (decimals == 0) return grouped ? 3 : 1;
    if (decimals == 2) return grouped ? 4 : 2;
    return NUMBER_FORMAT_IDS + decimals * 2 + (grouped ? 1 : 0);
}
// (3, true) gives "#,##0.000"; (0, false) gives "0".
std::string numberFormatCode(int decimals, bool grouped) {
    std::string code = grouped ? "#,##0" : "0";
    if (decimals > 0) code += "." + std::string(static_cast<std::size_t>(decimals), '0');
    return code;
}

// Each code page 850 byte as it goes into the XML: UTF-8, the XML's
// specials as entities, control bytes (which the layout shows as blanks)
// as blanks.
struct XmlBytes {
    // Each entry's first char holds the replacement's length (6 at most, for "&quot;") and the
    // rest its bytes, so putXmlText copies an entry without any work per byte.
    std::array<std::array<char, 7>, 256> text{};  // [0] the length
    std::array<bool, 256> plain{};                 // written as it is
    XmlBytes() {
        for (int b = 0; b < 256; ++b) {
            // Plain bytes are printable ASCII other than the XML specials and '_'. '_' must pass
            // through putXmlText's check for an "_xHHHH_" sequence.
            plain[static_cast<std::size_t>(b)] = b >= 32 && b < 127 && b != '&' && b != '<' && b != '>' &&
                                                 b != '"' && b != '_';
            std::string s;
            // Control bytes are written as blanks, since XML 1.0 can't carry most of them.
            if (b < 32 || b == 127) s = " ";
            else if (b == '&') s = "&amp;";
            else if (b == '<') s = "&lt;";
            else if (b == '>') s = "&gt;";
            else if (b == '"') s = "&quot;";
            else platform::appendUtf8(s, platform::cp850ToUnicode(static_cast<unsigned char>(b)));
            text[static_cast<std::size_t>(b)][0] = static_cast<char>(s.size());
            for (std::size_t i = 0; i < s.size(); ++i) text[static_cast<std::size_t>(b)][i + 1] = s[i];
        }
    }
};
// Built on first use as a function-local static and shared by every later call.
const XmlBytes& xmlBytes() {
    static const XmlBytes table;
    return table;
}

bool isHex(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }

// Code page 850 text into the XML. A spreadsheet reads "_xHHHH_" in a text
// as the character HHHH, so the "_" that starts such a sequence is itself
// written that way ("_x005F_").
constexpr std::size_t MOST_PER_BYTE = 7;  // "_x005F_"; "&quot;", UTF-8 take less

// The caller must have reserved MOST_PER_BYTE bytes per input byte; putXlsxText asks xmlRoom for
// that much. Returns the end of what was written. Each run of plain bytes is copied with a single
// memcpy.
char* putXmlText(char* out, std::string_view text) {
    const XmlBytes& table = xmlBytes();
    std::size_t i = 0, n = text.size();
    while (i < n) {
        // A run of bytes that go as they are.
        std::size_t run = i;
        while (run < n && table.plain[static_cast<unsigned char>(text[run])]) ++run;
        std::memcpy(out, text.data() + i, run - i);
        out += run - i;
        if (run == n) break;
        i = run;
        unsigned char b = static_cast<unsigned char>(text[i]);
        // Only a '_' followed by 'x', four hex digits and '_' is escaped. "_x0041_" goes out as
        // "_x005F_x0041_", which a reader turns back into the literal text rather than into a
        // character. A lone '_' goes out unchanged via the table.
        if (b == '_' && i + 6 < n && text[i + 1] == 'x' && isHex(text[i + 2]) && isHex(text[i + 3]) &&
            isHex(text[i + 4]) && isHex(text[i + 5]) && text[i + 6] == '_') {
            std::memcpy(out, "_x005F_", 7);
            out += 7;
        } else {
            const auto& e = table.text[b];
            std::memcpy(out, &e[1], static_cast<std::size_t>(e[0]));
            out += e[0];
        }
        ++i;
    }
    return out;
}

// UTF-8 text into the XML (names, titles, formats).
std::string xmlEscaped(const std::string& utf8) {
    std::string out;
    // Works byte by byte: each byte of a multi-byte UTF-8 sequence is 128 or above, so it passes
    // unchanged, while control bytes become blanks as in XmlBytes.
    for (char c : utf8) {
        if (c == '&') out += "&amp;";
        else if (c == '<') out += "&lt;";
        else if (c == '>') out += "&gt;";
        else if (c == '"') out += "&quot;";
        else if (static_cast<unsigned char>(c) < 32) out += ' ';
        else out += c;
    }
    return out;
}

// Writes n in decimal. The caller must have 24 bytes of room, more than the 20 digits a 64-bit
// value can take.
char* putNumber(char* out, std::uint64_t n) { return std::to_chars(out, out + 24, n).ptr; }

char* put(char* out, std::string_view s) {
    std::memcpy(out, s.data(), s.size());
    return out + s.size();
}

// ZIP fields are little-endian, so put16(0x1234) appends 0x34 then 0x12. put32 and put64 build on
// it, low half first.
void put16(std::string& out, std::uint32_t v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>((v >> 8) & 0xFF);
}
void put32(std::string& out, std::uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}
void put64(std::string& out, std::uint64_t v) {
    put32(out, static_cast<std::uint32_t>(v & MAX32));
    put32(out, static_cast<std::uint32_t>(v >> 32));
}

// Once status is not XLSX_OK nothing more is written, so the first failure is the one returned.
// offset counts only the bytes written; new entries take it as their position.
void writeBytes(XlsxWriter& w, std::string_view bytes) {
    if (w.status != XLSX_OK) return;
    if (platform::writeText(*w.file, bytes) != platform::FILE_OK) {
        w.status = XLSX_WRITE_FAILED;
        return;
    }
    w.offset += static_cast<std::int64_t>(bytes.size());
}

// A local header. Sizes and CRC are those known now; a streamed entry has
// them patched once its data is written.
std::string localHeader(const ZipEntry& e, std::uint16_t time, std::uint16_t date) {
    // The fixed part is 30 bytes and puts the CRC at offset 14, which patchLocalHeader relies on.
    std::string h;
    put32(h, LOCAL_SIGNATURE);
    put16(h, e.zip64Local ? VERSION_ZIP64 : VERSION_DEFLATE);
    put16(h, 0);  // flags
    put16(h, e.stored ? 0 : 8);
    put16(h, time);
    put16(h, date);
    put32(h, e.crc);
    // With zip64Local both 32-bit sizes are MAX32 and the real sizes go in a 20-byte extra field
    // (a 4-byte field header plus two 8-byte sizes). Its length is fixed, so it can be patched
    // after streaming.
    put32(h, e.zip64Local ? MAX32 : static_cast<std::uint32_t>(e.packedSize));
    put32(h, e.zip64Local ? MAX32 : static_cast<std::uint32_t>(e.size));
    put16(h, static_cast<std::uint32_t>(e.name.size()));
    put16(h, e.zip64Local ? 20 : 0);
    h += e.name;
    if (e.zip64Local) {
        put16(h, ZIP64_EXTRA);
        put16(h, 16);
        put64(h, e.size);
        put64(h, e.packedSize);
    }
    return h;
}

// A small part, stored as it is.
void storedPart(XlsxWriter& w, const std::string& name, const std::string& data) {
    // A stored part's CRC and sizes are known before it is written, so its header is final and
    // never patched.
    ZipEntry e;
    e.name = name;
    e.offset = w.offset;
    e.stored = true;
    e.size = e.packedSize = data.size();
    e.crc = libdeflate_crc32(0, data.data(), data.size());
    writeBytes(w, localHeader(e, w.dosTime, w.dosDate));
    writeBytes(w, data);
    w.entries.push_back(e);
}

// Where the next `n` bytes of XML go (the caller sets xmlUsed after them).
[[gnu::noinline]] void growXml(XlsxWriter& w, std::size_t n) {
    // Grows to at least double the size, so many small appends cost amortised constant time.
    // Growth moves the buffer, so a pointer from an earlier xmlRoom call is no longer valid.
    w.xml.resize(std::max(w.xml.size() * 2, w.xmlUsed + n));
}
// Each writer asks here for its worst case, fills the space through the returned pointer, then
// passes the end to xmlDone. startCell reserves room for the whole cell, so its callers keep
// writing through the same pointer.
inline char* xmlRoom(XlsxWriter& w, std::size_t n) {
    if (w.xmlUsed + n > w.xml.size()) growXml(w, n);
    return w.xml.data() + w.xmlUsed;
}
void xmlDone(XlsxWriter& w, const char* end) { w.xmlUsed = static_cast<std::size_t>(end - w.xml.data()); }

// Hands the gathered XML to the compressor (the last block ends the
// stream) and writes what comes out.
void compressXml(XlsxWriter& w, bool last) {
    // After a failure the gathered XML is dropped, so rows keep arriving but nothing more is
    // written.
    if (w.status != XLSX_OK) {
        w.xmlUsed = 0;
        return;
    }
    // The CRC and uncompressed size cover only the XML after the sheet's head; the head's share is
    // combined in later by sumSheet.
    w.crc = libdeflate_crc32(w.crc, w.xml.data(), w.xmlUsed);
    w.size += w.xmlUsed;
    w.stream.next_in = reinterpret_cast<std::uint8_t*>(w.xml.data());
    w.stream.avail_in = static_cast<std::uint32_t>(w.xmlUsed);
    w.stream.end_of_stream = last ? 1 : 0;
    w.stream.flush = NO_FLUSH;
    // Keeps looping while input remains, while the last call filled the output buffer (more may be
    // waiting), or, on the last block, until the stream reports its end, so the final block
    // reaches the file whole.
    do {
        w.stream.next_out = w.packed.data();
        w.stream.avail_out = static_cast<std::uint32_t>(w.packed.size());
        if (isal_deflate(&w.stream) != COMP_OK) {
            w.status = XLSX_WRITE_FAILED;
            break;
        }
        std::size_t produced = w.packed.size() - w.stream.avail_out;
        w.packedSize += produced;
        writeBytes(w, std::string_view(reinterpret_cast<const char*>(w.packed.data()), produced));
    } while (w.status == XLSX_OK &&
             (w.stream.avail_in > 0 || w.stream.avail_out == 0 || (last && w.stream.internal_state.state != ZSTATE_END)));
    w.xmlUsed = 0;
}

// Data as stored deflate blocks (not compressed), each whole in its bytes,
// so that a deflate stream can go on after them.
std::string storedBlocks(std::string_view data) {
    // The leading 0 byte holds the block header bits (not final, stored) and the padding to a byte
    // boundary; LEN and its complement NLEN follow. Each block costs 5 bytes. Since no block is
    // final, the compressed rest of the sheet continues the same deflate stream.
    std::string out;
    for (std::size_t at = 0; at < data.size(); at += STORED_BLOCK) {
        std::size_t n = std::min(STORED_BLOCK, data.size() - at);
        out += '\0';  // not the last block, stored
        put16(out, static_cast<std::uint32_t>(n));
        put16(out, static_cast<std::uint32_t>(~n & 0xFFFF));
        out.append(data.substr(at, n));
    }
    return out;
}

// The CRC and sizes into an entry's local header, once they are known.
void patchLocalHeader(XlsxWriter& w, const ZipEntry& e) {
    // Overwrites the CRC and both 32-bit sizes in one write at header offset 14.
    if (w.status != XLSX_OK) return;
    std::string patch;
    put32(patch, e.crc);
    put32(patch, e.zip64Local ? MAX32 : static_cast<std::uint32_t>(e.packedSize));
    put32(patch, e.zip64Local ? MAX32 : static_cast<std::uint32_t>(e.size));
    if (platform::writeAt(*w.file, e.offset + 14, patch.data(), patch.size()) != platform::FILE_OK) {
        w.status = XLSX_WRITE_FAILED;
        return;
    }
    if (e.zip64Local) {
        std::string sizes;
        put64(sizes, e.size);
        put64(sizes, e.packedSize);
        // The ZIP64 sizes sit after the 30-byte fixed header, the name, and the 4-byte extra-field
        // header.
        if (platform::writeAt(*w.file, e.offset + 30 + static_cast<std::int64_t>(e.name.size()) + 4, sizes.data(),
                              sizes.size()) != platform::FILE_OK)
            w.status = XLSX_WRITE_FAILED;
    }
}

std::string sheetHead(const XlsxSheet& s, bool first, const std::vector<double>& widths, bool& fits);

// The entry's CRC from its head's and the rest's.
void sumSheet(XlsxWriter& w, XlsxSheet& s, const std::string& head) {
    // crc32_combine64 derives the CRC of head followed by rest from their separate CRCs and the
    // rest's length. The head can then be rewritten without rereading the compressed data.
    ZipEntry& e = w.entries[s.entry];
    std::uint32_t headCrc = libdeflate_crc32(0, head.data(), head.size());
    e.crc = static_cast<std::uint32_t>(
        crc32_combine64(headCrc, s.restCrc, static_cast<z_off64_t>(s.restSize)));
}

void endSheet(XlsxWriter& w) {
    // Does nothing when no sheet is open, so startXlsxSheet and finishXlsx can call it
    // unconditionally.
    if (!w.inSheet) return;
    w.inSheet = false;
    std::string_view tail = "</sheetData><pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" bottom=\"0.75\" "
                            "header=\"0.3\" footer=\"0.3\"/></worksheet>";
    xmlDone(w, put(xmlRoom(w, tail.size()), tail));
    compressXml(w, true);
    XlsxSheet& s = w.sheets.back();
    // The rest's CRC and size are kept so rewriteHead can recombine them after changing the head.
    s.restCrc = w.crc;
    s.restSize = w.size;
    ZipEntry& e = w.entries[s.entry];
    // The entry's sizes include the head. Uncompressed, the head adds headSize; w.packedSize
    // already started at the stored head's length.
    e.size = s.headSize + w.size;
    e.packedSize = w.packedSize;
    if (w.status != XLSX_OK) return;
    // Without a ZIP64 extra field reserved in the local header, sizes beyond 32 bits have nowhere
    // to be patched in.
    if (!e.zip64Local && (e.size > MAX32 || e.packedSize > MAX32)) {
        // (The ZIP64 sizes were not foreseen: no sound archive can be made.)
        w.status = XLSX_WRITE_FAILED;
        return;
    }
    bool fits = true;
    // The head as written, with the sheet's own widths, is rebuilt here only to take its CRC; the
    // same inputs give the same bytes that are on file.
    sumSheet(w, s, sheetHead(s, s.entry == w.sheets.front().entry, s.widths, fits));
    patchLocalHeader(w, e);
}

// Writes the final widths into a worksheet's head.
void rewriteHead(XlsxWriter& w, XlsxSheet& s, bool first) {
    // Nothing to do when the sheet was already written with these widths.
    if (w.status != XLSX_OK || s.widths == w.widths) return;
    bool fits = true;
    std::string head = sheetHead(s, first, w.widths, fits);
    // The new head must be exactly as long as the old one, because the compressed rest follows it
    // in the file. Padding to columnsRoom keeps the length the same whenever the widths fit.
    if (!fits || head.size() != s.headSize) {
        w.status = XLSX_WRITE_FAILED;
        return;
    }
    std::string stored = storedBlocks(head);
    if (platform::writeAt(*w.file, s.headOffset, stored.data(), stored.size()) != platform::FILE_OK) {
        w.status = XLSX_WRITE_FAILED;
        return;
    }
    s.widths = w.widths;
    sumSheet(w, s, head);
    patchLocalHeader(w, w.entries[s.entry]);
}

std::string columnName(int column) {
    std::string name;
    // Bijective base 26: 0 is "A", 25 is "Z", 26 is "AA". For 27, c=28 gives 'B', then c=1 gives
    // 'A', so the result is "AB".
    for (int c = column + 1; c > 0; c = (c - 1) / 26) name.insert(name.begin(), static_cast<char>('A' + (c - 1) % 26));
    return name;
}

// A width in characters as spreadsheets store it (with the cell's padding
// of 5 pixels of a 7-pixel character, in 1/256 of a character).
std::string storedWidth(double characters) {
    // From 1 character up, the result is (n×7+5)/7 truncated to 1/256. For 10: 75/7×256 = 2742.86,
    // truncated to 2742, and 2742/256 = 10.7109375. Below 1 the width is scaled by 12/7, so 0.5
    // becomes about 0.857.
    double stored = characters < 1 ? characters * 12.0 / 7.0
                                   : static_cast<double>(static_cast<long>((characters * 7 + 5) / 7 * 256)) / 256;
    char text[32];
    std::snprintf(text, sizeof text, "%.16g", stored);
    return text;
}

// A cell's start: "<c", and its reference only when the cell does not
// directly follow the row's previous one (or is not in column A as the
// row's first), as spreadsheet programs read cells without one one after
// the other. `room` more bytes after it.
char* startCell(XlsxWriter& w, int column, std::size_t room) {
    // The common case: a cell that follows in order needs neither a reference nor a name lookup.
    if (column == w.nextColumn) {
        ++w.nextColumn;
        return put(xmlRoom(w, 2 + room), "<c");
    }
    w.nextColumn = column + 1;
    // Column names are built on demand and cached in w.columnNames, which grows up to the column
    // asked for.
    while (static_cast<std::size_t>(column) >= w.columnNames.size())
        w.columnNames.push_back(columnName(static_cast<int>(w.columnNames.size())));
    const std::string& name = w.columnNames[static_cast<std::size_t>(column)];
    std::string_view row(w.rowText, w.rowLength);
    // Reserves room for `<c r="`, the name, the row number, the quote and the caller's room in one
    // call, so the returned pointer stays valid for the whole cell.
    char* p = xmlRoom(w, 9 + name.size() + row.size() + room);
    p = put(p, "<c r=\"");
    p = put(p, name);
    p = put(p, row);
    *p++ = '"';
    return p;
}

std::string coreProperties(const std::string& title) {
    // Created and modified both get the current UTC time, to the second.
    std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &utc);
    std::string xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<cp:coreProperties xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
        "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:dcterms=\"http://purl.org/dc/terms/\" "
        "xmlns:dcmitype=\"http://purl.org/dc/dcmitype/\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">";
    // The title arrives in code page 850 and is converted to UTF-8 before it is escaped.
    if (!title.empty()) xml += "<dc:title>" + xmlEscaped(platform::cp850ToUtf8(title)) + "</dc:title>";
    xml += "<dcterms:created xsi:type=\"dcterms:W3CDTF\">" + std::string(stamp) +
           "</dcterms:created><dcterms:modified xsi:type=\"dcterms:W3CDTF\">" + std::string(stamp) +
           "</dcterms:modified></cp:coreProperties>";
    return xml;
}

std::string stylesPart(const std::string& dateFormat) {
    std::string numFmts = "<numFmt numFmtId=\"" + std::to_string(DATE_FORMAT_ID) + "\" formatCode=\"" +
                          xmlEscaped(dateFormat) + "\"/>";
    // customs counts the date format plus each decimals and grouping pair without a built-in ID: 1
    // + 14×2 = 29.
    int customs = 1;
    for (int d = 0; d <= MAX_DECIMALS; ++d)
        for (bool grouped : {false, true}) {
            int id = numberFormatId(d, grouped);
            if (id < NUMBER_FORMAT_IDS) continue;
            numFmts += "<numFmt numFmtId=\"" + std::to_string(id) + "\" formatCode=\"" +
                       numberFormatCode(d, grouped) + "\"/>";
            ++customs;
        }
    std::string xfs;
    // applyNumberFormat is added only for a nonzero format and applyFont only for bold, so entries
    // differ from the default only where they must.
    auto xf = [&](int format, bool bold) {
        xfs += "<xf numFmtId=\"" + std::to_string(format) + "\" fontId=\"" + (bold ? "1" : "0") +
               "\" fillId=\"0\" borderId=\"0\" xfId=\"0\"" + (format ? " applyNumberFormat=\"1\"" : "") +
               (bold ? " applyFont=\"1\"" : "") + "/>";
    };
    // The first four xfs are styles 0 to 3 (plain, bold, date, bold date); the loops below then
    // add the number styles in numberStyle's order.
    xf(0, false);
    xf(0, true);
    xf(DATE_FORMAT_ID, false);
    xf(DATE_FORMAT_ID, true);
    for (int d = 0; d <= MAX_DECIMALS; ++d)
        for (bool grouped : {false, true})
            for (bool bold : {false, true}) xf(numberFormatId(d, grouped), bold);
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
           "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
           "<numFmts count=\"" + std::to_string(customs) + "\">" + numFmts + "</numFmts>"
           "<fonts count=\"2\"><font><sz val=\"11\"/><name val=\"Calibri\"/><family val=\"2\"/></font>"
           "<font><b/><sz val=\"11\"/><name val=\"Calibri\"/><family val=\"2\"/></font></fonts>"
           "<fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill>"
           "<fill><patternFill patternType=\"gray125\"/></fill></fills>"
           "<borders count=\"1\"><border><left/><right/><top/><bottom/><diagonal/></border></borders>"
           "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/></cellStyleXfs>"
           "<cellXfs count=\"" + std::to_string(STYLE_COUNT) + "\">" + xfs + "</cellXfs>"
           "<cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/></cellStyles>"
           "</styleSheet>";
}

const char* const XML_HEAD = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
const char* const RELATIONSHIPS = "http://schemas.openxmlformats.org/package/2006/relationships";
const char* const DOCUMENT_RELATIONSHIPS = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

std::string sheetHead(const XlsxSheet& s, bool first, const std::vector<double>& widths, bool& fits) {
    std::string xml = XML_HEAD;
    xml += "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" xmlns:r=\"";
    xml += DOCUMENT_RELATIONSHIPS;
    xml += "\"><sheetViews><sheetView ";
    if (first) xml += "tabSelected=\"1\" ";
    xml += "workbookViewId=\"0\">";
    // Freezing 2 rows gives ySplit="2", with the pane's top-left cell, the active cell and the
    // selection at A3, the first unfrozen row.
    if (s.frozenRows > 0) {
        std::string below = "A" + std::to_string(s.frozenRows + 1);
        xml += "<pane ySplit=\"" + std::to_string(s.frozenRows) + "\" topLeftCell=\"" + below +
               "\" activePane=\"bottomLeft\" state=\"frozen\"/><selection pane=\"bottomLeft\" activeCell=\"" + below +
               "\" sqref=\"" + below + "\"/>";
    }
    xml += "</sheetView></sheetViews><sheetFormatPr defaultRowHeight=\"15\"/>";
    std::string columns;
    if (!widths.empty()) {
        columns = "<cols>";
        for (std::size_t c = 0; c < widths.size(); ++c)
            columns += "<col min=\"" + std::to_string(c + 1) + "\" max=\"" + std::to_string(c + 1) + "\" width=\"" +
                       storedWidth(widths[c]) + "\" customWidth=\"1\"/>";
        columns += "</cols>";
    }
    // (Blanks keep the room for the final widths: the head's length stays.)
    fits = columns.size() <= s.columnsRoom;
    // Blanks between elements are whitespace a reader ignores, so padding to columnsRoom keeps the
    // head the same length whatever the widths; fits says whether the real <cols> element fitted
    // before padding.
    columns.resize(s.columnsRoom, ' ');
    xml += columns;
    xml += "<sheetData>";
    return xml;
}

// [Content_Types].xml of a workbook of `sheets` worksheets, blanks before
// its end making it `room` bytes long (when it is shorter).
std::string contentTypes(std::size_t sheets, std::size_t room) {
    std::string types = std::string(XML_HEAD) +
                        "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                        "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
                        "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
                        "<Override PartName=\"/xl/workbook.xml\" "
                        "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>";
    // One override per worksheet, sheet1.xml upward, matching the names startXlsxSheet gives the
    // entries.
    for (std::size_t s = 1; s <= sheets; ++s)
        types += "<Override PartName=\"/xl/worksheets/sheet" + std::to_string(s) +
                 ".xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>";
    types += "<Override PartName=\"/xl/styles.xml\" "
             "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>"
             "<Override PartName=\"/docProps/core.xml\" "
             "ContentType=\"application/vnd.openxmlformats-package.core-properties+xml\"/>";
    // "</Types>" is 8 bytes, so the result is exactly room bytes long whenever the unpadded text
    // is shorter. With room 0 nothing is added.
    if (types.size() + 8 < room) types.append(room - 8 - types.size(), ' ');
    return types + "</Types>";
}

}  // namespace

long xlsxDateSerial(int year, int month, int day) {
    // Days from 1 March of year 0 (a civil calendar count), then from 30
    // December 1899; before March 1900 one less, as spreadsheets count a
    // 29 February 1900 that never was.
    auto days = [](long y, long m, long d) {
        // Counting years from March puts the leap day at a year's end: January and February count
        // as months of the previous year.
        y -= m <= 2;
        // Eras of 400 years, 146097 days each. For negative years the subtraction makes the
        // division round down rather than toward zero.
        long era = (y >= 0 ? y : y - 399) / 400;
        long yoe = y - era * 400;
        // Day of the year from 1 March: (153×index+2)/5 gives month starts 0, 31, 61 and so on.
        // For 1 March the index is 0 and doy is 0.
        long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
        long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
        return era * 146097 + doe;
    };
    static const long epoch = days(1899, 12, 30);
    long serial = days(year, month, day) - epoch;
    // 1 March 1900 is 61 days after the epoch and stays 61. 28 February 1900 is 60 and becomes 59;
    // 1 January 1900 is 2 and becomes 1.
    if (serial < 61) --serial;
    return serial;
}

void startXlsx(XlsxWriter& w, platform::File& file, bool zip64Sheets, const std::string& dateFormat,
               std::size_t mostSheets) {
    w.file = &file;
    w.offset = 0;
    w.zip64Sheets = zip64Sheets;
    w.status = XLSX_OK;
    w.dateFormat = dateFormat;
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // DOS time packs hours, minutes and two-second units: 14:30:46 is (14<<11)|(30<<5)|23. The
    // date packs years since 1980 (clamped at 0), month and day. Every entry shares this stamp.
    w.dosTime = static_cast<std::uint16_t>((local.tm_hour << 11) | (local.tm_min << 5) | (local.tm_sec / 2));
    w.dosDate = static_cast<std::uint16_t>((std::max(local.tm_year - 80, 0) << 9) | ((local.tm_mon + 1) << 5) |
                                           local.tm_mday);
    // The headroom above XML_BLOCK lets the row that crosses the mark usually fit without growing
    // the buffer.
    w.xml.resize(XML_BLOCK + 64 * 1024);
    w.xmlUsed = 0;
    w.packed.resize(PACKED_BLOCK);
    // Working buffer for the level-1 compressor; startXlsxSheet hands it to each sheet's stream.
    w.levelBuffer.resize(ISAL_DEF_LVL1_DEFAULT);
    // The content types come first, as spreadsheet programs write them (and
    // as tools that tell a file's kind by its first bytes expect): room for
    // the most worksheets there can be, the real ones written at the end.
    w.mostSheets = std::max<std::size_t>(mostSheets, 1);
    // Written unpadded for mostSheets worksheets. finishXlsx overwrites it in place with the real
    // sheet count, padded to this same length, so more sheets than mostSheets can't be listed.
    storedPart(w, "[Content_Types].xml", contentTypes(w.mostSheets, 0));
}

void startXlsxSheet(XlsxWriter& w, const std::string& name, const std::vector<double>& widths, int frozenRows) {
    // Closes the previous sheet first, compressing its rest and patching its header, before the
    // new entry's header is written.
    endSheet(w);
    XlsxSheet s;
    s.name = name;
    s.frozenRows = frozenRows;
    s.widths = widths;
    // Room for the <cols> element, sized from the widths given now. Widths from setXlsxWidths must
    // fit in the same room, or finishXlsx fails.
    s.columnsRoom = 13 + COLUMN_ROOM * widths.size();
    s.entry = w.entries.size();
    ZipEntry e;
    e.name = "xl/worksheets/sheet" + std::to_string(w.sheets.size() + 1) + ".xml";
    e.offset = w.offset;
    // Whether the local header carries ZIP64 fields must be decided now, before the size is known,
    // since the header's length can't change later.
    e.zip64Local = w.zip64Sheets;
    writeBytes(w, localHeader(e, w.dosTime, w.dosDate));
    w.entries.push_back(e);
    bool fits = true;
    std::string head = sheetHead(s, w.sheets.empty(), widths, fits);
    if (!fits) w.status = XLSX_WRITE_FAILED;
    // The head starts right after the local header; rewriteHead later writes at this offset.
    s.headOffset = w.offset;
    s.headSize = head.size();
    std::string stored = storedBlocks(head);
    writeBytes(w, stored);
    w.sheets.push_back(s);

    // Each sheet gets a fresh deflate stream. The stored head blocks already written are its
    // start, and the compressor's output continues it.
    isal_deflate_init(&w.stream);
    w.stream.level = 1;
    w.stream.level_buf = w.levelBuffer.data();
    w.stream.level_buf_size = static_cast<std::uint32_t>(w.levelBuffer.size());
    w.stream.gzip_flag = IGZIP_DEFLATE;
    w.crc = 0;
    w.size = 0;
    // The compressed size starts at the stored head's length, since those bytes are part of the
    // entry's data.
    w.packedSize = stored.size();
    w.row = 0;
    w.inSheet = true;
}

// These widths take effect only in finishXlsx, which rewrites the head of each sheet whose widths
// differ.
void setXlsxWidths(XlsxWriter& w, const std::vector<double>& widths) {
    w.widths = widths;
    w.widthsSet = true;
}

// Rows are numbered from 1 in each sheet. The number's text stays in rowText so startCell can
// reuse it in references.
void startXlsxRow(XlsxWriter& w) {
    ++w.row;
    w.nextColumn = 0;
    w.rowLength = static_cast<std::size_t>(
        std::to_chars(w.rowText, w.rowText + sizeof w.rowText, static_cast<std::uint64_t>(w.row)).ptr - w.rowText);
    // The 16 bytes cover `<row r="` and `">` around the number.
    char* p = xmlRoom(w, 16 + w.rowLength);
    p = put(p, "<row r=\"");
    p = put(p, std::string_view(w.rowText, w.rowLength));
    xmlDone(w, put(p, "\">"));
}

void putXlsxText(XlsxWriter& w, int column, std::string_view text, bool bold) {
    // 48 bytes cover the fixed markup; each text byte can become at most MOST_PER_BYTE bytes.
    char* p = startCell(w, column, 48 + text.size() * MOST_PER_BYTE);
    p = put(p, bold ? " s=\"1\" t=\"inlineStr\"><is><t>" : " t=\"inlineStr\"><is><t>");
    p = putXmlText(p, text);
    xmlDone(w, put(p, "</t></is></c>"));
}

void putXlsxNumber(XlsxWriter& w, int column, bool negative, std::string_view whole, std::string_view fraction,
                   bool grouped, bool bold) {
    char* p = startCell(w, column, 64 + whole.size() + fraction.size());
    p = put(p, " s=\"");
    // The style follows the fraction's digit count, so "1.50" gets a two-decimal format.
    p = putNumber(p, static_cast<std::uint64_t>(numberStyle(static_cast<int>(fraction.size()), grouped, bold)));
    p = put(p, "\"><v>");
    if (negative) *p++ = '-';
    // An empty whole part is written as "0": negative, with whole "" and fraction "5", gives
    // "-0.5".
    p = whole.empty() ? put(p, "0") : put(p, whole);
    if (!fraction.empty()) {
        *p++ = '.';
        p = put(p, fraction);
    }
    xmlDone(w, put(p, "</v></c>"));
}

void putXlsxDate(XlsxWriter& w, int column, int year, int month, int day, bool bold) {
    char* p = startCell(w, column, 64);
    p = put(p, bold ? " s=\"3\"><v>" : " s=\"2\"><v>");
    // (A listing's dates come in runs of the same day.)
    long date = (static_cast<long>(year) * 16 + month) * 32 + day;
    if (date != w.lastDate) {
        w.lastDate = date;
        w.lastSerialLength = static_cast<std::size_t>(
            putNumber(w.lastSerial, static_cast<std::uint64_t>(std::max(xlsxDateSerial(year, month, day), 1L))) -
            w.lastSerial);
    }
    // Copies 8 bytes but advances only by the real length; the closing tag then overwrites the
    // bytes beyond it.
    std::memcpy(p, w.lastSerial, 8);  // (seven digits at most: 31/12/9999 is 2958465)
    p += w.lastSerialLength;
    xmlDone(w, put(p, "</v></c>"));
}

void endXlsxRow(XlsxWriter& w) {
    xmlDone(w, put(xmlRoom(w, 8), "</row>"));
    // Compression runs only at row ends, so each block holds whole rows.
    if (w.xmlUsed >= XML_BLOCK) compressXml(w, false);
}

int finishXlsx(XlsxWriter& w, const std::string& title) {
    // endSheet comes first so the last sheet's rest CRC and size are set before any head is
    // rewritten.
    endSheet(w);
    // Runs only after setXlsxWidths. Each sheet whose widths differ gets its head rewritten, its
    // CRC combined and its header patched.
    if (w.widthsSet)
        for (std::size_t k = 0; k < w.sheets.size(); ++k) rewriteHead(w, w.sheets[k], k == 0);
    std::size_t sheets = w.sheets.size();
    std::string rels = std::string(XML_HEAD) + "<Relationships xmlns=\"" + RELATIONSHIPS + "\">" +
                       "<Relationship Id=\"rId1\" Type=\"" + DOCUMENT_RELATIONSHIPS +
                       "/officeDocument\" Target=\"xl/workbook.xml\"/>"
                       "<Relationship Id=\"rId2\" Type=\"" + RELATIONSHIPS +
                       "/metadata/core-properties\" Target=\"docProps/core.xml\"/></Relationships>";
    std::string book = std::string(XML_HEAD) +
                       "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" xmlns:r=\"" +
                       DOCUMENT_RELATIONSHIPS + "\"><workbookPr/><bookViews><workbookView/></bookViews><sheets>";
    std::string bookRels = std::string(XML_HEAD) + "<Relationships xmlns=\"" + RELATIONSHIPS + "\">";
    for (std::size_t s = 1; s <= sheets; ++s) {
        std::string id = std::to_string(s);
        book += "<sheet name=\"" + xmlEscaped(w.sheets[s - 1].name) + "\" sheetId=\"" + id + "\" r:id=\"rId" + id +
                "\"/>";
        bookRels += "<Relationship Id=\"rId" + id + "\" Type=\"" + DOCUMENT_RELATIONSHIPS +
                    "/worksheet\" Target=\"worksheets/sheet" + id + ".xml\"/>";
    }
    book += "</sheets></workbook>";
    bookRels += "<Relationship Id=\"rId" + std::to_string(sheets + 1) + "\" Type=\"" + DOCUMENT_RELATIONSHIPS +
                "/styles\" Target=\"styles.xml\"/></Relationships>";
    // The content types were written with room for only mostSheets worksheets.
    if (sheets > w.mostSheets) w.status = XLSX_WRITE_FAILED;
    ZipEntry& typesEntry = w.entries.front();
    std::string types = contentTypes(sheets, typesEntry.size);
    // The padded text must be exactly the stored entry's length; any other length fails the
    // workbook.
    if (w.status == XLSX_OK && types.size() == typesEntry.size) {
        typesEntry.crc = libdeflate_crc32(0, types.data(), types.size());
        // The part's data starts after the 30-byte fixed header and the name.
        if (platform::writeAt(*w.file, typesEntry.offset + 30 + static_cast<std::int64_t>(typesEntry.name.size()),
                              types.data(), types.size()) != platform::FILE_OK)
            w.status = XLSX_WRITE_FAILED;
        patchLocalHeader(w, typesEntry);
    } else {
        w.status = XLSX_WRITE_FAILED;
    }
    storedPart(w, "_rels/.rels", rels);
    storedPart(w, "docProps/core.xml", coreProperties(title));
    storedPart(w, "xl/workbook.xml", book);
    storedPart(w, "xl/_rels/workbook.xml.rels", bookRels);
    storedPart(w, "xl/styles.xml", stylesPart(w.dateFormat));

    // The central directory, with ZIP64 fields only where a value needs them.
    std::int64_t directoryStart = w.offset;
    std::string directory;
    for (const ZipEntry& e : w.entries) {
        std::string extra;
        // Each ZIP64 value appears only when its 32-bit field can't hold it. The sizes come first
        // (uncompressed, then compressed), then the offset.
        bool bigSize = e.size >= MAX32 || e.packedSize >= MAX32;
        bool bigOffset = static_cast<std::uint64_t>(e.offset) >= MAX32;
        if (bigSize) {
            put64(extra, e.size);
            put64(extra, e.packedSize);
        }
        if (bigOffset) put64(extra, static_cast<std::uint64_t>(e.offset));
        if (!extra.empty()) {
            std::string field;
            put16(field, ZIP64_EXTRA);
            put16(field, static_cast<std::uint32_t>(extra.size()));
            extra.insert(0, field);
        }
        // An entry whose local header carried ZIP64 fields is marked version 45 here too, even
        // when its values fit in 32 bits.
        std::uint16_t version = e.zip64Local || !extra.empty() ? VERSION_ZIP64 : VERSION_DEFLATE;
        put32(directory, CENTRAL_SIGNATURE);
        put16(directory, version);  // made by (MS-DOS attributes)
        put16(directory, version);
        put16(directory, 0);
        put16(directory, e.stored ? 0 : 8);
        put16(directory, w.dosTime);
        put16(directory, w.dosDate);
        put32(directory, e.crc);
        put32(directory, bigSize ? MAX32 : static_cast<std::uint32_t>(e.packedSize));
        put32(directory, bigSize ? MAX32 : static_cast<std::uint32_t>(e.size));
        put16(directory, static_cast<std::uint32_t>(e.name.size()));
        put16(directory, static_cast<std::uint32_t>(extra.size()));
        put16(directory, 0);  // comment
        put16(directory, 0);  // disk
        put16(directory, 0);  // internal attributes
        put32(directory, 0);  // external attributes
        put32(directory, bigOffset ? MAX32 : static_cast<std::uint32_t>(e.offset));
        directory += e.name;
        directory += extra;
    }
    writeBytes(w, directory);
    std::int64_t directoryEnd = w.offset;
    std::string end;
    // The ZIP64 end record and locator are added only when the directory's start or size reaches
    // 32 bits.
    bool end64 = static_cast<std::uint64_t>(directoryStart) >= MAX32 || directory.size() >= MAX32;
    if (end64) {
        put32(end, END64_SIGNATURE);
        // 44 is the length of the ZIP64 end record after its signature and this size field.
        put64(end, 44);
        put16(end, VERSION_ZIP64);
        put16(end, VERSION_ZIP64);
        put32(end, 0);
        put32(end, 0);
        put64(end, w.entries.size());
        put64(end, w.entries.size());
        put64(end, directory.size());
        put64(end, static_cast<std::uint64_t>(directoryStart));
        put32(end, LOCATOR64_SIGNATURE);
        put32(end, 0);
        // The locator points at the ZIP64 end record, which starts where the directory ended; the
        // 1 after it is the total number of disks.
        put64(end, static_cast<std::uint64_t>(directoryEnd));
        put32(end, 1);
    }
    put32(end, END_SIGNATURE);
    put16(end, 0);
    put16(end, 0);
    put16(end, static_cast<std::uint32_t>(w.entries.size()));
    put16(end, static_cast<std::uint32_t>(w.entries.size()));
    put32(end, end64 ? MAX32 : static_cast<std::uint32_t>(directory.size()));
    put32(end, end64 ? MAX32 : static_cast<std::uint32_t>(directoryStart));
    put16(end, 0);
    writeBytes(w, end);
    return w.status;
}

void closeXlsx(XlsxWriter& w) {
    w.inSheet = false;
    // Swapping with empty containers frees their memory, which clear() alone would keep.
    std::vector<std::uint8_t>().swap(w.levelBuffer);
    std::vector<std::uint8_t>().swap(w.packed);
    std::string().swap(w.xml);
    w.xmlUsed = 0;
}

}  // namespace qubprint
