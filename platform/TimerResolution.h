// The system timer resolution request. Linux timers are already precise, so these only mark
// the points where the program asks for and gives back a 1 ms resolution.
#pragma once

void TimeBeginPeriod(unsigned milliseconds);
void TimeEndPeriod(unsigned milliseconds);
