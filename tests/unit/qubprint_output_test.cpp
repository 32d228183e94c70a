// QUBPRINT's outputs through the real program: PDF files checked with
// poppler's pdftotext and pdfinfo, text files, the spooler through a stand-in
// "lp" on PATH, and the messages and exit codes of bad input.
#include <gtest/gtest.h>
#include "shell_capture.h"
#include "small_mount.h"
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "layout.h"
#include "output.h"
#include "platform/codepage.h"
#include "platform/files.h"

namespace {

using testing_support::SmallTmpfs;

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void writeFile(const std::string& path, const std::string& data) {
    std::ofstream out(path, std::ios::binary);
    out << data;
}

class QubprintOutput : public ::testing::Test {
protected:
    std::string dir;
    void SetUp() override {
        char tmpl[] = "/tmp/qubprint_out_XXXXXX";
        dir = mkdtemp(tmpl);
    }
    void TearDown() override { shellCapture("rm -rf " + shellQuote(dir)); }

    // Writes the print file and runs QUBPRINT with QUBTMP pointing at dir.
    int runQubprint(const std::string& printFile, std::string* err = nullptr,
                    const std::string& extraEnv = "") {
        writeFile(dir + "/qubprint.tmp", printFile);
        int rc = -1;
        std::string out = shellCapture("env QUBTMP=" + shellQuote(dir) + " " + extraEnv + " " +
                                  shellQuote(std::string(LSTCOBRA_BIN_DIR) + "/QUBPRINT") +
                                  " </dev/null 2>&1", &rc);
        if (err) *err = out;
        return rc;
    }
};

std::string listing(const std::string& device, int pages) {
    std::string s = "DEVICE" + device + "\r\n";
    for (int p = 1; p <= pages; ++p) {
        s += "PAGE 66 \r\n*@e\r\n 1 ,FINQUES, 0 \r\nJUSD\r\n 85 ,P\xB7GINA " + std::to_string(p) + ", 2 \r\n*q\r\n";
        s += " 1 ,ADRE\x80" "A CAF\x90 \xD5 Pla\x87" "a, 0 \r\nJUSD\r\n 113 ,    12'50, 1 \r\n";
    }
    return s;
}

}  // namespace

TEST_F(QubprintOutput, PdfHasOnePageEachWithItsTextAccentsAndEuro) {
    ASSERT_EQ(runQubprint(listing("llistat.pdf", 3)), 0);
    std::string pdf = dir + "/llistat.pdf";
    std::string info = shellCapture("pdfinfo " + shellQuote(pdf));
    EXPECT_NE(info.find("Pages:           3"), std::string::npos) << info;
    EXPECT_NE(info.find("841.89 x 595.276"), std::string::npos) << info;  // A4 landscape
    for (int p = 1; p <= 3; ++p) {
        std::string n = std::to_string(p);
        std::string text = shellCapture("pdftotext -layout -f " + n + " -l " + n + " " + shellQuote(pdf) + " -");
        EXPECT_NE(text.find("PÀGINA " + n), std::string::npos) << text;
        EXPECT_NE(text.find("ADREÇA CAFÉ € Plaça"), std::string::npos) << text;
        EXPECT_NE(text.find("12'50"), std::string::npos) << text;
    }
}

