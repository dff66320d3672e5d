// The BIOS device on a real terminal.  The program's 80x25 screen is kept
// as a grid of cells (code-page-437 byte and attribute) next to what the
// terminal shows; a flush sends only the cells that differ, in one write,
// with colours set explicitly.  Input is read raw (no echo, no signals from
// keys) and decoded into BIOS key codes.
#include <atomic>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/time.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>
#include "platform/bios/bios.h"
#include "platform/bios/terminal.h"

enum { NO_CELL = 0xFFFF }; // a shown cell not known to be anything
enum { FLUSH_INTERVAL_NS = 50000000, CHECK_EVERY = 16, ESC_WAIT_MS = 50 };

static const int in_fd = 0, out_fd = 1;

// Cells as character | attribute << 8.
static uint16_t cells[BIOS_ROWS][BIOS_COLUMNS];
static uint16_t shown[BIOS_ROWS][BIOS_COLUMNS];
static uint8_t cursor_row, cursor_col;
static int bells;

static volatile sig_atomic_t installed;
static bool utf8;
static volatile sig_atomic_t too_small; // the notice is up instead of the grid
static struct termios saved_modes;
static long long last_flush_ns;
static unsigned ops_since_check;

static bool dirty; // the grid or the cursor changed since the flush
static volatile sig_atomic_t resized;
static volatile sig_atomic_t busy; // inside an operation: the grid may be half changed
static volatile sig_atomic_t timer_armed;
static volatile sig_atomic_t flush_due; // the timer ran out inside an operation

static uint8_t input[256];
static size_t input_length;

// Output buffer of one flush.  The worst case (every cell with its own
// position, colours and a 3-byte glyph) fits.
static char out[BIOS_ROWS * BIOS_COLUMNS * 40 + 1024];
static size_t out_length;

static long long now_ns() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

static void write_all(const char* data, size_t length) {
    while (length > 0) {
        ssize_t n = write(out_fd, data, length);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return; // the terminal is gone; nothing more to show
        data += n;
        length -= size_t(n);
    }
}

static void emit(const char* text, size_t length) {
    if (out_length + length > sizeof out) {
        write_all(out, out_length);
        out_length = 0;
    }
    memcpy(out + out_length, text, length);
    out_length += length;
}

static void emit_str(const char* text) {
    emit(text, strlen(text));
}

static void emit_send() {
    write_all(out, out_length);
    out_length = 0;
}

static size_t put_number(char* p, unsigned n) {
    char digits[12];
    size_t k = 0;
    do {
        digits[k++] = char('0' + n % 10);
        n /= 10;
    } while (n);
    for (size_t i = 0; i < k; i++) p[i] = digits[k - 1 - i];
    return k;
}

static void emit_goto(int row, int col) {
    char seq[16];
    size_t n = 0;
    seq[n++] = '\033';
    seq[n++] = '[';
    n += put_number(seq + n, unsigned(row) + 1);
    seq[n++] = ';';
    n += put_number(seq + n, unsigned(col) + 1);
    seq[n++] = 'H';
    emit(seq, n);
}

// PC colour bits are blue 1, green 2, red 4; ANSI's are red 1, green 2, blue 4.
static unsigned ansi_colour(unsigned pc) {
    return ((pc & 1) << 2) | (pc & 2) | ((pc & 4) >> 2);
}

size_t terminal_sgr(uint8_t attr, char* p) {
    size_t n = 0;
    unsigned fg = ansi_colour(attr & 7), bg = ansi_colour((attr >> 4) & 7);
    memcpy(p, "\033[0;", 4);
    n = 4;
    p[n++] = (attr & 8) ? '9' : '3';
    p[n++] = char('0' + fg);
    p[n++] = ';';
    p[n++] = '4';
    p[n++] = char('0' + bg);
    if (attr & 0x80) {
        p[n++] = ';';
        p[n++] = '5';
    }
    p[n++] = 'm';
    return n;
}

