/* Prints each variable named on the command line as the program sees it.
 * Windows hands a child its parent's whole environment; Wine keeps back the
 * Unix variables whose names begin with QT_ and hands WINEQT_* over as QT_*:
 *   QT_QPA_PLATFORM=offscreen WINEQT_FORCE_STDERR_LOGGING=1 \
 *     wine64 show_environment.exe QT_QPA_PLATFORM QT_FORCE_STDERR_LOGGING */
#include <stdio.h>
#include <stdlib.h>

int main(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        const char *value = getenv(argv[i]);
        printf("%s=%s\n", argv[i], value ? value : "(not set)");
    }
    return 0;
}
