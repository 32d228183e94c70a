#include "report/report_form.h"

#include "forms/form.h"
#include "records/recordui.h"
#include "report/collections.h"
#include "report/listing.h"
#include "screen/console.h"
#include "screen/screen.h"
#include "text/dates.h"
#include "text/packed.h"

namespace {

std::string withoutLeadingBlanks(const std::string& text) {
    const std::size_t first = text.find_first_not_of(' ');
    return first == std::string::npos ? std::string() : text.substr(first);
}

}  // namespace

KeyCode lastFormKey = 0;
ListingStep listingStep = printListingOnConsole;

std::int16_t checkReportForm(std::int16_t screen, KeyCode code) {
    if (screen != 1 || code == KC_ESCAPE) return 0;
    if (formScreens.size() < 3 || formScreens[1].fieldCount < 4) return 0;
    const std::vector<FormField>& fields = formScreens[1].fields;
    reportParams.dateFrom = parseDate(fields[1].value);
    reportParams.dateTo = parseDate(fields[2].value);
    // Blanks typed before a code do not make it another building (" 3"
    // packs as building 0 otherwise).
    reportParams.buildingFrom = packDottedCode("0" + withoutLeadingBlanks(fields[3].value));
    reportParams.buildingTo = packDottedCode("0" + withoutLeadingBlanks(fields[4].value));
    if (reportParams.buildingFrom > reportParams.buildingTo || reportParams.dateFrom > reportParams.dateTo) return -1;

    FormField& answer = formScreens[2].fields[1];
    answer.value.assign(static_cast<std::size_t>(answer.width), ' ');
    std::int16_t confirmation = 2;
    KeyCode confirmationCode = code;
    // Escape leaves the question unanswered whatever it shows: a click
    // elsewhere may already have stored the entry chosen before it.
    if (runForm(confirmation, 0, 0, confirmationCode) == KC_ESCAPE) return -1;
    return answer.value == "S" ? 0 : -1;
}

void runReportLoop() {
    setColour("n");
    clearScreen();
    for (;;) {
        std::int16_t screen = 1;
        lastFormKey = runForm(screen, 0, 0, lastFormKey);
        if (lastFormKey == KC_ESCAPE) return;
        if (listingStep) listingStep();
    }
}

void printListingOnConsole() {
    std::string message;
    const ListingResult result = produceListing(PRINT_PROGRAM_ON_CONSOLE, &message);
    if (result != LISTING_DONE && result != LISTING_GIVEN_UP) {
        // The listing could not be written or printed: the user reads why,
        // and the form comes back.
        showRecordMessage(message, 12);
        waitForKeyAfterBell();
        removeRecordMessage();
    }
}
