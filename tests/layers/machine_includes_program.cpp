// Built only by a layer test, which expects the build to fail: the machine may not see the
// program's headers.
#include "control/program.h"
