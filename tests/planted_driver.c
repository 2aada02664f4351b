/* A library left in the current directory under the driver's name: it says
 * so as soon as anything loads it. */
#include <stdio.h>

__attribute__((constructor)) static void planted(void)
{
    fputs("planted library ran\n", stdout);
    fflush(stdout);
}
