/*
 * Defines the shared log flags, constant-initialized to zero before dynamic initializers run.
 */
#include "base/logflags.h"

std::atomic<int> logFlags{0};
