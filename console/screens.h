// Common screens and prompts: the screen reset, information screen, title
// bar, frames, centred lines, entry field, one-key choice, pause, and the
// ends of a program.
#pragma once
#include <cstdint>

// What a program shows on the two common screens.
struct ScreenTexts {
    const char* title;        // title bar, row 0 column 0 (no '%')
    const char* maker;        // title bar, row 0 column 62
    const char* banner[3];    // information screen rows 1-3, 63 characters
    const char* version_line; // row 5
    const char* program_line; // row 7
    const char* description[8];
    uint8_t description_row[8];
    unsigned description_count;
    const char* notice; // row 21
    // The title bar's work window: top row, height, left column, width.
    uint8_t work_top, work_height, work_left, work_width;
};

// The program's texts for show_title_bar and show_info_screen.
void set_screen_texts(const ScreenTexts* texts);

void reset_screen();
void show_title_bar();
void show_info_screen();
void draw_frame_single();
void draw_frame_double();
void print_centred(unsigned row, const char* text);
void prompt_field(char* buffer, unsigned width);
unsigned prompt_choice(const char* allowed_keys);
void pause_or_abort();
// Ends the program with message (exit code 1).  Inside one folder's work
// of a run over several folders only that work ends: the message is shown
// in the window and the run goes on.
[[noreturn]] void fatal_exit(const char* message);
[[noreturn]] void abort_by_user();
[[noreturn]] void abort_abnormally();

// Answers given in advance by an unattended run's options.  A pause that
// continues takes no key; a choice or a field with its answer given shows
// it as if it was typed (answer 0 or null: the user is asked).
void set_pauses_continue(bool yes);
bool pauses_continue_set();
unsigned prompt_choice_answer(const char* allowed_keys, unsigned answer);
void prompt_field_answer(char* buffer, unsigned width, const char* answer);
