// A test program of the terminal device, driven by the e2e/*.sh beside it.
//   termcheck glyphs    all 256 codes and the attributes 7, 15 and 31
//   termcheck keys      shows the code of every key; 'q' ends
//   termcheck fatal     fatal_exit with a message
//   termcheck control   text holding ESC and other control bytes
//   termcheck long N    N lines of output, then a key wait
//   termcheck wait      a line of text, then waits for keys forever
//   termcheck temp      begins an all-at-once write of DATA.DAT, then waits
//   termcheck silent    a line, 3 s of work without output, another line
//   termcheck pending TTY  prints the count of bytes waiting to be read
//                       from TTY (no terminal device)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>
#include "console/console.h"
#include "platform/bios/bios.h"
#include "platform/dos/dos.h"
#include "platform/platform.h"

static void glyphs() {
    screen_printf("GLYPHS");
    // Row 2 + hi holds codes hi*16 to hi*16+15, each after a blank.
    for (unsigned code = 0; code < 256; code++) {
        goto_rc(2 + code / 16, 4 + 2 * (code % 16));
        put_char_here(code);
    }
    goto_rc(20, 0);
    set_attr(7);
    screen_printf("grey");
    set_attr(15);
    screen_printf(" white");
    set_attr(31);
    screen_printf(" field");
    set_attr(0x8E);
    screen_printf(" blink");
    set_attr(7);
    goto_rc(22, 0);
    screen_printf("READY");
    read_key();
}

static void keys() {
    screen_printf("KEYS\n");
    for (int n = 1;; n++) {
        uint16_t key = read_key();
        screen_printf("key %d %04X\n", n, key);
        if (key == key_for_char('q')) return;
    }
}

static void control_text() {
    // ESC c would reset the terminal and ESC [ 2 J clear it; BEL, CR, LF
    // and BS would move or ring; all must show as glyphs.
    static const char text[] =
        "A\033cB\033[2JC\a\r\n\bD\x9b"
        "1mE\x0e"
        "F";
    screen_printf("CONTROL ");
    for (unsigned i = 0; text[i]; i++) {
        goto_rc(0, 8 + i);
        put_char_here(uint8_t(text[i]));
    }
    goto_rc(2, 0);
    screen_printf("AFTER");
    read_key();
}

static void long_output(int lines) {
    set_window(2, 20, 4, 72);
    for (int i = 1; i <= lines; i++) screen_printf("line %d of the long output\n", i);
    set_window(0, 25, 0, 80);
    goto_rc(24, 0);
    screen_printf("DONE %d", lines);
    read_key();
}

// The bytes typed at the terminal tty that its program has not read yet.
static int pending(const char* tty) {
    int fd = open(tty, O_RDONLY | O_NOCTTY | O_NONBLOCK);
    int count = 0;
    if (fd < 0 || ioctl(fd, FIONREAD, &count) != 0) {
        perror(tty);
        return 1;
    }
    close(fd);
    printf("%d\n", count);
    return 0;
}

int main(int argc, char** argv) {
    if (argc > 2 && strcmp(argv[1], "pending") == 0) return pending(argv[2]);
    platform_start();
    video_init();
    reset_screen();
    const char* mode = argc > 1 ? argv[1] : "";
    if (strcmp(mode, "glyphs") == 0) {
        glyphs();
    } else if (strcmp(mode, "keys") == 0) {
        keys();
    } else if (strcmp(mode, "fatal") == 0) {
        screen_printf("THIS GOES AWAY");
        fatal_exit("ERROR: the test's fatal message");
    } else if (strcmp(mode, "control") == 0) {
        control_text();
    } else if (strcmp(mode, "long") == 0) {
        long_output(argc > 2 ? atoi(argv[2]) : 1000);
    } else if (strcmp(mode, "temp") == 0) {
        uint16_t handle;
        unsigned done;
        if (dos_create_temp("DATA.DAT", true, &handle) != 0) fatal_exit("no temp file");
        if (dos_write(handle, "new contents", 12, &done) != DOS_OK) fatal_exit("no write");
        screen_printf("WRITING");
        // f: a failure end; x: an exit() the programs never make.
        for (;;) {
            unsigned key = read_key() & 0xFF;
            if (key == 'f') fatal_exit("ERROR: fatal while writing");
            if (key == 'x') {
                new_line();
                std::exit(3);
            }
        }
    } else if (strcmp(mode, "silent") == 0) {
        screen_printf("BEFORE THE WORK");
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        while (std::chrono::steady_clock::now() < end) {
        }
        screen_printf(" AFTER");
        read_key();
    } else if (strcmp(mode, "wait") == 0) {
        screen_printf("WAITING");
        for (;;) read_key();
    } else {
        screen_printf("unknown mode");
        platform_exit(2);
    }
    reset_screen();
    screen_printf("END %s\n", mode);
    platform_exit(0);
}
