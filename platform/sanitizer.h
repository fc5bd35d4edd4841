// Whether this build runs under the address sanitizer. GCC says so with __SANITIZE_ADDRESS__,
// clang only through __has_feature.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define QDR_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QDR_ADDRESS_SANITIZER 1
#endif
#endif

#if defined(QDR_ADDRESS_SANITIZER)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
