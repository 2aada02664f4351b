/* A library left in the current directory under the driver's name: it says
 * so as soon as anything loads it, and exports a mark for a check that looks
 * at the library loaded rather than at the output. */
#include <stdio.h>

#if defined(_WIN32)
__declspec(dllexport)
#endif
int planted_library(void)
{
    return 1;
}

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