TEST_F(QubprintOutput, PdfHasTheTitleTheDateAndTheFontEmbeddedAsASubset) {
    std::string file = "DEVICEt.pdf\r\nPAGE 66 \r\n*@e\r\n 1 ,FINQUES DEMO, 0 \r\nJUSD\r\n 85 ,P\xB7GINA    1, 2 \r\n"
                       " 8 ,RELACI\xE0 DE COBRAMENTS ENTRE 01/01/24 I 31/12/24, 2 \r\n*q\r\n"
                       " 1 ,\xDA\xC4\xC4\xBF \xB3 \xC0\xC4\xC4\xD9 \xFD \xE6, 1 \r\n";
    ASSERT_EQ(runQubprint(file), 0);
    std::string pdf = shellQuote(dir + "/t.pdf");
    std::string info = shellCapture("pdfinfo " + pdf);
    EXPECT_NE(info.find("Title:           RELACIÓ DE COBRAMENTS ENTRE 01/01/24 I 31/12/24\n"), std::string::npos)
        << info;
    std::time_t now = std::time(nullptr);
    char year[8];
    std::strftime(year, sizeof year, "%Y", std::localtime(&now));
    std::size_t date = info.find("CreationDate:");
    ASSERT_NE(date, std::string::npos) << info;
    EXPECT_NE(info.find(year, date), std::string::npos) << info;
    // Every glyph comes from the embedded subset: box drawing as it is.
    std::string fonts = shellCapture("pdffonts " + pdf);
    EXPECT_NE(fonts.find("+DejaVuSansMono"), std::string::npos) << fonts;
    EXPECT_EQ(fonts.find(" no "), std::string::npos) << fonts;  // emb, sub and uni all "yes"
    std::string text = shellCapture("pdftotext -layout " + pdf + " -");
    EXPECT_NE(text.find("┌──┐ │ └──┘ ² µ"), std::string::npos) << text;
}

// QUBPRINT writes the PDF's objects and cross-reference table itself: every
// shape of document must pass qpdf's structural check, and every character of
// code page 850 must come back out of the text, the string delimiters
// included.
TEST_F(QubprintOutput, PdfIsWellFormedAndGivesEveryCharacterBack) {
    std::string chars;  // every byte the layout shows, but the item separator
    for (int b = 0x21; b <= 0xFE; ++b)
        if (b != ',' && b != 0x7F) chars += static_cast<char>(b);
    std::string file = "DEVICEc.pdf\r\nPAGE 66 \r\n*q\r\n";
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < chars.size(); at += 60) lines.push_back(chars.substr(at, 60));
    lines.push_back("(a) ((b c\\d) \\ ) (");
    for (const std::string& line : lines) file += " 1 ," + line + ", 1 \r\n";
    ASSERT_EQ(runQubprint(file), 0);
    std::string pdf = shellQuote(dir + "/c.pdf");
    std::string err;
    std::string text = shellCapture("pdftotext -layout " + pdf + " - 2>" + shellQuote(dir + "/err"));
    EXPECT_EQ(readFile(dir + "/err"), "");  // poppler found nothing to mend
    for (const std::string& line : lines)
        EXPECT_NE(text.find(platform::cp850ToUtf8(line)), std::string::npos) << platform::cp850ToUtf8(line) << "\n" << text;

    struct Case {
        const char* name;
        std::string printFile;
        int pages;
    };
    std::string many;
    for (int p = 1; p <= 600; ++p) many += "PAGE 66 \r\n 1 ,P " + std::to_string(p) + ", 1 \r\n";
    const std::vector<Case> cases = {
        {"every character", file.substr(file.find("\r\n") + 2), 1},
        {"an empty listing", "", 1},
        {"600 pages over several nodes of the page tree", many, 600},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(runQubprint("DEVICEs.pdf\r\n" + c.printFile), 0) << c.name;
        int rc = -1;
        std::string check = shellCapture("qpdf --check " + shellQuote(dir + "/s.pdf") + " 2>&1", &rc);
        EXPECT_EQ(rc, 0) << c.name << ": " << check;
        EXPECT_NE(check.find("No syntax or stream encoding errors"), std::string::npos) << c.name << ": " << check;
        EXPECT_NE(shellCapture("pdfinfo " + shellQuote(dir + "/s.pdf")).find("Pages:           " + std::to_string(c.pages) + "\n"),
                  std::string::npos)
            << c.name;
    }
    EXPECT_EQ(shellCapture("pdftotext -f 600 -l 600 " + shellQuote(dir + "/s.pdf") + " -"), "P 600\n\n\f");
}

