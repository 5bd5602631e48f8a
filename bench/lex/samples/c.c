/*
 * A small C program whose lines go through many kinds of token: directives, comments, escapes,
 * number forms and control flow.
 */
#include <stdio.h>
#include "local.h"
#define MAX_ITEMS 64
// The parentheses keep SQUARE(1 + 2) at 9, but the argument is evaluated twice.
#define SQUARE(x) ((x) * (x))

/* a block comment on one line */
typedef struct point {
    int x;
    double y;
} point_t;

enum colour { RED, GREEN = 2, BLUE };

static const char *names[] = {"alpha", "beta\n", "gamma\t"};

// Adds the values of an array.
static long sum(const int *values, size_t count)
{
    long total = 0;
    for (size_t i = 0; i < count; ++i) {
        total += values[i];
    }
    return total;
}

int main(int argc, char **argv)
{
    unsigned int flags = 0x1Fu;
    float ratio = 3.5e-2f;
    char letter = 'a';
    point_t p = {1, 2.0};
    if (argc > 1 && argv[1][0] == '-') {
        printf("%s: %d\n", argv[0], SQUARE(argc));
    } else {
        // From 0x1F, which is 31, the shifts give 15, 7, 3, 1 and 0.
        while (flags != 0)
            flags >>= 1;
    }
    switch (letter) {
    case 'a':
        break;
    default:
        return -1;
    }
    p.x = sizeof(point_t) + MAX_ITEMS;
    return (int)sum(&p.x, 1) + (int)ratio;
}
