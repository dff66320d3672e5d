// The common screens and prompts of the three programs, and their ends.
#include "console/screens.h"
#include <cstring>
#include "console/format.h"
#include "console/screen.h"
#include "platform/platform.h"

static const ScreenTexts* texts;

void set_screen_texts(const ScreenTexts* program_texts) {
    texts = program_texts;
}

void reset_screen() {
    set_attr(ATTR_NORMAL);
    set_window(0, SCREEN_ROWS, 0, SCREEN_COLUMNS);
    clear_window();
}

void show_title_bar() {
    reset_screen();
    screen_printf("%s", texts->title);
    goto_rc(0, 62);
    screen_printf("%s", texts->maker);
    set_window(1, 23, 0, SCREEN_COLUMNS);
    draw_frame_double();
    set_window(texts->work_top, texts->work_height, texts->work_left, texts->work_width);
}

void show_info_screen() {
    reset_screen();
    set_window(0, 24, 0, SCREEN_COLUMNS);
    draw_frame_double();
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
        put_char(c[3]);
    }
    goto_rc(h - 1, 0);
    put_char(c[4]);
    put_char_n(c[1], w - 2);
    put_char_here(c[5]);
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

void prompt_field(char* buffer, unsigned width) {
    set_attr(ATTR_FIELD);
    unsigned key = edit_field(buffer, width, EDIT_FIELD);
    set_attr(ATTR_NORMAL);
    screen_printf("%-*s", int(width), buffer);
    if (key == CHAR_ESC || key == CHAR_CTRL_C) abort_by_user();
}

unsigned prompt_choice(const char* allowed_keys) {
    set_attr(ATTR_FIELD);
    put_char(' ');
    put_char(CHAR_BACKSPACE);
    unsigned key;
    for (;;) {
        key = get_char();
        if (key == CHAR_ESC || key == CHAR_CTRL_C) abort_by_user();
        if (key >= 'a' && key <= 'z') key -= 'a' - 'A';
        if (strchr(allowed_keys, int(key))) break;
    }
    set_attr(ATTR_NORMAL);
    put_char(key);
    new_line();
    return key;
}

void pause_or_abort() {
    WindowState saved;
    save_window(&saved);
    set_window(22, 1, 40, 39);
    set_attr(ATTR_PAUSE);
    clear_window();
    screen_printf("Hit any key to continue, ESC to abort");
    unsigned key = get_char();
    if (key == CHAR_ESC) abort_by_user();
    clear_window();
    restore_window(&saved);
}

void fatal_exit(const char* message) {
    reset_screen();
    screen_printf("%s\n", message);
    platform_exit(1);
}

void abort_by_user() {
    fatal_exit("Program terminated by user");
}

void abort_abnormally() {
    pause_or_abort();
    fatal_exit("Program terminated abnormally");
}
