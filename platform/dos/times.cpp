// File dates and times: DOS's packed forms, and the times that handles
// carry to the close.
#include <cerrno>
#include "internal.h"
#include "platform/host/host.h"

// DOS packed forms, in local time: time = hour << 11 | minute << 5 |
// second / 2; date = (year - 1980) << 9 | month << 5 | day.  Times outside
// 1980..2107 are clamped to the ends of that range.
void dos_pack_time(time_t t, uint16_t* time, uint16_t* date) {
    struct tm tm;
    if (!localtime_r(&t, &tm) || tm.tm_year < 80) {
        *time = 0;
        *date = (1 << 5) | 1;
        return;
    }
    if (tm.tm_year > 207) {
        *time = (23 << 11) | (59 << 5) | 29;
        *date = uint16_t((127 << 9) | (12 << 5) | 31);
        return;
    }
    *time = uint16_t(tm.tm_hour << 11 | tm.tm_min << 5 | tm.tm_sec / 2);
    *date = uint16_t((tm.tm_year - 80) << 9 | (tm.tm_mon + 1) << 5 | tm.tm_mday);
}

time_t dos_unpack_time(uint16_t time, uint16_t date) {
    struct tm tm = {};
    tm.tm_sec = (time & 31) * 2;
    tm.tm_min = (time >> 5) & 63;
    tm.tm_hour = time >> 11;
    tm.tm_mday = date & 31;
    tm.tm_mon = ((date >> 5) & 15) - 1;
    tm.tm_year = (date >> 9) + 80;
    tm.tm_isdst = -1;
    return mktime(&tm);
}

DosError dos_handle_time(DosHandle* h, struct timespec* time) {
    if (h->time_pending) {
        *time = h->time;
        return DOS_OK;
    }
    if (h->kind == HANDLE_IMAGE) {
        uint16_t t, d;
        dos_image_file_time(h, &t, &d);
        time->tv_sec = dos_unpack_time(t, d);
        time->tv_nsec = 0;
        return DOS_OK;
    }
    if (h->kind != HANDLE_FILE) {
        clock_gettime(CLOCK_REALTIME, time);
        return DOS_OK;
    }
    struct stat st;
    if (host->fstat(h->fd, &st) != 0) return DOS_ACCESS_DENIED;
    *time = st.st_mtim;
    return DOS_OK;
}

void dos_apply_time(DosHandle* h) {
    if (!h->time_pending || h->kind != HANDLE_FILE) return;
    struct timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    times[1] = h->time;
    host->futimens(h->fd, times);
    h->time_pending = false;
}

DosError dos_get_file_time(uint16_t handle, uint16_t* time, uint16_t* date) {
    DosHandle* h = dos_handle(handle);
    if (!h) return DOS_INVALID_HANDLE;
    if (h->kind == HANDLE_IMAGE) {
        dos_image_file_time(h, time, date);
        return DOS_OK;
    }
    struct timespec t;
    DosError rc = dos_handle_time(h, &t);
    if (rc != DOS_OK) return rc;
    dos_pack_time(t.tv_sec, time, date);
    return DOS_OK;
}

DosError dos_set_file_time(uint16_t handle, uint16_t time, uint16_t date) {
    DosHandle* h = dos_handle(handle);
    if (!h) return DOS_INVALID_HANDLE;
    // A write-protected disk keeps its dates.
    if (h->kind == HANDLE_IMAGE) return DOS_ACCESS_DENIED;
    h->time.tv_sec = dos_unpack_time(time, date);
    h->time.tv_nsec = 0;
    h->time_pending = true;
    return DOS_OK;
}

DosError dos_take_access_of(uint16_t from_handle, uint16_t to_handle) {
    DosHandle* from = dos_handle(from_handle);
    DosHandle* to = dos_handle(to_handle);
    if (!from || !to || !to->temp) return DOS_INVALID_HANDLE;
    struct stat st;
    if (!to->target_new || from->kind != HANDLE_FILE || host->fstat(from->fd, &st) != 0)
        return DOS_OK;
    to->access_given = true;
    to->access_bits = S_IRUSR | S_IWUSR | (st.st_mode & (S_IRGRP | S_IWGRP | S_IROTH));
    return DOS_OK;
}

DosError dos_copy_file_time(uint16_t from_handle, uint16_t to_handle) {
    DosHandle* from = dos_handle(from_handle);
    DosHandle* to = dos_handle(to_handle);
    if (!from || !to) return DOS_INVALID_HANDLE;
    if (to->kind == HANDLE_IMAGE) return DOS_ACCESS_DENIED;
    struct timespec t;
    DosError rc = dos_handle_time(from, &t);
    if (rc != DOS_OK) return rc;
    to->time = t;
    to->time_pending = true;
    // A new file written all at once as a copy keeps the source's execute
    // bits (under the umask), so that a copied program stays runnable.
    // Nor does the copy ever get wider permissions than its source had.
    struct stat st;
    if (to->temp && from->kind == HANDLE_FILE && host->fstat(from->fd, &st) == 0)
        to->source_mode = st.st_mode & 0777;
    if (to->temp && to->target_new && from->kind == HANDLE_FILE && to->source_mode != 07777)
        to->exec_bits = to->source_mode & 0111;
    if (to->temp && to->target_new && from->kind == HANDLE_IMAGE)
        to->exec_bits = dos_image_exec_bits(from);
    return DOS_OK;
}
