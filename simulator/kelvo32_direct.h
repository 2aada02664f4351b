// The driver's entry points declared as plain functions, for tests and
// benchmarks that link the simulated library directly instead of loading it
// at run time. The program itself always loads the driver by path.
#pragma once

#include "kelvo32_abi.h"
#include "sim_control.h"

#include <type_traits>

#define KELVO_DECLARE_DIRECT(result, name, params, args) extern "C" std::remove_pointer_t<name##_t> name;
KELVO_ENTRY_POINTS(KELVO_DECLARE_DIRECT)
#undef KELVO_DECLARE_DIRECT
