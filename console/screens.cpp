// The common screens and prompts of the three programs, and their ends.
#include "console/screens.h"
#include <cstring>
#include "console/errors.h"
#include "console/format.h"
#include "console/screen.h"
#include "platform/platform.h"

// Only the pointer is kept, so the program's texts must outlive their use. It has to be set before
// show_title_bar or show_info_screen, which read through it unchecked.
static const ScreenTexts* texts;
static bool pauses_continue;

void set_screen_texts(const ScreenTexts* program_texts) {
    texts = program_texts;
}

void reset_screen() {
    set_attr(ATTR_NORMAL);
    set_window(0, BIOS_ROWS, 0, BIOS_COLUMNS);
    clear_window();
}

// The outer window serves only to draw the frame on rows 1 to 23; on return the work window is
// current, with the cursor in its top-left corner.
void show_title_bar() {
    platform_log_work(false); // the title stays out of the log, also the second time
    reset_screen();
    screen_printf("%s", texts->title);
    goto_rc(0, 62);
    screen_printf("%s", texts->maker);
    set_window(1, 23, 0, BIOS_COLUMNS);
    draw_frame_double();
    set_window(texts->work_top, texts->work_height, texts->work_left, texts->work_width);
    platform_log_work(true); // the work's lines from here, not the title's
}

void show_info_screen() {
    reset_screen();
    set_window(0, 24, 0, BIOS_COLUMNS);
    draw_frame_double();
    // The rows below count from inside the frame, so row 1 is screen row 2. This inner window
    // stays current on return.
    set_window(1, 22, 1, 78);
    for (int i = 0; i < 3; i++) print_centred(1 + i, texts->banner[i]);
    print_centred(5, texts->version_line);
    print_centred(7, texts->program_line);
    for (unsigned i = 0; i < texts->description_count && i < 8; i++)
        print_centred(texts->description_row[i], texts->description[i]);
    print_centred(21, texts->notice);
}

// The frame's characters: top-left, horizontal, top-right, vertical,
// bottom-left, bottom-right.
static void draw_frame(const unsigned char* c) {
    // The window must be at least 2 by 2: a width of 1 would make w - 2 wrap around to a huge run.
    unsigned w = window_width();
    unsigned h = window_height();
    home_cursor();
    put_char(c[0]);
    put_char_n(c[1], w - 2);
    put_char(c[2]);
    for (unsigned i = 1; i + 1 < h; i++) {
        goto_rc(i, 0);
        put_char(c[3]);
        goto_rc(i, w - 1);
        // This wraps the cursor to the next row, which does no harm: the loop stops before the
        // last row, so nothing scrolls, and goto_rc follows.
        put_char(c[3]);
    }
    goto_rc(h - 1, 0);
    put_char(c[4]);
    put_char_n(c[1], w - 2);
    // put_char would scroll the window here and push the top border out.
    put_char_here(c[5]);
    note_frame();
}

void draw_frame_single() {
    static const unsigned char single_frame[6] = {0xDA, 0xC4, 0xBF, 0xB3, 0xC0, 0xD9};
    draw_frame(single_frame);
}

void draw_frame_double() {
    static const unsigned char double_frame[6] = {0xC9, 0xCD, 0xBB, 0xBA, 0xC8, 0xBC};
    draw_frame(double_frame);
}

void print_centred(unsigned row, const char* text) {
    unsigned width = window_width();
    size_t length = strlen(text);
    // A text wider than the window goes on from the cursor where it stands.
    if (length <= width) goto_rc(row, unsigned(width - length) / 2);
    screen_printf("%s", text);
}

// Edits at the cursor, starting from what the buffer holds; it needs room for width + 1 bytes. ESC
// or Ctrl-C ends the program, so a return means the entry was accepted.
void prompt_field(char* buffer, unsigned width) {
    set_attr(ATTR_FIELD);
    unsigned key = edit_field(buffer, width, EDIT_FIELD);
    set_attr(ATTR_NORMAL);
    // Padding to the full width repaints the field's unused cells in the normal attribute too.
    screen_printf("%-*s", int(width), buffer);
    if (key == CHAR_ESC || key == CHAR_CTRL_C) abort_by_user();
}

