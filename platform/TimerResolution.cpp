#include "platform/TimerResolution.h"

// Linux timers already wake within well under a millisecond, so there is nothing to request or
// give back; the calls stay so the program marks the same points as on other platforms.

void TimeBeginPeriod(unsigned /*milliseconds*/) {}

void TimeEndPeriod(unsigned /*milliseconds*/) {}
