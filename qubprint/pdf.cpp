// The PDF output, written here directly: a listing needs one font and lines
// of text, nothing more, and each page is laid out, compressed and written to
// the file as soon as it is read, so a listing of any length is made in the
// same small memory and at the cost of a string per line.
//
// The font is DejaVu Sans Mono (found through fontconfig), embedded as a
// subset holding only the glyphs of code page 850 (HarfBuzz's subsetter).
// It is a composite font whose character codes are the listing's own bytes,
// one byte per character: an embedded character map turns each byte into
// itself as a glyph number, CIDToGIDMap turns that into the font's glyph,
// and ToUnicode gives the character back to a reader, so text can be
// extracted and searched.
//
// The file: header, the font objects, then per sheet its compressed content
// and its page; at the end the page tree (pages in groups under one root),
// the catalog, the document information, the cross-reference table. Only the
// object offsets are kept in memory: 16 bytes a sheet.
#include <fontconfig/fontconfig.h>
#include <hb-ot.h>
#include <hb-subset.h>
#include <hb.h>
#include <libdeflate.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "output.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/system.h"
#include "platform/tempfiles.h"

namespace qubprint {

namespace {

constexpr double PDF_WIDTH = 841.89;   // A4 landscape, points
constexpr double PDF_HEIGHT = 595.276;
constexpr double PDF_MARGIN = 28.35;   // 1 cm
constexpr int PDF_COLUMNS = 136;       // condensed print across the page
constexpr int PDF_NORMAL_COLUMNS = 96; // normal pitch across the same width
constexpr double PDF_LINE_SPACING = 1.15;     // ems between lines when there is room
constexpr double PDF_MIN_LINE_SPACING = 0.8;  // closest lines still readable
constexpr double PDF_BASELINE = 0.8;          // first baseline below the top margin, in ems
constexpr std::size_t SINK_BLOCK = 256 * 1024;
constexpr std::size_t PAGES_PER_NODE = 256;   // sheets under one node of the page tree
constexpr int COMPRESSION_LEVEL = 1;  // libdeflate's level for every stream (bench/README.md: the
                                      // font at its best level saves 1 KB for 0.8 MB more memory)

// The fixed objects, written first (or, the last three, at the end).
enum FixedObject {
    OBJ_FONT = 1,
    OBJ_CID_FONT,
    OBJ_DESCRIPTOR,
    OBJ_FONT_FILE,
    OBJ_TO_UNICODE,
    OBJ_ENCODING,
    OBJ_CID_TO_GID,
    OBJ_CATALOG,
    OBJ_PAGES,
    OBJ_INFO,
    OBJ_FIRST_FREE
};

// The font, loaded and made into a subset once for the program's life.
struct PdfFont {
    bool tried = false;
    bool ready = false;
    std::string name;                      // PostScript name
    std::string subset;                    // the subset font file
    std::array<std::uint16_t, 256> glyph{};  // per code page 850 byte
    std::array<int, 256> width{};          // advance per byte, 1/1000 em
    double advance = 0.6;                  // the common advance, in ems
    int ascent = 800, descent = -200, capHeight = 700;
    int bbox[4] = {0, -200, 600, 800};
};
PdfFont pdfFont;

// The file of DejaVu Sans Mono, or of the monospaced font fontconfig offers
// instead; empty when there is no monospaced font at all.
std::string monospacedFontFile() {
    std::string file;
    if (!FcInit()) return file;
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("DejaVu Sans Mono:style=Book"));
    if (!pattern) return file;
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (!match) return file;
    FcChar8* path = nullptr;
    int spacing = FC_PROPORTIONAL;
    if (FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch &&
        FcPatternGetInteger(match, FC_SPACING, 0, &spacing) == FcResultMatch && spacing == FC_MONO)
        file = reinterpret_cast<const char*>(path);
    FcPatternDestroy(match);
    return file;
}

// The character a byte shows: control bytes as blanks, as the layout does.
char32_t characterOf(int byte) {
    return byte < 32 ? U' ' : platform::cp850ToUnicode(static_cast<unsigned char>(byte));
}

// A name as a PDF name may hold it: letters, digits and hyphens.
std::string pdfNameChars(const std::string& text) {
    std::string out;
    for (char ch : text)
        if ((ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') || ch == '-')
            out += ch;
    return out.empty() ? std::string("Monospaced") : out;
}

// Measures the font's glyphs for the 256 bytes and makes the subset of them.
bool makeFontSubset(hb_face_t* face) {
    PdfFont& f = pdfFont;
    unsigned upem = hb_face_get_upem(face);
    if (upem == 0) return false;
    hb_font_t* font = hb_font_create(face);
    hb_font_set_scale(font, static_cast<int>(upem), static_cast<int>(upem));
    auto perMille = [upem](long units) { return static_cast<int>(units * 1000 / static_cast<long>(upem)); };
    hb_set_t* wanted = hb_set_create();
    bool first = true;
    for (int b = 0; b < 256; ++b) {
        hb_codepoint_t gid = 0;
        if (!hb_font_get_nominal_glyph(font, characterOf(b), &gid)) gid = 0;
        f.glyph[static_cast<std::size_t>(b)] = static_cast<std::uint16_t>(gid);
        f.width[static_cast<std::size_t>(b)] = perMille(hb_font_get_glyph_h_advance(font, gid));
        hb_set_add(wanted, characterOf(b));
        hb_glyph_extents_t e{};
        if (gid != 0 && hb_font_get_glyph_extents(font, gid, &e) && e.width != 0) {
            int box[4] = {perMille(e.x_bearing), perMille(e.y_bearing + e.height), perMille(e.x_bearing + e.width),
                          perMille(e.y_bearing)};
            for (int i = 0; i < 4; ++i)
                f.bbox[i] = first ? box[i] : (i < 2 ? std::min(f.bbox[i], box[i]) : std::max(f.bbox[i], box[i]));
            first = false;
        }
    }
    // Glyphs are placed by the widths the PDF gives, so the cell is measured
    // in the same thousandths of an em.
    f.advance = f.width[static_cast<std::size_t>('0')] / 1000.0;
    if (f.advance <= 0) f.advance = 0.6;
    hb_font_extents_t extents{};
    if (hb_font_get_h_extents(font, &extents)) {
        f.ascent = perMille(extents.ascender);
        f.descent = perMille(extents.descender);
    }
    hb_position_t cap = 0;
    f.capHeight = hb_ot_metrics_get_position(font, HB_OT_METRICS_TAG_CAP_HEIGHT, &cap) && cap > 0
                      ? perMille(cap)
                      : f.ascent * 7 / 10;
    char name[128];
    unsigned size = sizeof name;
    if (hb_ot_name_get_utf8(face, HB_OT_NAME_ID_POSTSCRIPT_NAME, HB_LANGUAGE_INVALID, &size, name) > 0)
        f.name = pdfNameChars(name);
    else
        f.name = "Monospaced";
    hb_font_destroy(font);

    // The glyph numbers stay those of the whole font, so the map above holds.
    bool made = false;
    hb_subset_input_t* input = hb_subset_input_create_or_fail();
    if (input) {
        hb_set_union(hb_subset_input_unicode_set(input), wanted);
        hb_subset_input_set_flags(input, HB_SUBSET_FLAGS_RETAIN_GIDS | HB_SUBSET_FLAGS_NO_HINTING);
        hb_face_t* subset = hb_subset_or_fail(face, input);
        if (subset) {
            hb_blob_t* blob = hb_face_reference_blob(subset);
            unsigned length = 0;
            const char* data = hb_blob_get_data(blob, &length);
            if (data && length > 0) {
                f.subset.assign(data, length);
                made = true;
            }
            hb_blob_destroy(blob);
            hb_face_destroy(subset);
        }
        hb_subset_input_destroy(input);
    }
    hb_set_destroy(wanted);
    return made;
}

bool loadPdfFont() {
    PdfFont& f = pdfFont;
    if (f.tried) return f.ready;
    f.tried = true;
    std::string file = monospacedFontFile();
    FcFini();  // fontconfig is needed only to find the file
    if (file.empty()) return false;
    hb_blob_t* blob = hb_blob_create_from_file_or_fail(file.c_str());
    if (!blob) return false;
    hb_face_t* face = hb_face_create(blob, 0);
    hb_blob_destroy(blob);
    f.ready = hb_face_get_glyph_count(face) > 0 && makeFontSubset(face);
    hb_face_destroy(face);
    return f.ready;
}

// Where the PDF goes: gathered into blocks, written to the file; the offset
// of every object is noted for the cross-reference table.
struct PdfWriter {
    platform::File* file = nullptr;
    std::string block;
    std::uint64_t written = 0;  // bytes already given to the file
    bool failed = false;
    std::vector<std::uint64_t> offsets{0};  // per object number (0 unused)
    libdeflate_compressor* compressor = nullptr;  // made at its first use
    std::string packed;  // a compressed stream
};

std::uint64_t position(const PdfWriter& w) { return w.written + w.block.size(); }

void flushWriter(PdfWriter& w) {
    if (!w.failed && !w.block.empty() && platform::writeText(*w.file, w.block) != 0) w.failed = true;
    w.written += w.block.size();
    w.block.clear();
}

void put(PdfWriter& w, const std::string& text) {
    w.block += text;
    if (w.block.size() >= SINK_BLOCK) flushWriter(w);
}

int newObject(PdfWriter& w) {
    w.offsets.push_back(0);
    return static_cast<int>(w.offsets.size() - 1);
}

void beginObject(PdfWriter& w, int number) {
    if (static_cast<std::size_t>(number) >= w.offsets.size()) w.offsets.resize(static_cast<std::size_t>(number) + 1, 0);
    w.offsets[static_cast<std::size_t>(number)] = position(w);
    put(w, std::to_string(number) + " 0 obj\n");
}

void putObject(PdfWriter& w, int number, const std::string& body) {
    beginObject(w, number);
    put(w, body);
    put(w, "\nendobj\n");
}

// Compresses data whole into w.packed in the zlib format that FlateDecode
// reads; false when that cannot be done. A page's content is a few
// kilobytes, so whole-buffer compression (libdeflate) suits it, in less
// time than zlib took for a like size.
bool deflateInto(PdfWriter& w, const std::string& data) {
    if (w.compressor == nullptr) w.compressor = libdeflate_alloc_compressor(COMPRESSION_LEVEL);
    if (w.compressor == nullptr) return false;
    w.packed.resize(libdeflate_zlib_compress_bound(w.compressor, data.size()));
    const std::size_t size = libdeflate_zlib_compress(w.compressor, data.data(), data.size(), w.packed.data(),
                                                      w.packed.size());
    if (size == 0) return false;
    w.packed.resize(size);
    return true;
}

// A stream object, compressed; `extra` goes into its dictionary.
bool putStream(PdfWriter& w, int number, const std::string& data, const std::string& extra) {
    if (!deflateInto(w, data)) return false;
    beginObject(w, number);
    put(w, "<< /Length " + std::to_string(w.packed.size()) + " /Filter /FlateDecode" + extra + " >>\nstream\n");
    put(w, w.packed);
    put(w, "\nendstream\nendobj\n");
    return true;
}

std::string hex4(unsigned value) {
    char text[8];
    std::snprintf(text, sizeof text, "%04X", value & 0xFFFF);
    return text;
}

std::string hex2(unsigned value) {
    char text[4];
    std::snprintf(text, sizeof text, "%02X", value & 0xFF);
    return text;
}

// The character map of the page contents: each byte is the glyph number
// (CID) of the same value.
std::string byteCMap() {
    return "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
           "/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> def\n"
           "/CMapName /QUBPRINT-Bytes def\n/CMapType 1 def\n"
           "1 begincodespacerange\n<00> <FF>\nendcodespacerange\n"
           "1 begincidrange\n<00> <FF> 0\nendcidrange\n"
           "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
}

// The characters of the 256 bytes, for readers that extract text.
std::string toUnicodeCMap() {
    std::string map = "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
                      "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
                      "/CMapName /QUBPRINT-UCS def\n/CMapType 2 def\n"
                      "1 begincodespacerange\n<00> <FF>\nendcodespacerange\n";
    for (int from = 0; from < 256; from += 100) {
        int to = std::min(256, from + 100);
        map += std::to_string(to - from) + " beginbfchar\n";
        for (int b = from; b < to; ++b) map += "<" + hex2(static_cast<unsigned>(b)) + "> <" + hex4(characterOf(b)) + ">\n";
        map += "endbfchar\n";
    }
    return map + "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
}

// The font objects, all known before the first page.
bool putFont(PdfWriter& w) {
    const PdfFont& f = pdfFont;
    std::string base = "QUBPRT+" + f.name;
    putObject(w, OBJ_FONT,
              "<< /Type /Font /Subtype /Type0 /BaseFont /" + base + " /Encoding " + std::to_string(OBJ_ENCODING) +
                  " 0 R /DescendantFonts [" + std::to_string(OBJ_CID_FONT) + " 0 R] /ToUnicode " +
                  std::to_string(OBJ_TO_UNICODE) + " 0 R >>");
    // Widths: the common one, and the bytes whose glyph differs from it.
    int common = f.width[static_cast<std::size_t>('0')];
    std::string widths;
    for (int b = 0; b < 256; ++b)
        if (f.width[static_cast<std::size_t>(b)] != common)
            widths += std::to_string(b) + " [" + std::to_string(f.width[static_cast<std::size_t>(b)]) + "] ";
    putObject(w, OBJ_CID_FONT,
              "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /" + base +
                  " /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /FontDescriptor " +
                  std::to_string(OBJ_DESCRIPTOR) + " 0 R /DW " + std::to_string(common) +
                  (widths.empty() ? std::string() : " /W [" + widths + "]") + " /CIDToGIDMap " +
                  std::to_string(OBJ_CID_TO_GID) + " 0 R >>");
    putObject(w, OBJ_DESCRIPTOR,
              "<< /Type /FontDescriptor /FontName /" + base + " /Flags 5 /FontBBox [" + std::to_string(f.bbox[0]) +
                  " " + std::to_string(f.bbox[1]) + " " + std::to_string(f.bbox[2]) + " " +
                  std::to_string(f.bbox[3]) + "] /ItalicAngle 0 /Ascent " + std::to_string(f.ascent) +
                  " /Descent " + std::to_string(f.descent) + " /CapHeight " + std::to_string(f.capHeight) +
                  " /StemV 80 /FontFile2 " + std::to_string(OBJ_FONT_FILE) + " 0 R >>");
    std::string cidToGid;
    for (int b = 0; b < 256; ++b) {
        cidToGid += static_cast<char>(f.glyph[static_cast<std::size_t>(b)] >> 8);
        cidToGid += static_cast<char>(f.glyph[static_cast<std::size_t>(b)] & 0xFF);
    }
    return putStream(w, OBJ_FONT_FILE, f.subset, " /Length1 " + std::to_string(f.subset.size())) &&
           putStream(w, OBJ_TO_UNICODE, toUnicodeCMap(), "") &&
           putStream(w, OBJ_ENCODING, byteCMap(),
                     " /Type /CMap /CMapName /QUBPRINT-Bytes /CIDSystemInfo << /Registry (Adobe) /Ordering "
                     "(Identity) /Supplement 0 >>") &&
           putStream(w, OBJ_CID_TO_GID, cidToGid, "");
}

// A number as the page contents write it: at most three decimals.
std::string number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", value);
    std::string s = text;
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
    return s;
}

// How each byte goes into a string of the page contents.
struct ByteSpelling {
    std::array<char, 256> plain{};       // the byte written as it is
    std::array<bool, 256> escaped{};     // written after a backslash
    ByteSpelling() {
        for (int b = 0; b < 256; ++b) {
            plain[static_cast<std::size_t>(b)] = static_cast<char>(b < 32 ? ' ' : b);
            escaped[static_cast<std::size_t>(b)] = b == '(' || b == ')' || b == '\\';
        }
    }
};
const ByteSpelling byteSpelling;

// A line as a string of the page contents, trailing blanks left out.
void putLineText(std::string& out, const std::string& line) {
    std::size_t end = line.size();
    while (end > 0 && (static_cast<unsigned char>(line[end - 1]) <= ' ')) --end;
    out += '(';
    for (std::size_t i = 0; i < end; ++i) {
        unsigned char b = static_cast<unsigned char>(line[i]);
        if (byteSpelling.escaped[b]) out += '\\';
        out += byteSpelling.plain[b];
    }
    out += ')';
}

// The pages written, for the page tree at the end: the sheets of the group
// being filled, and each finished group's node and size.
struct PageTree {
    int node = 0;             // object of the group being filled (0: none yet)
    std::vector<int> sheets;  // its sheets
    std::vector<std::pair<int, std::size_t>> nodes;  // every group: object, sheets
};

void closeGroup(PdfWriter& w, PageTree& tree) {
    if (tree.node == 0) return;
    std::string kids;
    for (int s : tree.sheets) kids += std::to_string(s) + " 0 R ";
    putObject(w, tree.node,
              "<< /Type /Pages /Parent " + std::to_string(OBJ_PAGES) + " 0 R /Count " +
                  std::to_string(tree.sheets.size()) + " /Kids [" + kids + "] >>");
    tree.nodes.emplace_back(tree.node, tree.sheets.size());
    tree.node = 0;
    tree.sheets.clear();
}

// One sheet: its content stream, then its page object.
bool putSheet(PdfWriter& w, PageTree& tree, const std::string& content) {
    if (tree.node == 0) tree.node = newObject(w);
    int contentObject = newObject(w);
    if (!putStream(w, contentObject, content, "")) return false;
    int sheet = newObject(w);
    putObject(w, sheet,
              "<< /Type /Page /Parent " + std::to_string(tree.node) + " 0 R /Contents " +
                  std::to_string(contentObject) + " 0 R >>");
    tree.sheets.push_back(sheet);
    if (tree.sheets.size() == PAGES_PER_NODE) closeGroup(w, tree);
    return true;
}

// One listing page: one PDF page, or more when it has more lines than fit
// at the closest readable spacing (the rest continues on the next ones).
bool putPage(PdfWriter& w, PageTree& tree, std::string& content, const PrintPage& page) {
    std::size_t widest = PDF_COLUMNS;
    for (const std::string& line : page.lines) widest = std::max(widest, line.size());
    double room = PDF_WIDTH - 2 * PDF_MARGIN;
    double cell = room / static_cast<double>(widest);  // a condensed column
    double size = cell / pdfFont.advance;
    // Lines in normal pitch (before "q") are printed with wider characters of
    // the same height, as a printer does: 96 of their columns span the width
    // of 136 condensed ones.
    std::string normalScale = number(100.0 * static_cast<double>(widest) / PDF_NORMAL_COLUMNS);
    std::size_t rows = std::max<std::size_t>(page.lines.size(), static_cast<std::size_t>(page.pageLength));
    double height = PDF_HEIGHT - 2 * PDF_MARGIN;
    double leading = size * PDF_LINE_SPACING;
    if (rows > 0) leading = std::min(leading, height / static_cast<double>(rows));
    leading = std::max(leading, size * PDF_MIN_LINE_SPACING);
    // (The small allowance keeps a page whose lines were spaced to fit from
    // losing its last line to rounding.)
    std::size_t perSheet = std::max<std::size_t>(1, static_cast<std::size_t>(height / leading + 0.001));
    std::string start = "BT\n/F1 " + number(size) + " Tf\n" + number(leading) + " TL\n" + number(PDF_MARGIN) +
                        " " + number(PDF_HEIGHT - PDF_MARGIN - size * PDF_BASELINE) + " Td\n";
    std::size_t first = 0;  // the listing line at the top of the current sheet
    do {
        content = start;
        bool normalNow = false;
        std::size_t last = std::min(page.lines.size(), first + perSheet);
        for (std::size_t i = first; i < last; ++i) {
            const std::string& line = page.lines[i];
            bool normalPitch = i < page.condensed.size() && !page.condensed[i] &&
                               line.size() <= static_cast<std::size_t>(PDF_NORMAL_COLUMNS);
            if (normalPitch != normalNow) {
                content += normalPitch ? normalScale : std::string("100");
                content += " Tz\n";
                normalNow = normalPitch;
            }
            putLineText(content, line);
            // The first line sits where the text starts; each next one a line lower.
            content += i == first ? " Tj\n" : " '\n";
        }
        content += "ET\n";
        if (!putSheet(w, tree, content)) return false;
        first = last;
    } while (first < page.lines.size());
    return true;
}

// The local clock as a PDF date.
std::string creationDate() {
    platform::LocalTime t = platform::localNow();
    char text[32];
    std::snprintf(text, sizeof text, "D:%04d%02d%02d%02d%02d%02d", t.year, t.month, t.day, t.hour, t.minute,
                  t.second);
    return text;
}

// A text as a PDF text string: UTF-16 with its byte order mark, in hex.
std::string pdfText(const std::string& cp850) {
    std::string out = "<FEFF";
    for (char ch : cp850) out += hex4(characterOf(static_cast<unsigned char>(ch)));
    return out + ">";
}

// The end of the file: the page tree, the catalog, the document information
// and the cross-reference table.
void putEnd(PdfWriter& w, PageTree& tree, const std::string& title, const std::string& date) {
    closeGroup(w, tree);
    std::string kids;
    std::size_t count = 0;
    for (const auto& [node, sheets] : tree.nodes) {
        kids += std::to_string(node) + " 0 R ";
        count += sheets;
    }
    putObject(w, OBJ_PAGES,
              "<< /Type /Pages /Count " + std::to_string(count) + " /Kids [" + kids + "] /MediaBox [0 0 " +
                  number(PDF_WIDTH) + " " + number(PDF_HEIGHT) + "] /Resources << /Font << /F1 " +
                  std::to_string(OBJ_FONT) + " 0 R >> >> >>");
    putObject(w, OBJ_CATALOG, "<< /Type /Catalog /Pages " + std::to_string(OBJ_PAGES) + " 0 R >>");
    putObject(w, OBJ_INFO,
              "<< /Title " + pdfText(title) + " /Creator (QUBPRINT) /Producer (QUBPRINT) /CreationDate (" + date +
                  ") >>");
    std::uint64_t xref = position(w);
    put(w, "xref\n0 " + std::to_string(w.offsets.size()) + "\n0000000000 65535 f \n");
    char entry[32];
    for (std::size_t i = 1; i < w.offsets.size(); ++i) {
        std::snprintf(entry, sizeof entry, "%010llu 00000 n \n", static_cast<unsigned long long>(w.offsets[i]));
        put(w, entry);
    }
    put(w, "trailer\n<< /Size " + std::to_string(w.offsets.size()) + " /Root " + std::to_string(OBJ_CATALOG) +
               " 0 R /Info " + std::to_string(OBJ_INFO) + " 0 R >>\nstartxref\n" + std::to_string(xref) +
               "\n%%EOF\n");
}

}  // namespace

int writePdfFile(PrintDocument& doc, const std::string& systemPath, long* pages, OutputProgress progress,
                 void* context) {
    if (pages) *pages = 0;
    if (!loadPdfFont()) return OUTPUT_NO_FONT;
    // Written beside the file and put in its place only when complete.
    platform::Replacement out;
    if (platform::beginReplacement(out, systemPath) != 0) return OUTPUT_CANNOT_WRITE;
    PdfWriter w;
    w.file = &out.file;
    w.offsets.resize(OBJ_FIRST_FREE, 0);
    w.block.reserve(SINK_BLOCK + 64 * 1024);
    put(w, "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");
    std::string date = creationDate();
    bool made = putFont(w);

    PrintCursor cursor;
    startCursor(cursor, doc.source);
    PrintPage page;
    PageTree tree;
    std::string content, title;
    long count = 0;
    bool cancelled = false;
    while (made && !w.failed && nextPage(cursor, page)) {
        if (count == 0) title = listingTitle(page);
        made = putPage(w, tree, content, page);
        ++count;
        if (progress && !progress(count, context)) {
            cancelled = true;
            break;
        }
    }
    // An empty listing still gives a valid PDF: one blank page.
    if (made && count == 0 && !cancelled) made = putPage(w, tree, content, PrintPage());
    if (made && !cancelled) putEnd(w, tree, title, date);
    if (!cancelled) flushWriter(w);
    if (w.compressor != nullptr) libdeflate_free_compressor(w.compressor);
    doc.skippedRecords = std::max(doc.skippedRecords, cursor.skippedRecords);
    if (pages) *pages = count;
    if (cancelled || !made || w.failed) {
        platform::abandonReplacement(out);
        if (cancelled) return OUTPUT_CANCELLED;
        return w.failed ? OUTPUT_CANNOT_WRITE : OUTPUT_PDF_FAILED;
    }
    return platform::finishReplacement(out) == 0 ? OUTPUT_OK : OUTPUT_CANNOT_WRITE;
}

}  // namespace qubprint
