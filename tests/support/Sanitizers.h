// What a sanitizer build changes for the tests.
#pragma once

// ThreadSanitizer's allocator lets a double free pass, so a library that double-frees lives on under it.
#if defined(__SANITIZE_THREAD__)
inline constexpr bool DoubleFreeIsFatal = false;
#else
inline constexpr bool DoubleFreeIsFatal = true;
#endif
