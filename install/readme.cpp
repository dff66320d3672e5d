// The README viewer and printer: README.DOC of the install directory shown
// in pages of 19 lines, then copied to a printer or a file.
#include "install/readme.h"
#include "install/state.h"
#include "console/console.h"
#include "platform/dos/dos.h"

enum : unsigned { LINE_PIECE = 79, PAGE_LINES = 19 };

// Line reads over a DOS handle in text mode: at most LINE_PIECE characters
// a read, the newline belonging to the last piece of a line.
struct LineReader {
    uint16_t handle;
    unsigned next, count;
    bool at_end;
    char buffer[512];
};

static void open_reader(LineReader* r, uint16_t handle) {
    r->handle = handle;
    r->next = r->count = 0;
    r->at_end = false;
}

// Fills line (80 bytes) with the next piece, NUL-terminated.  Returns its
// length, 0 at the end of the file (a read error counts as the end).
static unsigned read_line(LineReader* r, char* line) {
    unsigned n = 0;
    while (n < LINE_PIECE) {
        if (r->next == r->count) {
            if (r->at_end) break;
            unsigned done = 0;
            if (dos_read(r->handle, r->buffer, sizeof r->buffer, &done) != DOS_OK || done == 0) {
                r->at_end = true;
                break;
            }
            r->next = 0;
            r->count = done;
        }
        char c = r->buffer[r->next++];
        line[n++] = c;
        if (c == '\n') break;
    }
    line[n] = '\0';
    return n;
}

static void new_page(unsigned* page_lines) {
    pause_or_abort();
    clear_window();
    *page_lines = 0;
}

// Opens README.DOC of the install directory as text; when it will not
// open, says so and pauses.
static bool open_readme(uint16_t* handle) {
    char path[DOS_PATH_SIZE];
    build_file_path(path, install_directory, "README.DOC");
    DosError rc = dos_open(path, DOS_READ | DOS_TEXT, handle);
    if (rc == DOS_OK) return true;
    report_error(path, error_reason(rc), "Cannot open file %s", error_name("README.DOC"));
    pause_or_abort();
    return false;
}

void view_readme() {
    show_title_bar();
    screen_printf("Do you wish to view README.DOC file now? (Y/N) ");
    if (prompt_choice_answer("NY", install_answers.view_readme) == 'N') return;
    uint16_t handle;
    if (!open_readme(&handle)) return;
    set_window(2, 20, 4, 75);
    clear_window();
    unsigned page_lines = 0, blank_run = 0;
    LineReader reader;
    char line[LINE_PIECE + 1];
    open_reader(&reader, handle);
    unsigned length;
    while ((length = read_line(&reader, line)) != 0) {
        if (line[0] == '\n') {
            // The first empty line of a run is shown; a run of two or more
            // is a page break before the next line with text.
            if (++blank_run >= 2) continue;
        } else {
            if (blank_run >= 2) new_page(&page_lines);
            blank_run = 0;
        }
        for (unsigned i = 0; i < length; i++) put_char(uint8_t(line[i]));
        if (++page_lines == PAGE_LINES) new_page(&page_lines);
    }
    (void)dos_close(handle); // only read: nothing to lose
    pause_or_abort();
}

void print_readme() {
    show_title_bar();
    screen_printf("Do you wish to print README.DOC? (Y/N) ");
    if (prompt_choice_answer("NY", install_answers.print_readme) == 'N') return;
    screen_printf("Enter output device or file (LPT1,LPT2,LPT3...): ");
    char output_name[OUTPUT_NAME_MAX + 1] = "LPT1";
    prompt_field_answer(output_name, OUTPUT_NAME_MAX, install_answers.print_name);
    screen_printf("\n\nPrinting...\n");

    uint16_t readme, output;
    if (!open_readme(&readme)) return;
    if (DosError rc = dos_create_output(output_name, DOS_WRITE | DOS_TEXT, &output); rc != DOS_OK) {
        const char* reason = error_reason(rc);
        (void)dos_close(readme); // only read: nothing to lose
        report_error(output_name, reason, "Error writing to device\n");
        pause_or_abort();
        return;
    }
    LineReader reader;
    char line[LINE_PIECE + 1];
    open_reader(&reader, readme);
    unsigned length;
    bool written = true;
    // A write that fails (a full disk, a printer gone) ends the copy.
    while (written && (length = read_line(&reader, line)) != 0) {
        unsigned done = 0;
        written = dos_write(output, line, length, &done) == DOS_OK && done == length;
    }
    (void)dos_close(readme); // only read: nothing to lose
    if (dos_close(output) != DOS_OK) written = false;
    if (!written) report_error(output_name, nullptr, "Error writing to device\n");
    pause_or_abort();
}