// The locale name names UTF-8 ("UTF-8", "utf8" in any case).
static bool names_utf8(const char* name) {
    for (const char* p = name; *p; p++) {
        if ((p[0] | 0x20) != 'u' || (p[1] | 0x20) != 't' || (p[2] | 0x20) != 'f') continue;
        const char* q = p + 3;
        if (*q == '-') q++;
        if (*q == '8') return true;
    }
    return false;
}

bool terminal_locale_utf8(const char* codeset, const char* lc_all, const char* lc_ctype,
                          const char* lang) {
    if (codeset) return strcmp(codeset, "UTF-8") == 0;
    for (const char* name : {lc_all, lc_ctype, lang})
        if (name && *name) return names_utf8(name);
    return false;
}

static int terminal_size(int* rows, int* cols) {
    struct winsize ws;
    if (ioctl(out_fd, TIOCGWINSZ, &ws) != 0) return -1;
    *rows = ws.ws_row;
    *cols = ws.ws_col;
    return 0;
}

static bool size_fits(int rows, int cols) {
    return rows >= BIOS_ROWS && cols >= BIOS_COLUMNS;
}

static void forget_shown() {
    for (auto& row : shown)
        for (auto& cell : row) cell = NO_CELL;
}

// The terminal's size may have changed: clear it, and redraw everything
// at the next flush, or show a notice while it is too small.
static void handle_resize() {
    resized = 0;
    int rows = 0, cols = 0;
    if (terminal_size(&rows, &cols) != 0) return;
    emit_str("\033(B\033[0m\033[?7l\033[H\033[2J");
    too_small = !size_fits(rows, cols);
    forget_shown();
    if (too_small) {
        char size[32];
        size_t n = put_number(size, unsigned(cols));
        size[n++] = 'x';
        n += put_number(size + n, unsigned(rows));
        emit_str("Please make the terminal at least 80x25 (it is ");
        emit(size, n);
        emit_str(").");
    }
}

// Cells from to end of row r are printable ASCII in attribute attr (and so
// shown as themselves in the terminal's current state).
static bool plain_run(int r, int from, int end, int attr) {
    for (int c = from; c < end; c++) {
        uint8_t ch = uint8_t(cells[r][c]);
        if (cells[r][c] >> 8 != attr || ch < 0x20 || ch >= 0x7F) return false;
    }
    return true;
}

// The signal handlers work on the grid and the output only while busy is
// clear.  These compiler fences keep every access to them inside the span
// in which busy is set, as the code reads.
static void set_busy() {
    busy = 1;
    std::atomic_signal_fence(std::memory_order_seq_cst);
}

static void clear_busy(sig_atomic_t was_busy) {
    std::atomic_signal_fence(std::memory_order_seq_cst);
    busy = was_busy;
}

static bool cursor_hidden;

