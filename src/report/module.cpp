#include "report/module.h"

// Set again by the start-up; the default lets tools and tests that do not run
// the start-up find the module's files.
std::string MODULE_NAME = "LSTCOBRA";
