/* A driver library that lacks most entry points: binding it must fail cleanly. */
#include "kelvo32_abi.h"

KELVO_EXPORT uint32_t KELVO_CALL ls_initialize(uint32_t a, uint32_t b, uint32_t c, int32_t d, const char *e)
{
    (void)a; (void)b; (void)c; (void)d; (void)e;
    return 1;
}

KELVO_EXPORT const char *KELVO_CALL ls_geterrorstring(uint32_t code)
{
    (void)code;
    return "partial";
}
