/* A library left in the current directory under the driver's name: it says
 * so as soon as anything loads it. */
#include <stdio.h>

static void planted(void)
{
    fputs("planted library ran\n", stdout);
    fflush(stdout);
}

#if defined(_WIN32)
#include <windows.h>

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved)
{
    (void)instance;
    (void)reserved;
    if (reason == DLL_PROCESS_ATTACH)
        planted();
    return TRUE;
}
#else
__attribute__((constructor)) static void plantedOnLoad(void) { planted(); }
#endif