// A machine without any monospaced font: the PDF is refused with a message,
// and a file of that name is left as it was.
TEST_F(QubprintOutput, WithoutAMonospacedFontThePdfIsRefused) {
    writeFile(dir + "/fonts.conf", "<?xml version=\"1.0\"?>\n<fontconfig><cachedir>" + dir +
                                       "/cache</cachedir></fontconfig>\n");
    writeFile(dir + "/f.pdf", "the earlier file");
    std::string err;
    EXPECT_EQ(runQubprint("DEVICEf.pdf\r\n 1 ,A, 1 \r\n", &err, "FONTCONFIG_FILE=" + shellQuote(dir + "/fonts.conf")), 2)
        << err;
    EXPECT_NE(err.find("No hi ha cap lletra de pas fix per al PDF"), std::string::npos) << err;
    EXPECT_EQ(readFile(dir + "/f.pdf"), "the earlier file");
}

TEST_F(QubprintOutput, PdfFitsTheWidestListingLineInsideTheMargins) {
    std::string wide(136, 'W');
    ASSERT_EQ(runQubprint("DEVICEw.pdf\r\nPAGE 66 \r\n 1 ," + wide + ", 1 \r\n"), 0);
    std::string bbox = shellCapture("pdftotext -bbox " + shellQuote(dir + "/w.pdf") + " -");
    std::size_t at = bbox.find("xMax=\"");
    ASSERT_NE(at, std::string::npos) << bbox;
    double xMax = std::atof(bbox.c_str() + at + 6);
    EXPECT_GT(xMax, 700.0);
    EXPECT_LE(xMax, 841.89 - 28.0);
    EXPECT_NE(bbox.find(wide), std::string::npos);
}

TEST_F(QubprintOutput, LongPagesContinueOnFurtherPdfPagesWithNothingDropped) {
    struct Case {
        const char* name;
        int pageLength, lines, pdfPages;
    };
    const std::vector<Case> cases = {
        {"a full 66-line page is one PDF page", 66, 66, 1},
        {"a long page record with few lines is one PDF page", 1000, 3, 1},
        {"200 lines on a page without length", 0, 200, 3},
        {"the longest page", 1000, 1000, 15},
    };
    for (const auto& c : cases) {
        std::string file = "DEVICElong.pdf\r\nPAGE " + std::to_string(c.pageLength) + " \r\n*q\r\n";
        char word[16];
        for (int l = 1; l <= c.lines; ++l) {
            std::snprintf(word, sizeof word, "R%04d", l);
            file += " 1 ," + std::string(word) + ", 1 \r\n";
        }
        ASSERT_EQ(runQubprint(file), 0) << c.name;
        std::string pdf = shellQuote(dir + "/long.pdf");
        std::string info = shellCapture("pdfinfo " + pdf);
        std::size_t at = info.find("Pages:");
        ASSERT_NE(at, std::string::npos) << c.name << ": " << info;
        EXPECT_EQ(std::atoi(info.c_str() + at + 6), c.pdfPages) << c.name;
        // Every line, in order, across the PDF pages.
        std::istringstream words(shellCapture("pdftotext " + pdf + " -"));
        std::string w;
        int expected = 1;
        while (words >> w) {
            std::snprintf(word, sizeof word, "R%04d", expected);
            EXPECT_EQ(w, word) << c.name;
            if (w != word) break;
            ++expected;
        }
        EXPECT_EQ(expected, c.lines + 1) << c.name;
    }
}

TEST_F(QubprintOutput, TextFileSeparatesPagesWithFormFeeds) {
    // A relative name goes to the temporary directory; blanks and case do
    // not matter for the kind of device.
    ASSERT_EQ(runQubprint(listing("  Llistat.TXT ", 2)), 0);
    std::string text = readFile(dir + "/Llistat.TXT");
    auto page = [](const char* number) {
        return "FINQUES" + std::string(77, ' ') + "PÀGINA " + number + "\n\nADREÇA CAFÉ € Plaça" +
               std::string(93, ' ') + "    12'50\n";
    };
    EXPECT_EQ(text, page("1") + "\f" + page("2"));
}

