// Built only by a layer test, which expects the build to fail: the program may not see the
// user's terminal.
#include "host/screen_view.h"
