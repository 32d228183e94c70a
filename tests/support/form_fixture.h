// Form files for the tests of the form loader and engine: a small valid
// form of the report's shape, as lines that a test may change, and its
// loading into the form tables.
#pragma once
#include <string>
#include <vector>

namespace testing_support {

// Lines of a valid form (without line ends): two screens of the report's
// shape (four fields on screen 1 at rows 5, 7, 9 and 11, labels from column
// 3; the confirmation in a window on screen 2) and one browse record, with
// comment lines where comments may stand and text after the last record.
std::vector<std::string> reportFormLines();
// The lines joined with CR LF.
std::string joinFormLines(const std::vector<std::string>& lines);

}  // namespace testing_support
