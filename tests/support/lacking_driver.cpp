// A driver library with every entry point but one. The build defines the
// lacking one's name to another (-Dls_getpipe=lacking_ls_getpipe, say), so
// that its definition here exports under that other name instead.
#include "kelvo32_abi.h"

#define LACKING_DEFINE(result, name, params, args) \
    extern "C" KELVO_EXPORT result KELVO_CALL name params { return static_cast<result>(0); }
KELVO_ENTRY_POINTS(LACKING_DEFINE)
#undef LACKING_DEFINE