// Sends what changed since the last flush and places the cursor; busy is set.
static void send_changes() {
    dirty = false;
    flush_due = 0;
    if (resized) handle_resize();
    if (!too_small) {
        int term_row = -1, term_col = -1; // terminal cursor, -1 unknown
        int sgr = -1;                     // attribute in force, -1 unknown
        bool dec = false;                 // the G0 set is DEC line drawing
        for (int r = 0; r < BIOS_ROWS; r++) {
            for (int c = 0; c < BIOS_COLUMNS; c++) {
                uint16_t cell = cells[r][c];
                if (shown[r][c] == cell) continue;
                shown[r][c] = cell;
                if (term_row == r && term_col >= 0 && term_col < c && c - term_col <= 4 && !dec &&
                    plain_run(r, term_col, c, sgr)) {
                    // A few unchanged ASCII cells cost less than a move.
                    for (int k = term_col; k < c; k++) {
                        char ch = char(cells[r][k] & 0xFF);
                        emit(&ch, 1);
                    }
                } else if (term_row != r || term_col != c) {
                    emit_goto(r, c);
                }
                uint8_t attr = uint8_t(cell >> 8);
                if (sgr != attr) {
                    char seq[16];
                    emit(seq, terminal_sgr(attr, seq));
                    sgr = attr;
                }
                char glyph[4];
                bool glyph_dec;
                size_t n = cp437_glyph(uint8_t(cell), utf8, glyph, &glyph_dec);
                if (glyph_dec != dec) {
                    emit_str(glyph_dec ? "\033(0" : "\033(B");
                    dec = glyph_dec;
                }
                emit(glyph, n);
                term_row = r;
                term_col = c + 1 < BIOS_COLUMNS ? c + 1 : -1;
            }
        }
        if (dec) emit_str("\033(B");
        // A cursor placed outside the screen is not seen, as on the PC.
        bool visible = cursor_row < BIOS_ROWS && cursor_col < BIOS_COLUMNS;
        if (visible) emit_goto(cursor_row, cursor_col);
        if (visible == cursor_hidden) emit_str(visible ? "\033[?25h" : "\033[?25l");
        cursor_hidden = !visible;
    }
    for (; bells > 0; bells--) emit("\a", 1);
    emit_send();
    last_flush_ns = now_ns();
    ops_since_check = 0;
}

// Sends what changed since the last flush, if anything did.
static void flush() {
    sig_atomic_t was_busy = busy;
    set_busy();
    if (dirty || resized || bells > 0) send_changes();
    clear_busy(was_busy);
}

// Called after each change of the grid.  During long output it flushes
// when the last flush is 50 ms old, looking at the clock only every few
// calls; after the last change a one-shot timer flushes within 50 ms, so
// that a line written before long silent work is seen.
static void changed() {
    dirty = true;
    if (!timer_armed) {
        timer_armed = 1;
        struct itimerval t = {{0, 0}, {0, FLUSH_INTERVAL_NS / 1000}};
        setitimer(ITIMER_REAL, &t, nullptr);
    }
    if (flush_due || resized) {
        flush();
        return;
    }
    if (++ops_since_check < CHECK_EVERY) return;
    ops_since_check = 0;
    if (now_ns() - last_flush_ns >= FLUSH_INTERVAL_NS) flush();
}

static void on_timer(int) {
    timer_armed = 0;
    if (!installed) return;
    int saved_errno = errno;
    if (busy)
        flush_due = 1; // the operation flushes as it ends
    else
        flush();
    errno = saved_errno;
}

static void stop_timer() {
    struct itimerval t = {{0, 0}, {0, 0}};
    setitimer(ITIMER_REAL, &t, nullptr);
    timer_armed = 0;
}

// Every operation runs with busy set, so that a signal handler never works
// on a grid half changed; a flush that fell due meanwhile is done at its end.
static void begin_op() {
    set_busy();
}

static void end_op() {
    clear_busy(0);
    if (flush_due) flush();
}

static void term_get_video_mode(uint8_t* mode, uint8_t* page) {
    *mode = 3;
    *page = 0;
}

static void term_set_video_mode(uint8_t) {
    begin_op();
    for (auto& row : cells)
        for (auto& cell : row) cell = ' ' | 7 << 8;
    cursor_row = cursor_col = 0;
    changed();
    end_op();
}

static void term_set_cursor(uint8_t, uint8_t row, uint8_t col) {
    begin_op();
    cursor_row = row;
    cursor_col = col;
    changed();
    end_op();
}

static void term_write_char_attr(uint8_t, uint8_t ch, uint8_t attr, uint16_t count) {
    if (cursor_row >= BIOS_ROWS || cursor_col >= BIOS_COLUMNS) return;
    begin_op();
    unsigned at = cursor_row * BIOS_COLUMNS + cursor_col;
    unsigned end = at + count < BIOS_ROWS * BIOS_COLUMNS ? at + count : BIOS_ROWS * BIOS_COLUMNS;
    uint16_t cell = uint16_t(ch | attr << 8);
    for (; at < end; at++) cells[at / BIOS_COLUMNS][at % BIOS_COLUMNS] = cell;
    changed();
    end_op();
}

