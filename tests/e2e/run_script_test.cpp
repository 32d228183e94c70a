// scripts/run.sh as a new user meets it: the build's progress shown a line
// per step, its whole output kept in a log named when something fails. The
// script runs from a copy of the tree's scripts with a stand-in cmake, so
// nothing is really built.
#include <gtest/gtest.h>

#include <filesystem>

#include "process_run.h"
#include "test_dirs.h"

using namespace testing_support;

namespace {

class RunScript : public ::testing::Test {
protected:
    void SetUp() override {
        namespace fs = std::filesystem;
        fs::create_directories(top.file("scripts"));
        fs::copy_file(std::string(LSTCOBRA_SOURCE_DIR) + "/scripts/run.sh", top.file("scripts/run.sh"));
        top.write("scripts/deps.sh", "echo all packages present\n");
        top.write("scripts/demo-data.sh", "echo demo data ready\n");
    }
    // A cmake that configures at once and builds in two steps, the second
    // failing or making a stand-in module that says it started.
    void standInCmake(bool buildFails) {
        std::string script =
            "#!/bin/sh\n"
            "if [ \"$1\" != --build ]; then echo '-- Configuring done'; exit 0; fi\n"
            "echo '[ 50%] Building CXX object src/a.cpp.o'\n"
            "echo 'a note of the compiler'\n"
            "echo '[100%] Linking CXX executable bin/lstcobra'\n";
        if (buildFails) {
            script += "echo 'b.cpp:1:1: error: something broke' >&2\nexit 2\n";
        } else {
            script += "mkdir -p build/run/bin\n"
                      "printf '#!/bin/sh\\necho MODULE STARTED\\n' > build/run/bin/lstcobra\n"
                      "chmod +x build/run/bin/lstcobra\n";
        }
        tools.write("cmake", script);
        std::filesystem::permissions(tools.file("cmake"), std::filesystem::perms::owner_all);
    }
    ProcessResult run() {
        ScopedEnv path("PATH", tools.path() + ":" + std::string(std::getenv("PATH")));
        ScopedEnv terminal("LSTCOBRA_TERMINAL_DIR", top.file("terminal"));
        return runCaptured({"/bin/bash", top.file("scripts/run.sh")});
    }
    TempDir top, tools;
};

TEST_F(RunScript, ShowsEachBuildStepAndStartsTheModule) {
    standInCmake(false);
    ProcessResult r = run();
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("[ 50%] Building CXX object src/a.cpp.o\n[100%] Linking CXX executable bin/lstcobra\n"),
              std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("a note of the compiler"), std::string::npos) << r.out;  // kept in the log
    EXPECT_NE(r.out.find("MODULE STARTED"), std::string::npos) << r.out;
    EXPECT_NE(readWholeFile(top.file("build/run.log")).find("a note of the compiler"), std::string::npos);
}

TEST_F(RunScript, AFailedBuildNamesItsLog) {
    standInCmake(true);
    ProcessResult r = run();
    EXPECT_NE(r.exitCode, 0);
    EXPECT_NE(r.out.find("[ 50%] Building CXX object src/a.cpp.o"), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("the whole output is in " + top.file("build/run.log")), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("error: something broke"), std::string::npos) << r.err;  // the end shown at once
    const std::string log = readWholeFile(top.file("build/run.log"));
    EXPECT_NE(log.find("-- Configuring done"), std::string::npos);
    EXPECT_NE(log.find("b.cpp:1:1: error: something broke"), std::string::npos);
    EXPECT_EQ(r.out.find("MODULE STARTED"), std::string::npos);
}

}  // namespace
