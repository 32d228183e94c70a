// The module's name: it names the form file (FORMS\<name>.KVF) and the
// language file (LOCALE\<name>.LNG).
#pragma once
#include <string>

extern std::string MODULE_NAME;
