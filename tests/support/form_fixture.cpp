/*
 * Builds the text of a test form: reportFormLines gives the lines of a small valid form, which a
 * test may change before joinFormLines makes them into the text of one file.
 */
#include "form_fixture.h"

namespace testing_support {

// Each entry is one line without its line end; the last entry follows the only browse record, so a
// loader that reads past the records it was told of would meet it.
std::vector<std::string> reportFormLines() {
    return {
        "' the form of the tests",                                     // 1
        "2,4",                                                         // 2
        "' screen 1",                                                  // 3
        "\"1b,d,4800,5000,4900,5100,4f00=d,3c00,3e00,4400=2\",4,0,0,0,0,0",  // 4
        "5,3,\"Data inicial: \",10,0,0,0,1,0,\"\"",                    // 5
        "7,3,\"Data final: \",10,0,0,0,1,0,\"\"",                      // 6
        "9,3,\"Finca inicial: \",3,0,0,0,2,1,\"\"",                    // 7
        "11,3,\"Finca final: \",3,0,0,0,2,1,\"\"",                     // 8
        "  ' screen 2, after a comment with leading blanks",           // 9
        "\"1b,d\",1,0,15,20,19,60",                                    // 10
        "2,4,\"Confirmeu: \",1,0,3,0,0,0,\"|N,No|S,S\xA1\"",           // 11
        "' browse lists",                                              // 12
        "1",                                                           // 13
        "' list 1",                                                    // 14
        "506,0,4,21,22,59,0,\"FINQUES, PER CODI\",0",                  // 15
        "this line is not read, \"nor this",                           // 16
    };
}

// Every line gets CR LF, the last one too: {"a","b"} gives "a\r\nb\r\n", and an empty list gives
// an empty text.
std::string joinFormLines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    return text;
}

}  // namespace testing_support
