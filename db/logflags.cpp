/*
 * Defines one program-wide atomic integer, zero until some code sets it.
 */
#include "db/logflags.h"

std::atomic<int> logFlags{0};
