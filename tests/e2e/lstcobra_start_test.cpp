// lstcobra's start with its data files, on a real terminal (tmux on a
// private socket): a fresh demo installation gets its three files made from
// the dictionaries and shows the form; a broken one shows the open message, waits for a key and
// ends with exit code 0 and the terminal restored.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "shell_capture.h"

namespace {

namespace fs = std::filesystem;

const std::string BIN = LSTCOBRA_BIN_DIR;

void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// The demo installation as it comes, without any data files: the run
// command makes the demo data in the source tree's DADES.
void copyDemoInstallation(const std::string& to) {
    fs::remove_all(to);
    fs::copy(std::string(LSTCOBRA_SOURCE_DIR) + "/install/demo", to, fs::copy_options::recursive);
    fs::remove_all(to + "/DADES");
    fs::create_directories(to + "/DADES");
}

// Changes the demo form of the installation at r.
void replaceInForm(const std::string& r, const std::string& from, const std::string& to) {
    const std::string path = r + "FORMS/LSTCOBRA.KVF";
    std::ifstream in(path, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
    writeFile(path, text);
}

class LstcobraStart : public ::testing::Test {
protected:
    void SetUp() override {
        // Short paths, so that the message fits one line of the screen.
        char tmpl[] = "/tmp/lc_XXXXXX";
        base = mkdtemp(tmpl);
        root = base + "/r/";
        copyDemoInstallation(base + "/r");
        fs::create_directories(base + "/t");
    }
    void TearDown() override {
        tmux("kill-server");
        fs::remove_all(base);
    }
    std::string tmux(const std::string& args) { return shellCapture("tmux -u -L " + socket + " " + args + " 2>&1"); }

    // Runs lstcobra in an 80x25 window, then shows its exit code and whether
    // the terminal is back in canonical mode.
    void start(const std::string& tempDir = "t") {
        // A fresh server for each run: a new one on the socket of a server
        // still going away may be lost with it.
        tmux("kill-server");
        socket = "lstcobra_start_" + std::to_string(getpid()) + "_" + std::to_string(++runs);
        const std::string line = "env QUBROOT=" + root + " QUBTMP=" + base + "/" + tempDir + "/ " +
                                 shellQuote(BIN + "/lstcobra") +
                                 "; echo ENDED rc=$?; stty -a | tr ' ' '\\n' | grep -x -- '-\\?icanon'; sleep 120";
        tmux("-f /dev/null new-session -d -x 80 -y 25 " +
             shellQuote("env LANG=C.UTF-8 TERM=screen sh -c " + shellQuote(line)));
    }
    std::string screen() { return tmux("capture-pane -p -t 0"); }
    bool waitFor(const std::string& text) {
        auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < limit) {
            if (screen().find(text) != std::string::npos) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }
    bool waitUntilGone(const std::string& text) {
        auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < limit) {
            if (screen().find(text) == std::string::npos) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }
    std::string stat(const std::string& file) {
        return shellCapture(shellQuote(BIN + "/qubrec") + " stat " + shellQuote(root + "DADES/" + file) + " 2>&1");
    }

    std::string base, root, socket = "lstcobra_start_none";
    int runs = 0;
};

TEST_F(LstcobraStart, AFreshDemoInstallationGetsItsThreeEmptyFiles) {
    start();
    // The files are open once the form is there; Escape leaves it.
    ASSERT_TRUE(waitFor("Data inicial")) << screen();
    tmux("send-keys -t 0 Escape");
    ASSERT_TRUE(waitFor("ENDED rc=0")) << screen();
    EXPECT_TRUE(waitFor("\nicanon")) << screen();
    struct Expect {
        const char* file;
        const char* recordLength;
    };
    for (const Expect& e : {Expect{"FinquesV.dat", "256"}, Expect{"DepartaV.dat", "160"}, Expect{"CobramV.dat", "64"}}) {
        SCOPED_TRACE(e.file);
        const std::string s = stat(e.file);
        EXPECT_NE(s.find(std::string("record length: ") + e.recordLength + "\n"), std::string::npos) << s;
        EXPECT_NE(s.find("records: 0\n"), std::string::npos) << s;
    }
    EXPECT_NE(stat("CobramV.dat").find("key 0: duplicates"), std::string::npos);
    // The second start opens them as they are.
    start();
    ASSERT_TRUE(waitFor("Data inicial")) << screen();
    tmux("send-keys -t 0 Escape");
    ASSERT_TRUE(waitFor("ENDED rc=0")) << screen();
}

TEST_F(LstcobraStart, F1ShowsTheHelpAndItsIndexInTheSessionsLanguage) {
    writeFile(base + "/t/Sessio.ini", "[Menu]\r\nNomMenu=LSTCOBRA\r\n");
    writeFile(base + "/t/VurnTerm.ini", "[Sistema]\r\nIdioma=SPA\r\n");
    start();
    ASSERT_TRUE(waitFor("Fecha inicial")) << screen();
    tmux("send-keys -t 0 F1");
    ASSERT_TRUE(waitFor("RELACI\xC3\x93N DE COBROS Y DEVOLUCIONES")) << screen();
    tmux("send-keys -t 0 F1");
    ASSERT_TRUE(waitFor("\xC3\x8DNDICE DE LA AYUDA")) << screen();
    tmux("send-keys -t 0 Escape");
    ASSERT_TRUE(waitFor("Este programa hace la relaci\xC3\xB3n")) << screen();
    // Two Escapes that reach the terminal in one read are one Alt+Escape, so
    // the form's own Escape goes once the help is gone.
    tmux("send-keys -t 0 Escape");
    ASSERT_TRUE(waitUntilGone("Este programa hace la relaci\xC3\xB3n")) << screen();
    tmux("send-keys -t 0 Escape");
    ASSERT_TRUE(waitFor("ENDED rc=0")) << screen();
}

TEST_F(LstcobraStart, ABrokenInstallationShowsTheMessageAndEndsAfterAKey) {
    struct Case {
        const char* what;
        void (*prepare)(const std::string& root);
        std::string message;  // what the message box shows, up to the status
        const char* tempDir = "t";
    };
    const Case cases[] = {
        {"no DADES directory", [](const std::string& r) { fs::remove_all(r + "DADES"); },
         "NO ES POT ACCEDIR AL FITXER %DADES/FinquesV ("},
        {"no dictionary for the collections", [](const std::string& r) { fs::remove(r + "ddf/CobramV.xdf"); },
         "NO ES POT ACCEDIR AL FITXER %DADES/CobramV ("},
        {"a buildings file that is not a record file",
         [](const std::string& r) { writeFile(r + "DADES/FinquesV.dat", "hola\n"); },
         "NO ES POT ACCEDIR AL FITXER %DADES/FinquesV (30)"},
        {"garbage dictionary, in Spanish",
         [](const std::string& r) {
             writeFile(r + "ddf/DepartaV.xdf", std::string(100, '\x7F'));
             writeFile(r + "Vurn.ini", "[Usuari]\r\nIdioma=SPA\r\n");
         },
         "NO SE PUEDE ACCEDER AL FICHERO %DADES/DepartaV ("},
        {"no DADES directory and no temporary directory for the box",
         [](const std::string& r) { fs::remove_all(r + "DADES"); }, "NO ES POT ACCEDIR AL FITXER %DADES/FinquesV (",
         "missing"},

        {"a field of the form below the last row",
         [](const std::string& r) { replaceInForm(r, "13,22,\"Finca final", "99,22,\"Finca final"); },
         "FORMULARI INCORRECTE %FORMS/LSTCOBRA.KVF, L\xC3\x8DNIA 13:"},
        {"a browse list over a key the buildings file lacks",
         [](const std::string& r) { replaceInForm(r, "506,0,4,21", "506,7,4,21"); },
         "FORMULARI INCORRECTE %FORMS/LSTCOBRA.KVF, L\xC3\x8DNIA 22:"},
        {"the terminal's settings file a FIFO",
         [](const std::string& r) { ASSERT_EQ(::mkfifo((r + "../t/VurnTerm.ini").c_str(), 0600), 0); },
         "NO ES POT LLEGIR EL FITXER DE CONFIGURACI\xC3\x93 "},
        {"the installation's settings file a directory",
         [](const std::string& r) {
             fs::remove(r + "Vurn.ini");
             fs::create_directory(r + "Vurn.ini");
         },
         "NO ES POT LLEGIR EL FITXER DE CONFIGURACI\xC3\x93 %Vurn.ini (4)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        copyDemoInstallation(base + "/r");
        fs::remove_all(base + "/t");
        fs::create_directories(base + "/t");
        c.prepare(root);
        std::string message = c.message;
        if (message.find('%') != std::string::npos) message.replace(message.find('%'), 1, root);
        start(c.tempDir);
        ASSERT_TRUE(waitFor(message)) << screen();
        const std::string shown = screen();
        const std::size_t rowStart = [&] {
            std::size_t at = 0;
            for (int row = 1; row < 10; ++row) at = shown.find('\n', at) + 1;
            return at;
        }();
        EXPECT_NE(shown.substr(rowStart, shown.find('\n', rowStart) - rowStart).find(message), std::string::npos)
            << shown;  // the box around row 12 has its text on row 10
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_EQ(screen().find("ENDED"), std::string::npos);  // it waits for a key
        tmux("send-keys -t 0 x");
        ASSERT_TRUE(waitFor("ENDED rc=0")) << screen();
        EXPECT_TRUE(waitFor("\nicanon")) << screen();
        EXPECT_EQ(screen().find(message), std::string::npos) << screen();
    }
}

}  // namespace