TEST_F(QubprintOutput, PrinterGoesThroughTheSpooler) {
    std::string bin = dir + "/bin";
    mkdir(bin.c_str(), 0755);
    // A stand-in spooler: records its arguments and keeps the job.
    writeFile(bin + "/lp", "#!/bin/sh\necho \"$@\" > " + shellQuote(dir + "/lp.args") +
                               "\nfor a; do last=$a; done\ncp \"$last\" " + shellQuote(dir + "/job.pdf") +
                               "\n[ \"$2\" = BROKEN ] && exit 1\nexit 0\n");
    chmod((bin + "/lp").c_str(), 0755);
    std::string path = "PATH=" + shellQuote(bin + ":/usr/bin:/bin");
    // A file of the user's under the name the spooler job once had.
    writeFile(dir + "/qubprint-lp.pdf", "the user's own");
    std::string err;
    ASSERT_EQ(runQubprint(listing(" laser ", 2), &err, path), 0) << err;
    std::string args = readFile(dir + "/lp.args");
    EXPECT_EQ(args.substr(0, 9), "-d laser ") << args;
    std::string job = args.substr(9, args.size() - 10);  // the last argument, without "\n"
    EXPECT_EQ(job.rfind(dir + "/qubprint-lp-", 0), 0u) << job;
    EXPECT_NE(job, dir + "/qubprint-lp.pdf");
    EXPECT_FALSE(std::ifstream(job).good()) << "the job file is removed";
    EXPECT_EQ(readFile(dir + "/qubprint-lp.pdf"), "the user's own");
    EXPECT_EQ(readFile(dir + "/job.pdf").substr(0, 5), "%PDF-");
    EXPECT_NE(shellCapture("pdfinfo " + shellQuote(dir + "/job.pdf")).find("Pages:           2"), std::string::npos);

    EXPECT_EQ(runQubprint(listing("BROKEN", 1), &err, path), 4);
    EXPECT_NE(err.find("BROKEN"), std::string::npos) << err;

    // No spooler at all.
    std::string none = "PATH=" + shellQuote(dir + "/nowhere");
    EXPECT_EQ(runQubprint(listing("laser", 1), &err, none), 3);
    EXPECT_NE(err.find("(lp)"), std::string::npos) << err;
}

TEST_F(QubprintOutput, BadInputGivesClearMessages) {
    struct Case {
        const char* name;
        std::string printFile;
        bool writeIt;
        int exitCode;
        const char* messagePart;
    };
    std::string garbage;
    garbage.reserve(10 << 20);
    unsigned seed = 12345;
    for (int i = 0; i < (10 << 20); ++i) {
        seed = seed * 1103515245u + 12345u;
        garbage += static_cast<char>(seed >> 16);
    }
    const std::vector<Case> cases = {
        {"missing file", "", false, 1, "No es troba el fitxer d'impressió"},
        {"empty file to a text", "", true, 1, "No hi ha cap terminal"},
        {"only the device record", "DEVICEx.txt\r\n", true, 0, "El llistat és buit"},
        {"broken records are counted", "DEVICEx.txt\r\n 1 ,A, 1 \r\n 1z ,B, 1 \r\nzz\r\n", true, 0,
         "2 registres il·legibles omesos"},
        {"garbage after a device", "DEVICEg.txt\r\n" + garbage, true, 0, "registres il·legibles omesos"},
        {"unwritable output", "DEVICE/nonexistent/dir/x.pdf\r\n 1 ,A, 1 \r\n", true, 2, "No es pot escriure"},
    };
    for (const auto& c : cases) {
        if (!c.writeIt) unlink((dir + "/qubprint.tmp").c_str());
        std::string err;
        int rc;
        if (c.writeIt) {
            rc = runQubprint(c.printFile, &err);
        } else {
            rc = -1;
            err = shellCapture("env QUBTMP=" + shellQuote(dir) + " " +
                          shellQuote(std::string(LSTCOBRA_BIN_DIR) + "/QUBPRINT") + " </dev/null 2>&1", &rc);
        }
        EXPECT_EQ(rc, c.exitCode) << c.name << ": " << err;
        EXPECT_NE(err.find(c.messagePart), std::string::npos) << c.name << ": " << err;
    }
}

namespace {

std::string qubprintIn(const std::string& dir, const std::string& args, int* rc) {
    return shellCapture("env QUBTMP=" + shellQuote(dir + "/") + " timeout 20 " +
                            shellQuote(std::string(LSTCOBRA_BIN_DIR) + "/QUBPRINT") + " " + args +
                            " </dev/null 2>&1",
                        rc);
}

std::string namesIn(const std::string& dir) { return shellCapture("ls -A " + shellQuote(dir)); }

}  // namespace