static void term_scroll_up(uint8_t lines, uint8_t attr, uint8_t top, uint8_t left, uint8_t bottom,
                           uint8_t right) {
    if (bottom >= BIOS_ROWS) bottom = BIOS_ROWS - 1;
    if (right >= BIOS_COLUMNS) right = BIOS_COLUMNS - 1;
    if (top > bottom || left > right) return;
    begin_op();
    unsigned height = bottom - top + 1u;
    if (lines == 0 || lines > height) lines = uint8_t(height);
    uint16_t blank = uint16_t(' ' | attr << 8);
    for (unsigned r = top; r <= bottom; r++) {
        for (unsigned c = left; c <= right; c++)
            cells[r][c] = r + lines <= bottom ? cells[r + lines][c] : blank;
    }
    changed();
    end_op();
}

static void term_bell() {
    begin_op();
    bells++;
    flush();
    end_op();
}

// Waits for a byte up to ms milliseconds (-1: no limit); false on timeout.
// A resize meanwhile is shown at once.
static bool wait_input(int ms) {
    struct pollfd p = {in_fd, POLLIN, 0};
    for (;;) {
        if (resized) flush();
        int n = poll(&p, 1, ms);
        if (n > 0) return true;
        if (n == 0) return false;
        if (errno != EINTR) return true; // let read report it
    }
}

static void read_more() {
    ssize_t n;
    do n = read(in_fd, input + input_length, sizeof input - input_length);
    while (n < 0 && (errno == EINTR || errno == EAGAIN));
    if (n <= 0) {
        // The terminal is gone: end as on a hangup.
        raise(SIGHUP);
        _exit(128 + SIGHUP);
    }
    input_length += size_t(n);
}

static uint16_t term_read_key() {
    flush();
    for (;;) {
        if (input_length == 0) {
            wait_input(-1);
            read_more();
            continue;
        }
        size_t used = 0;
        uint16_t key = 0;
        TermDecode d = terminal_decode_key(input, input_length, true, utf8, &used, &key);
        if (d == TERM_PARTIAL) {
            // The rest of a sequence comes at once or not at all.
            if (input_length < sizeof input && wait_input(ESC_WAIT_MS)) {
                read_more();
                continue;
            }
            d = terminal_decode_key(input, input_length, false, utf8, &used, &key);
        }
        memmove(input, input + used, input_length - used);
        input_length -= used;
        // While the notice hides the screen keys would be typed blind: they
        // are dropped until the terminal is big enough and redrawn.
        if (resized) flush();
        if (d == TERM_KEY && !too_small) return key;
    }
}

// The row under the last row that holds a character, and the columns of a
// row up to its last character.
static int row_after_text() {
    for (int r = BIOS_ROWS - 1; r >= 0; r--)
        for (int c = 0; c < BIOS_COLUMNS; c++) {
            uint8_t ch = uint8_t(cells[r][c]);
            if (ch != ' ' && ch != 0 && ch != 0xFF) return r + 1;
        }
    return 0;
}

static int text_width(int r) {
    for (int c = BIOS_COLUMNS; c > 0; c--) {
        uint8_t ch = uint8_t(cells[r][c - 1]);
        if (ch != ' ' && ch != 0 && ch != 0xFF) return c;
    }
    return 0;
}

