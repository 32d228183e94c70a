// The PDF output: cairo's PDF surface, which writes each page to the file
// as soon as it is finished, so a listing of any length is made in the same
// small memory. The text is set in DejaVu Sans Mono (found through
// fontconfig, loaded with FreeType), which cairo embeds as a subset of the
// glyphs used and maps back to Unicode, so the text can be extracted.
#include <cairo-ft.h>
#include <cairo-pdf.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <malloc.h>

#include <algorithm>
#include <array>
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
constexpr std::size_t SINK_BLOCK = 256 * 1024;

// The font, loaded once for the program's life (cairo keeps its own
// reference to the face while a document uses it).
struct PdfFont {
    bool tried = false;
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    cairo_font_face_t* cairoFace = nullptr;
    double advance = 0.6;  // glyph advance in ems
    // Per code page 850 byte: the glyph (cairo gives the text back to a
    // reader through the font's own character map).
    std::array<unsigned long, 256> glyph{};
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

bool loadPdfFont() {
    PdfFont& f = pdfFont;
    if (f.tried) return f.cairoFace != nullptr;
    f.tried = true;
    std::string file = monospacedFontFile();
    FcFini();  // fontconfig is needed only to find the file
    if (file.empty() || FT_Init_FreeType(&f.library) != 0) return false;
    if (FT_New_Face(f.library, file.c_str(), 0, &f.face) != 0 || f.face->units_per_EM == 0) {
        f.face = nullptr;
        return false;
    }
    cairo_font_face_t* face = cairo_ft_font_face_create_for_ft_face(f.face, 0);
    if (cairo_font_face_status(face) != CAIRO_STATUS_SUCCESS) {
        cairo_font_face_destroy(face);
        return false;
    }
    FT_UInt zero = FT_Get_Char_Index(f.face, '0');
    if (zero != 0 && FT_Load_Glyph(f.face, zero, FT_LOAD_NO_SCALE) == 0)
        f.advance = static_cast<double>(f.face->glyph->advance.x) / f.face->units_per_EM;
    for (int b = 0; b < 256; ++b) {
        char32_t ch = b < 32 ? U' ' : platform::cp850ToUnicode(static_cast<unsigned char>(b));
        f.glyph[static_cast<std::size_t>(b)] = FT_Get_Char_Index(f.face, ch);
    }
    f.cairoFace = face;
    return true;
}

// Where cairo's output goes: gathered into blocks, written to the file.
struct PdfSink {
    platform::File* file = nullptr;
    std::string block;
    bool failed = false;
};

bool flushSink(PdfSink& sink) {
    if (!sink.failed && !sink.block.empty() && platform::writeText(*sink.file, sink.block) != 0)
        sink.failed = true;
    sink.block.clear();
    return !sink.failed;
}

cairo_status_t writeToSink(void* closure, const unsigned char* data, unsigned int length) {
    PdfSink& sink = *static_cast<PdfSink*>(closure);
    if (sink.failed) return CAIRO_STATUS_WRITE_ERROR;
    sink.block.append(reinterpret_cast<const char*>(data), length);
    if (sink.block.size() >= SINK_BLOCK && !flushSink(sink)) return CAIRO_STATUS_WRITE_ERROR;
    return CAIRO_STATUS_SUCCESS;
}

// The glyphs of one sheet, in its two pitches, reused from sheet to sheet:
// each pitch goes to cairo in one call, which costs far less than a call a
// line.
struct SheetGlyphs {
    std::vector<cairo_glyph_t> condensed;
    std::vector<cairo_glyph_t> normal;
};

// One line at (x, baseline), each character in its cell of `cell` points.
// Blanks are left out: every glyph has its own place.
void addLine(std::vector<cairo_glyph_t>& glyphs, const std::string& line, double x, double y, double cell) {
    for (std::size_t i = 0; i < line.size(); ++i) {
        unsigned char b = static_cast<unsigned char>(line[i]);
        if (b == ' ') continue;
        glyphs.push_back({pdfFont.glyph[b], x + static_cast<double>(i) * cell, y});
    }
}

// One listing page: one PDF page, or more when it has more lines than fit
// at the closest readable spacing (the rest continues on the next ones).
void drawPdfPage(cairo_t* cr, SheetGlyphs& sheet, const PrintPage& page) {
    std::size_t widest = PDF_COLUMNS;
    for (const std::string& line : page.lines) widest = std::max(widest, line.size());
    double room = PDF_WIDTH - 2 * PDF_MARGIN;
    double cell = room / static_cast<double>(widest);   // a condensed column
    double size = cell / pdfFont.advance;
    // Lines in normal pitch (before "q") are printed with wider characters of
    // the same height, as a printer does: 96 of their columns span the width
    // of 136 condensed ones.
    double normalScale = static_cast<double>(widest) / PDF_NORMAL_COLUMNS;
    std::size_t rows = std::max<std::size_t>(page.lines.size(), static_cast<std::size_t>(page.pageLength));
    double height = PDF_HEIGHT - 2 * PDF_MARGIN;
    double leading = size * PDF_LINE_SPACING;
    if (rows > 0) leading = std::min(leading, height / static_cast<double>(rows));
    leading = std::max(leading, size * PDF_MIN_LINE_SPACING);
    // (The small allowance keeps a page whose lines were spaced to fit from
    // losing its last line to rounding.)
    std::size_t perSheet = std::max<std::size_t>(1, static_cast<std::size_t>(height / leading + 0.001));
    cairo_matrix_t condensed, normal;
    cairo_matrix_init_scale(&condensed, size, size);
    cairo_matrix_init_scale(&normal, size * normalScale, size);
    std::size_t first = 0;  // the listing line at the top of the current sheet
    do {
        sheet.condensed.clear();
        sheet.normal.clear();
        std::size_t last = std::min(page.lines.size(), first + perSheet);
        for (std::size_t i = first; i < last; ++i) {
            const std::string& line = page.lines[i];
            bool normalPitch = i < page.condensed.size() && !page.condensed[i] &&
                               line.size() <= static_cast<std::size_t>(PDF_NORMAL_COLUMNS);
            double y = PDF_MARGIN + size * 0.8 + static_cast<double>(i - first) * leading;
            if (normalPitch) addLine(sheet.normal, line, PDF_MARGIN, y, cell * normalScale);
            else addLine(sheet.condensed, line, PDF_MARGIN, y, cell);
        }
        if (!sheet.normal.empty()) {
            cairo_set_font_matrix(cr, &normal);
            cairo_show_glyphs(cr, sheet.normal.data(), static_cast<int>(sheet.normal.size()));
        }
        if (!sheet.condensed.empty()) {
            cairo_set_font_matrix(cr, &condensed);
            cairo_show_glyphs(cr, sheet.condensed.data(), static_cast<int>(sheet.condensed.size()));
        }
        cairo_show_page(cr);
        first = last;
    } while (first < page.lines.size());
}

// The local clock as ISO 8601, as cairo takes the creation date.
std::string creationDate() {
    platform::LocalTime t = platform::localNow();
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", t.year, t.month, t.day, t.hour,
                  t.minute, t.second);
    return text;
}

}  // namespace

