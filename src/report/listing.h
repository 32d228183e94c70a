// The module's start and end with its data files, and the steps of one
// listing once the user has confirmed the form: the print file, the report
// in the listing currency, and the print program.
#pragma once
#include <cstdint>
#include <string>

// Opens the three data files (buildings, units, collections) with their
// record buffers; a file that cannot be opened ends the program.
void openDataFiles(std::int16_t& status);
// Resets the record manager and empties the open-file table.
void closeDataFiles(std::int16_t& status);

enum ListingResult {
    LISTING_DONE = 0,            // written, and the print program ran when asked
    LISTING_NOT_CREATED = 1,     // the print file could not be created: nothing written
    LISTING_INCOMPLETE = 2,      // a write failed: the print program was not started
    LISTING_PRINTER_FAILED = 3   // written, but the print program could not be started
};

// How the print program is started.
enum PrintProgramMode {
    PRINT_PROGRAM_NONE,       // write the print file only
    PRINT_PROGRAM_ON_CONSOLE, // hand the terminal over and take it back after
    PRINT_PROGRAM_PLAIN       // a program without the console
};

// Writes the listing of reportParams and starts exeDir + "QUBPRINT".
// On a failure, *message (when given) holds the text for the user in the
// session's language.
ListingResult produceListing(PrintProgramMode mode, std::string* message);