unsigned prompt_choice(const char* allowed_keys) {
    set_attr(ATTR_FIELD);
    // Colours one cell as the entry field and steps back onto it.
    put_char(' ');
    put_char(CHAR_BACKSPACE);
    unsigned key;
    for (;;) {
        key = get_char();
        if (key == CHAR_ESC || key == CHAR_CTRL_C) abort_by_user();
        if (key >= 'a' && key <= 'z') key -= 'a' - 'A';
        // allowed_keys must list letters in upper case, as typed ones are folded first. strchr
        // would also match the closing NUL, but get_char never returns 0.
        if (strchr(allowed_keys, int(key))) break;
    }
    set_attr(ATTR_NORMAL);
    put_char(key);
    new_line();
    return key;
}

// A given answer is shown and returned as it is, neither folded nor compared with allowed_keys.
unsigned prompt_choice_answer(const char* allowed_keys, unsigned answer) {
    if (answer == 0) return prompt_choice(allowed_keys);
    set_attr(ATTR_FIELD);
    put_char(' ');
    put_char(CHAR_BACKSPACE);
    set_attr(ATTR_NORMAL);
    put_char(answer);
    new_line();
    return answer;
}

void prompt_field_answer(char* buffer, unsigned width, const char* answer) {
    if (answer == nullptr) {
        prompt_field(buffer, width);
        return;
    }
    size_t length = strlen(answer);
    // An answer longer than the field is cut, so the buffer needs no more than width + 1 bytes, as
    // when typed.
    if (length > width) length = width;
    memcpy(buffer, answer, length);
    buffer[length] = 0;
    // The field as the editor shows it, then as accepted.
    set_attr(ATTR_FIELD);
    for (size_t i = 0; i < length; i++) put_char(uint8_t(buffer[i]));
    put_char_n(' ', width - unsigned(length));
    put_char_n(CHAR_BACKSPACE, width);
    set_attr(ATTR_NORMAL);
    screen_printf("%-*s", int(width), buffer);
}

void set_pauses_continue(bool yes) {
    pauses_continue = yes;
}

bool pauses_continue_set() {
    return pauses_continue;
}

void pause_or_abort() {
    bool logged = platform_log_work(false); // a pause stays out of the log
    WindowState saved;
    save_window(&saved);
    // The prompt's 37 characters fit the 39 columns; in a window one row high, a wrap would scroll
    // them away.
    set_window(22, 1, 40, 39);
    set_attr(ATTR_PAUSE);
    clear_window();
    screen_printf("Hit any key to continue, ESC to abort");
    unsigned key = pauses_continue ? unsigned(CHAR_RETURN) : get_char();
    if (key == CHAR_ESC) abort_by_user();
    clear_window();
    restore_window(&saved);
    // Puts back the earlier setting rather than turning the log on, since a pause can come while
    // it is off.
    platform_log_work(logged);
}

// The end of the whole program: the message alone on the screen.
[[noreturn]] static void end_program(const char* message) {
    reset_screen();
    // Comes after the reset so that the message is logged.
    platform_log_work(true);
    screen_printf("%s\n", message);
    // Standard error and the system log get its words: not its bell and
    // line ends, which act on the screen.
    char words[256];
    size_t n = 0;
    for (const char* p = message; *p && n < sizeof words - 1; p++)
        if (*p != CHAR_BELL && *p != CHAR_LINE_FEED) words[n++] = *p;
    words[n] = 0;
    platform_end_message(words);
    platform_exit(1);
}

void fatal_exit(const char* message) {
    if (platform_in_folder()) {
        screen_printf("%s", message);
        pass_on_error(ErrorParts{}, message);
        size_t length = strlen(message);
        // Adds a line end only where the message has none; testing for length 0 first keeps the
        // index in range.
        if (length == 0 || message[length - 1] != CHAR_LINE_FEED) new_line();
        platform_end_folder();
    }
    end_program(message);
}

// Goes straight to end_program, not through fatal_exit, so the whole run ends even inside one
// folder's work.
void abort_by_user() {
    end_program("Program terminated by user");
}

void abort_abnormally() {
    // The pause leaves the screen readable before it is cleared; ESC here ends the program as a
    // user abort instead.
    pause_or_abort();
    fatal_exit("Program terminated abnormally");
}
