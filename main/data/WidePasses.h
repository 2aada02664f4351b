// A pass over a line's pixels made twice, once for the SSE2 that every x86
// processor this program runs on has, and once for AVX2, which does twice
// the pixels an instruction: the widest that the processor has runs. Both
// are the same C++ without fused multiply-adds, so they give the same
// numbers. Elsewhere than on x86 with GCC or Clang the second is a plain
// copy of the first, which never runs.
//
//   WIDE_PASS_INLINE void pass(...) { the loop }
//   WIDE_PASS_AVX2 void passAvx2(...) { pass(...); }
//   ... WidePasses::Avx2() ? passAvx2(...) : pass(...)
#pragma once

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define WIDE_PASSES 1
#define WIDE_PASS_INLINE __attribute__((always_inline)) inline
#define WIDE_PASS_AVX2 __attribute__((target("avx2")))
#else
#define WIDE_PASS_INLINE inline
#define WIDE_PASS_AVX2
#endif

namespace WidePasses {

// Tests run the SSE2 passes too, as on a processor without AVX2.
inline bool &NarrowOnly()
{
    static bool narrow = false;
    return narrow;
}

// Whether the AVX2 passes run here; the processor is asked once. Any
// thread (NarrowOnly is set by a test before any pass runs).
inline bool Avx2()
{
#if defined(WIDE_PASSES)
    static const bool avx2 = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return avx2 && !NarrowOnly();
#else
    return false;
#endif
}

}  // namespace WidePasses
