// Built only by a layer test, which expects the build to fail: keying safety uses nothing but
// Linux, so that every back end can register with it.
#include "pc/machine.h"