int writePdfFile(PrintDocument& doc, const std::string& systemPath, long* pages, OutputProgress progress,
                 void* context) {
    if (pages) *pages = 0;
    if (!loadPdfFont()) return OUTPUT_NO_FONT;
    // cairo allocates and frees the same large buffers for every page: keep
    // freed memory instead of giving it back to the system each time.
    static bool mallocTuned = false;
    if (!mallocTuned) {
        mallopt(M_TRIM_THRESHOLD, 32 << 20);
        mallopt(M_MMAP_THRESHOLD, 32 << 20);
        mallocTuned = true;
    }
    // Written beside the file and put in its place only when complete.
    platform::Replacement out;
    if (platform::beginReplacement(out, systemPath) != 0) return OUTPUT_CANNOT_WRITE;
    PdfSink sink;
    sink.file = &out.file;
    cairo_surface_t* surface = cairo_pdf_surface_create_for_stream(writeToSink, &sink, PDF_WIDTH, PDF_HEIGHT);
    cairo_t* cr = cairo_create(surface);
    cairo_set_font_face(cr, pdfFont.cairoFace);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_set_font_options(cr, options);
    cairo_font_options_destroy(options);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_CREATOR, "QUBPRINT");
    cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_CREATE_DATE, creationDate().c_str());

    PrintCursor cursor;
    startCursor(cursor, doc.source);
    PrintPage page;
    SheetGlyphs sheet;
    long count = 0;
    bool cancelled = false;
    while (!sink.failed && cairo_status(cr) == CAIRO_STATUS_SUCCESS && nextPage(cursor, page)) {
        if (count == 0)
            cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_TITLE,
                                           platform::cp850ToUtf8(listingTitle(page)).c_str());
        drawPdfPage(cr, sheet, page);
        ++count;
        if (progress && !progress(count, context)) {
            cancelled = true;
            break;
        }
    }
    // An empty listing still gives a valid PDF: one blank page. A cancelled
    // one is not finished: what cairo still has to write is thrown away.
    if (count == 0 && !cancelled) cairo_show_page(cr);
    if (cancelled) sink.failed = true;
    bool drawn = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
    cairo_destroy(cr);
    cairo_surface_finish(surface);
    bool finished = cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    bool written = cancelled || flushSink(sink);
    doc.skippedRecords = std::max(doc.skippedRecords, cursor.skippedRecords);
    if (pages) *pages = count;
    if (cancelled || !drawn || !finished || !written) {
        platform::abandonReplacement(out);
        if (cancelled) return OUTPUT_CANCELLED;
        return written ? OUTPUT_PDF_FAILED : OUTPUT_CANNOT_WRITE;
    }
    return platform::finishReplacement(out) == 0 ? OUTPUT_OK : OUTPUT_CANNOT_WRITE;
}

}  // namespace qubprint
