// Standard input as the plain device reads it, the host's side: a
// terminal switched to one key a byte, and a wait for input that is not
// ready.
#pragma once

// When standard input is a terminal: one key a byte, as it is typed, not
// shown, until input_modes_restore.  True when switched.
bool input_modes_raw();
// Hands standard input back in the modes it had (async-signal-safe).
void input_modes_restore();
// A read of standard input found nothing ready (a non-blocking input
// shared with another process): waits until it is.  False when the wait
// itself failed (the input is to be taken as ended).
bool input_wait_ready();
