/*
 * Runs VZEROUPPER on x86-64 once a check, made at the first call and kept in a static, has found
 * AVX; elsewhere the call does nothing.
 */
#include "range_index/base/vector_state.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace kavrel {

#if defined(__x86_64__)
namespace {

__attribute__((target("avx"))) void ZeroUpperHalves() { _mm256_zeroupper(); }

}  // namespace

void ClearUpperVectorState() {
  static const bool has_avx = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx") != 0;
  }();
  if (has_avx) ZeroUpperHalves();
}
#else
void ClearUpperVectorState() {}
#endif

}  // namespace kavrel
