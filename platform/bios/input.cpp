// Standard input's modes and readiness through termios and poll.
#include "input.h"
#include <cerrno>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

// Saves the terminal's modes before switching to raw keys; the flag makes a restore act only after
// a successful switch.
static struct termios input_modes;
static bool input_raw;

bool input_modes_raw() {
    if (!isatty(0) || tcgetattr(0, &input_modes) != 0) return false;
    struct termios raw = input_modes;
    raw.c_iflag &= ~unsigned(INLCR | IGNCR | ICRNL | IXON);
    raw.c_lflag &= ~unsigned(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    input_raw = tcsetattr(0, TCSAFLUSH, &raw) == 0;
    return input_raw;
}

void input_modes_restore() {
    // TCSADRAIN keeps keys typed ahead, which TCSAFLUSH would discard.
    if (input_raw) tcsetattr(0, TCSADRAIN, &input_modes);
    input_raw = false;
}

bool input_wait_ready() {
    struct pollfd wait = {0, POLLIN, 0};
    // A signal's interruption counts as ready: the caller reads again and, if need be, waits
    // again.
    return poll(&wait, 1, -1) >= 0 || errno == EINTR;
}
