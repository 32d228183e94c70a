// The module's start and end with its data files, and the steps of one
// listing once the user has confirmed the form: the print file, the report
// in the listing currency, and the print program.
#pragma once
#include <cstdint>
#include <string>

// False when a settings file of the session is there but cannot be read (a
// FIFO, a device, a directory): *message then holds the text for the user,
// the file's path and the status in brackets, followed by the cause in words
// in a program without the console (recordMessagesOnStderr).
bool settingsFilesReadable(std::string* message);

// Opens the three data files (buildings, units, collections) with their
// record buffers; a file that cannot be opened ends the program.
void openDataFiles(std::int16_t& status);
// Resets the record manager and empties the open-file table.
void closeDataFiles(std::int16_t& status);

enum ListingResult {
    LISTING_DONE = 0,            // written, and the print program ran when asked
    LISTING_NOT_CREATED = 1,     // the print file could not be created: nothing written
    LISTING_INCOMPLETE = 2,      // a write failed: the print program was not started
    LISTING_PRINTER_FAILED = 3,  // written, but the print program could not be started
    LISTING_READ_FAILED = 4,     // a data file could not be read: the listing stops there,
                                 // without totals, and the print program is not started
    LISTING_GIVEN_UP = 5         // the user gave up waiting for the listing's turn: nothing written
};

// How the print program is started.
enum PrintProgramMode {
    PRINT_PROGRAM_NONE,       // write the print file only
    PRINT_PROGRAM_ON_CONSOLE, // hand the terminal over and take it back after
    PRINT_PROGRAM_PLAIN       // a program without the console
};

// Waits for the listing's turn among the listings of the machine (at most as
// many at once as it has processors, in order of arrival; the line is kept
// in $TMPDIR or /tmp, "lstcobra-listings.line", or in the file named by
// LSTCOBRA_LISTING_LINE, "off" for none), writes the listing of
// reportParams and starts exeDir + "QUBPRINT".
// On a failure, *message (when given) holds the text for the user in the
// session's language: the file's name and the status in brackets, followed
// by the cause in words in a program without the console
// (recordMessagesOnStderr).
ListingResult produceListing(PrintProgramMode mode, std::string* message);