// Puts the terminal back as it was: line drawing off, colours reset,
// autowrap and cursor on, the cursor at row, col (below the screen for row
// 25), the modes as saved.  A terminal too small for the screen gets the
// screen's text as plain lines instead, the cursor under them.
static void restore_terminal(int row, int col) {
    emit_str("\033(B\033[0m\033[?7h\033[?25h");
    cursor_hidden = false;
    if (too_small) {
        emit_str("\033[H\033[2J");
        int rows = row_after_text();
        for (int r = 0; r < rows; r++) {
            int width = text_width(r);
            bool dec = false;
            for (int c = 0; c < width; c++) {
                char glyph[4];
                bool glyph_dec;
                size_t n = cp437_glyph(uint8_t(cells[r][c]), utf8, glyph, &glyph_dec);
                if (glyph_dec != dec) emit_str(glyph_dec ? "\033(0" : "\033(B");
                dec = glyph_dec;
                emit(glyph, n);
            }
            if (dec) emit_str("\033(B");
            emit_str("\r\n");
        }
    } else if (row >= BIOS_ROWS) {
        emit_goto(BIOS_ROWS - 1, 0);
        emit_str("\r\n");
    } else {
        emit_goto(row, col);
    }
    emit_send();
    tcsetattr(in_fd, TCSAFLUSH, &saved_modes);
}

// The signals this device handles, and the end signals (their handler is
// the platform's, see platform/end.h).  Each handler of this device runs
// with all of them blocked, and so does the normal end below.
static sigset_t our_signals() {
    static const int ours[] = {SIGTERM, SIGHUP, SIGINT, SIGWINCH, SIGALRM, SIGTSTP, SIGCONT};
    sigset_t set;
    sigemptyset(&set);
    for (int s : ours) sigaddset(&set, s);
    return set;
}

// The normal end.  The signals wait until the terminal is handed back: one
// that came between clearing installed and restoring would end the program
// on a raw terminal.  Then they take their course.
static void term_finish() {
    if (!installed) return;
    sigset_t ours = our_signals(), before;
    sigprocmask(SIG_BLOCK, &ours, &before);
    begin_op();
    dirty = true;
    flush();
    installed = 0;
    stop_timer();
    int row = cursor_row < BIOS_ROWS ? int(cursor_row) : int(BIOS_ROWS);
    int col = cursor_row < BIOS_ROWS && cursor_col < BIOS_COLUMNS ? cursor_col : 0;
    restore_terminal(row, col);
    clear_busy(0);
    sigprocmask(SIG_SETMASK, &before, nullptr);
}

static void on_resize(int) {
    resized = 1;
}

static sigset_t only_signal(int sig) {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    return set;
}

// Takes sig's default action now, from inside its handler: the handler
// is reset, the signal (blocked while its handler runs) unblocked and
// raised.
static void take_default_action(int sig) {
    signal(sig, SIG_DFL);
    sigset_t set = only_signal(sig);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    raise(sig);
}

// Under an end signal: show the screen as it stands and hand the terminal
// back below its text.
void terminal_signal_end() {
    if (installed) {
        installed = 0;
        if (busy) {
            out_length = 0;
            emit_str("\030"); // CAN: breaks off a sequence half sent
        } else {
            flush();
        }
        restore_terminal(row_after_text(), 0);
    }
}

static int enter_raw_mode(int when);
static void catch_signal(int sig, void (*handler)(int), int flags);

// Takes the terminal back after a stop: raw modes again, and everything
// redrawn at the next flush (now, unless an operation is under way).
static void take_terminal_again() {
    if (!installed) return;
    enter_raw_mode(TCSADRAIN); // keys typed meanwhile are kept
    resized = 1;
    if (!busy) flush();
}

// A stop from outside (Ctrl-Z is a key here, so only kill -TSTP) hands the
// terminal back for the time being.  When the default action returns, the
// program was continued, or never stopped (the stop of an orphaned
// process group, as under a script, tmux or setsid, is ignored): either
// way it takes the terminal again and draws the screen anew.
static void on_stop_signal(int sig) {
    int saved_errno = errno;
    if (installed && !busy) {
        flush();
        restore_terminal(row_after_text(), 0);
    }
    take_default_action(sig);
    sigset_t set = only_signal(sig);
    sigprocmask(SIG_BLOCK, &set, nullptr);
    catch_signal(sig, on_stop_signal, SA_RESTART);
    take_terminal_again();
    errno = saved_errno;
}