// A file output that does not fit on the disk: the earlier file of that
// name stays as it was and no partial file is left beside it.
TEST_F(QubprintOutput, AFullDiskKeepsTheEarlierFile) {
    const std::string disk = dir + "/disk";
    SmallTmpfs small(disk, 16 * 1024);
    if (!small.mounted()) GTEST_SKIP() << "no right to mount a small file system here";
    for (const char* name : {"out.txt", "out.pdf"}) {
        const std::string target = disk + "/" + name;
        writeFile(target, "the earlier good file");
        std::string printFile = listing(target, 1);
        // pages of varied text, so that neither output compresses below the disk's size
        for (int p = 0; p < 300; ++p) {
            printFile += "PAGE 66 \r\n";
            for (int l = 0; l < 40; ++l)
                printFile += " 1 ," + std::to_string(p * 7919 + l * 104729) + " " + std::to_string(l * l * 31337) + ", 1 \r\n";
        }
        std::string err;
        EXPECT_EQ(runQubprint(printFile, &err), 2) << name << ": " << err;
        EXPECT_NE(err.find("No es pot escriure"), std::string::npos) << err;
        EXPECT_EQ(readFile(target), "the earlier good file") << name;
        EXPECT_EQ(namesIn(disk), std::string(name) + "\n") << name;
        unlink(target.c_str());
    }
}

// One PDF once could not hold more than 32,767 sheets; now pages are
// written as they come and there is no such limit.
TEST_F(QubprintOutput, APdfOfMoreThan32767PagesIsMade) {
    std::string printFile = "DEVICE" + dir + "/big.pdf\r\n";
    for (int p = 1; p <= 32768; ++p) printFile += "PAGE 66 \r\n 1 ,P " + std::to_string(p) + ", 1 \r\n";
    std::string err;
    ASSERT_EQ(runQubprint(printFile, &err), 0) << err;
    std::string pdf = shellQuote(dir + "/big.pdf");
    EXPECT_NE(shellCapture("pdfinfo " + pdf).find("Pages:           32768"), std::string::npos);
    EXPECT_EQ(shellCapture("pdftotext -f 32768 -l 32768 " + pdf + " -"), "P 32768\n\n\f");
}

// A print file that is a FIFO (nobody writing at the other end) is refused
// at once instead of holding the program.
TEST_F(QubprintOutput, APrintFileThatIsAFifoIsRefused) {
    ASSERT_EQ(mkfifo((dir + "/qubprint.tmp").c_str(), 0600), 0);
    int rc = -1;
    const std::string err = qubprintIn(dir, "", &rc);
    EXPECT_EQ(rc, 1) << err;  // not 124: timeout's code for a program that hung
    EXPECT_NE(err.find("No es pot llegir el fitxer d'impressi\xC3\xB3"), std::string::npos) << err;
}

TEST_F(QubprintOutput, HelpInTheSessionsLanguage) {
    int rc = -1;
    std::string out = qubprintIn(dir, "--help", &rc);
    EXPECT_EQ(rc, 0);
    EXPECT_NE(out.find("\xC3\x9As: QUBPRINT [--help]"), std::string::npos) << out;
    EXPECT_NE(out.find("DEVICE"), std::string::npos) << out;

    writeFile(dir + "/VurnTerm.ini", "[Sistema]\r\nIdioma=SPA\r\n");
    out = qubprintIn(dir, "--help", &rc);
    EXPECT_EQ(rc, 0);
    EXPECT_NE(out.find("Uso: QUBPRINT [--help]"), std::string::npos) << out;

    // Any other word is refused, not taken for a print file's name.
    out = qubprintIn(dir, "listing.txt", &rc);
    EXPECT_EQ(rc, 5);
    EXPECT_NE(out.find("Argumento desconocido: listing.txt"), std::string::npos) << out;
}

