/* vtermfeed FILE [--cols N --rows N --scrollback N]
 *
 * The libvterm peer of termfeed: the same bytes in the same 64 KiB chunks into
 * a libvterm screen with the alternate screen enabled and a scrollback of N
 * lines kept by the caller, as a terminal built on it must. Prints MB/s. */
#include <vterm.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

/* A ring of the last limit lines: next is the slot to write, which in a full ring holds the oldest
   line. Both arrays have limit entries. */
struct Scrollback {
    VTermScreenCell** lines;
    int* widths;
    int limit;
    int next;
};

static int pushLine(int cols, const VTermScreenCell* cells, void* user)
{
    struct Scrollback* sb = user;
    /* An unused slot is NULL, so realloc allocates it; a used one is resized to the new line's
       width, and its old cells are overwritten. */
    VTermScreenCell* copy = realloc(sb->lines[sb->next], sizeof(VTermScreenCell) * (size_t)cols);
    memcpy(copy, cells, sizeof(VTermScreenCell) * (size_t)cols);
    sb->lines[sb->next] = copy;
    sb->widths[sb->next] = cols;
    /* With a limit of 3 the slots run 0, 1, 2, 0, so the fourth line replaces the first. A limit
       of 0 would divide by zero here; main refuses it. */
    sb->next = (sb->next + 1) % sb->limit;
    return 1;
}

static double now(clockid_t clock)
{
    struct timespec ts;
    clock_gettime(clock, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

int main(int argc, char** argv)
{
    const char* path = NULL;
    int cols = 80, rows = 24, limit = 10000;
    for (int i = 1; i < argc; ++i) {
        if (!strcmp(argv[i], "--cols") && i + 1 < argc)
            cols = atoi(argv[++i]);
        else if (!strcmp(argv[i], "--rows") && i + 1 < argc)
            rows = atoi(argv[++i]);
        else if (!strcmp(argv[i], "--scrollback") && i + 1 < argc)
            limit = atoi(argv[++i]);
        else
            path = argv[i];
    }
    if (!path || limit < 1) {
        fprintf(stderr, "usage: vtermfeed FILE [--cols N --rows N --scrollback N]\n");
        return 2;
    }
    FILE* f = fopen(path, "rb");
    if (!f) {
        perror(path);
        return 1;
    }
    fseek(f, 0, SEEK_END);
    long size = ftell(f);
    fseek(f, 0, SEEK_SET);
    char* bytes = malloc((size_t)size);
    if (fread(bytes, 1, (size_t)size, f) != (size_t)size) {
        perror(path);
        return 1;
    }
    fclose(f);

    /* The zeroed pointers are what lets pushLine call realloc on a slot it has not filled yet. */
    struct Scrollback sb = {calloc((size_t)limit, sizeof(VTermScreenCell*)), calloc((size_t)limit, sizeof(int)), limit, 0};
    VTermScreenCallbacks callbacks = {0};
    callbacks.sb_pushline = pushLine;

    /* The file is already in memory, so reading it is not timed, but creating and setting up the
       terminal is. */
    double start = now(CLOCK_MONOTONIC);
    double cpuStart = now(CLOCK_THREAD_CPUTIME_ID);
    VTerm* vt = vterm_new(rows, cols);
    vterm_set_utf8(vt, 1);
    VTermScreen* screen = vterm_obtain_screen(vt);
    /* libvterm keeps both pointers, so callbacks and sb must outlive the terminal. */
    vterm_screen_set_callbacks(screen, &callbacks, &sb);
    vterm_screen_enable_altscreen(screen, 1);
    vterm_screen_reset(screen, 1);
    const long chunk = 64 * 1024;
    /* The last chunk is whatever remains: 100000 bytes go in as 65536 and then 34464. */
    for (long at = 0; at < size; at += chunk)
        vterm_input_write(vt, bytes + at, (size_t)(size - at < chunk ? size - at : chunk));
    vterm_screen_flush_damage(screen);
    double seconds = now(CLOCK_MONOTONIC) - start;
    double cpuSeconds = now(CLOCK_THREAD_CPUTIME_ID) - cpuStart;
    /* Wall clock first, then thread time, in units of 1e6 bytes: 50000000 bytes in 0.5 s print
       100.0. */
    printf("%.1f\n%.1f\n", size / 1e6 / seconds, size / 1e6 / cpuSeconds);
    vterm_free(vt);
    return 0;
}
