// The module's name (MODULE_NAME) is kept with the session, which every
// layer may read; this header stays for the code that includes it here.
#pragma once
#include "session/session.h"
