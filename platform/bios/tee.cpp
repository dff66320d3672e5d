// The transcript beside another device (the terminal), for the log.
#include "platform/bios/bios.h"
#include "platform/bios/plain.h"

static const BiosDevice* shown_device;
static TranscriptSink tee_sink;

static void tee_get_video_mode(uint8_t* mode, uint8_t* page) {
    shown_device->get_video_mode(mode, page);
}

static void tee_set_video_mode(uint8_t mode) {
    shown_device->set_video_mode(mode);
    transcript_scroll(0, 0, 0, BIOS_ROWS - 1, BIOS_COLUMNS - 1);
    transcript_set_cursor(0, 0);
}

static void tee_set_cursor(uint8_t page, uint8_t row, uint8_t col) {
    shown_device->set_cursor(page, row, col);
    transcript_set_cursor(row, col);
}

static void tee_write_char_attr(uint8_t page, uint8_t ch, uint8_t attr, uint16_t count) {
    shown_device->write_char_attr(page, ch, attr, count);
    transcript_write(ch, count);
}

static void tee_scroll_up(uint8_t lines, uint8_t attr, uint8_t top, uint8_t left, uint8_t bottom,
                          uint8_t right) {
    transcript_scroll(lines, top, left, bottom, right);
    shown_device->scroll_up(lines, attr, top, left, bottom, right);
}

static void tee_bell() {
    shown_device->bell();
}

static uint16_t tee_read_key() {
    transcript_key_wait();
    uint16_t key = shown_device->read_key();
    transcript_key(key, false);
    return key;
}

static void tee_finish() {
    transcript_flush();
    if (shown_device->finish) shown_device->finish();
}

static void tee_frame(uint8_t top, uint8_t left, uint8_t bottom, uint8_t right) {
    if (shown_device->frame_drawn) shown_device->frame_drawn(top, left, bottom, right);
    transcript_frame(top, left, bottom, right);
}

static constinit const BiosDevice tee_device = {
    .get_video_mode = tee_get_video_mode,
    .set_video_mode = tee_set_video_mode,
    .set_cursor = tee_set_cursor,
    .write_char_attr = tee_write_char_attr,
    .scroll_up = tee_scroll_up,
    .bell = tee_bell,
    .read_key = tee_read_key,
    .finish = tee_finish,
    .frame_drawn = tee_frame,
    .writes_text = true,
};

void transcript_tee_install(void (*log)(const char* text, size_t length)) {
    shown_device = bios_device();
    tee_sink = {log, nullptr};
    transcript_reset(&tee_sink);
    bios_set_device(&tee_device);
}