// The same through the file fault hook, in this process: a write, the flush
// to disk or the rename failing keeps the earlier file and leaves nothing
// beside it, for the text and the PDF outputs alike (the viewer's save keys
// call the same two routines).
TEST_F(QubprintOutput, AFailedWriteKeepsTheEarlierFile) {
    const std::string text = listing("x", 3);
    for (const char* op : {"write", "sync", "rename"}) {
        for (bool pdf : {false, true}) {
            const std::string target = dir + (pdf ? "/out.pdf" : "/out.txt");
            writeFile(target, "the earlier good file");
            qubprint::PrintDocument doc;
            qubprint::openPrintText(doc, text);
            const std::string failing = op;
            platform::setFileFaultHook([&](const char* o, const std::string&) {
                return failing == o ? platform::FILE_DISK_FULL : 0;
            });
            long pages = 0;
            const int rc = pdf ? qubprint::writePdfFile(doc, target, &pages) : qubprint::writeTextFile(doc, target, &pages);
            platform::setFileFaultHook(nullptr);
            EXPECT_EQ(rc, qubprint::OUTPUT_CANNOT_WRITE) << op << " " << pdf;
            EXPECT_EQ(readFile(target), "the earlier good file") << op << " " << pdf;
            EXPECT_EQ(namesIn(dir), std::string(pdf ? "out.pdf" : "out.txt") + "\n") << op << " " << pdf;
            unlink(target.c_str());
        }
    }
}

// A QUBPRINT killed outright while it writes a PDF leaves its new version
// beside the target, named after its process; the next save into that
// folder (by any QUBPRINT) removes it.
TEST_F(QubprintOutput, TheLeftoverOfAKilledSaveIsRemovedAtTheNextSave) {
    std::string printFile = "DEVICE" + dir + "/big.pdf\r\n";
    for (int p = 1; p <= 20000; ++p) printFile += "PAGE 66 \r\n 1 ,P " + std::to_string(p) + ", 1 \r\n";
    writeFile(dir + "/qubprint.tmp", printFile);
    const std::string pid = shellCapture("env QUBTMP=" + shellQuote(dir) + " " +
                                         shellQuote(std::string(LSTCOBRA_BIN_DIR) + "/QUBPRINT") +
                                         " </dev/null >/dev/null 2>&1 & echo $!");
    const std::string part = "~" + pid.substr(0, pid.find('\n')) + ".";
    bool seen = false;
    for (int k = 0; k < 400 && !seen; ++k) {
        seen = namesIn(dir).find(part) != std::string::npos;
        if (!seen) usleep(10000);
    }
    ASSERT_TRUE(seen) << namesIn(dir);
    shellCapture("kill -KILL " + pid);
    // Ended once it is gone or a zombie (nobody here takes its exit status).
    for (int k = 0; k < 500; ++k) {
        const std::string state = shellCapture("ps -o stat= -p " + pid);
        if (state.empty() || state[0] == 'Z') break;
        usleep(10000);
    }
    ASSERT_NE(namesIn(dir).find(part), std::string::npos) << namesIn(dir);  // nothing could remove it

    ASSERT_EQ(runQubprint(listing("small.txt", 1)), 0);
    EXPECT_EQ(namesIn(dir).find(part), std::string::npos) << namesIn(dir);
    EXPECT_EQ(namesIn(dir).find(".part"), std::string::npos) << namesIn(dir);
}

// Paths in messages show one separator throughout, however the temporary
// directory was written.
TEST_F(QubprintOutput, PathsInMessagesHaveNoDoubledSeparators) {
    writeFile(dir + "/qubprint.tmp", "DEVICEnodir\\x.pdf\r\n 1 ,A, 1 \r\n");
    int rc = -1;
    const std::string err = shellCapture("env QUBTMP=" + shellQuote(dir + "//") + " " +
                                             shellQuote(std::string(LSTCOBRA_BIN_DIR) + "/QUBPRINT") +
                                             " </dev/null 2>&1",
                                         &rc);
    EXPECT_EQ(rc, 2) << err;
    EXPECT_NE(err.find("No es pot escriure " + dir + "/nodir/x.pdf"), std::string::npos) << err;
}