static void on_continue(int) {
    int saved_errno = errno;
    take_terminal_again();
    errno = saved_errno;
}

static constinit const BiosDevice terminal_device = {
    .get_video_mode = term_get_video_mode,
    .set_video_mode = term_set_video_mode,
    .set_cursor = term_set_cursor,
    .write_char_attr = term_write_char_attr,
    .scroll_up = term_scroll_up,
    .bell = term_bell,
    .read_key = term_read_key,
    .finish = term_finish,
    .frame_drawn = nullptr, // the terminal shows frames as they are
    .writes_text = false,
};

// No echo, no line editing, no signals or flow control from keys, 8 bits.
// when: TCSAFLUSH drops the keys typed before, TCSADRAIN keeps them.
static int enter_raw_mode(int when) {
    struct termios raw = saved_modes;
    raw.c_iflag &= ~unsigned(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
    raw.c_lflag &= ~unsigned(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    raw.c_cflag &= ~unsigned(CSIZE | PARENB);
    raw.c_cflag |= CS8;
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    return tcsetattr(in_fd, when, &raw);
}

static void catch_signal(int sig, void (*handler)(int), int flags) {
    struct sigaction sa;
    memset(&sa, 0, sizeof sa);
    sa.sa_handler = handler;
    sa.sa_flags = flags;
    sa.sa_mask = our_signals();
    sigaction(sig, &sa, nullptr);
}

int terminal_device_install(char refusal[TERMINAL_REFUSAL_SIZE]) {
    refusal[0] = 0;
    if (!isatty(in_fd) || !isatty(out_fd)) {
        snprintf(refusal, TERMINAL_REFUSAL_SIZE,
                 "This program runs in a terminal: its standard input and output "
                 "must be a terminal.");
        return -1;
    }
    int rows = 0, cols = 0;
    if (terminal_size(&rows, &cols) != 0 || !size_fits(rows, cols)) {
        snprintf(refusal, TERMINAL_REFUSAL_SIZE,
                 "The terminal is too small (%dx%d): 80x25 is needed.", cols, rows);
        return TERMINAL_TOO_SMALL;
    }
    if (tcgetattr(in_fd, &saved_modes) != 0) {
        snprintf(refusal, TERMINAL_REFUSAL_SIZE, "Cannot set up the terminal: %s", strerror(errno));
        return -1;
    }

    // Only the character set of the locale matters here; everything else
    // stays in the C locale.  A locale named but not installed on this host
    // still tells what the terminal takes.
    const char* ctype = setlocale(LC_CTYPE, "");
    utf8 = terminal_locale_utf8(ctype ? nl_langinfo(CODESET) : nullptr, getenv("LC_ALL"),
                                getenv("LC_CTYPE"), getenv("LANG"));
    setlocale(LC_CTYPE, "C");

    catch_signal(SIGWINCH, on_resize, SA_RESTART);
    catch_signal(SIGALRM, on_timer, SA_RESTART);
    catch_signal(SIGTSTP, on_stop_signal, SA_RESTART);
    catch_signal(SIGCONT, on_continue, SA_RESTART);
    if (enter_raw_mode(TCSAFLUSH) != 0) {
        snprintf(refusal, TERMINAL_REFUSAL_SIZE, "Cannot set up the terminal: %s", strerror(errno));
        return -1;
    }
    installed = 1;

    // What the shell showed scrolls away into the terminal's history; the
    // screen starts blank, every cell drawn at the first flush.
    set_busy();
    for (int i = 0; i < rows; i++) emit("\n", 1);
    emit_str("\033[0m\033[?7l\033[H\033[2J");
    for (auto& row : cells)
        for (auto& cell : row) cell = ' ' | 7 << 8;
    forget_shown();
    cursor_row = cursor_col = 0;
    dirty = true;
    flush();
    clear_busy(0);
    bios_set_device(&terminal_device);
    return 0;
}
