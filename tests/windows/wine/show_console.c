/* Says whether this console program has a console. Windows gives every
 * console program one, its parent's or a new one; Wine gives none to a
 * program started from a Unix shell with its output in a pipe or a file:
 *   wine64 show_console.exe | cat */
#include <stdio.h>
#include <windows.h>

int main(void)
{
    printf("console window: %s\n", GetConsoleWindow() ? "yes" : "none");
    return 0;
}
