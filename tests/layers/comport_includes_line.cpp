// Built only by a layer test, which expects the build to fail: the program's COM port driver
// talks to the machine's UART, never to the Linux serial device on the line's far end.
#include "line/serial_device.h"
