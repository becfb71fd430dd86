// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <algorithm>
#include <cstdlib>

// The share of the generated cases a run takes: all of them natively, a
// quarter under the sanitizers (about five times slower), and a further
// share set by PELLOMAR_TEST_SHARE where the tests run under emulation.
inline long TestShare()
{
#if defined(__SANITIZE_ADDRESS__)
    long share = 4;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    long share = 4;
#else
    long share = 1;
#endif
#else
    long share = 1;
#endif
    if (const char *extra = std::getenv("PELLOMAR_TEST_SHARE"))
        share *= std::max(1L, std::strtol(extra, nullptr, 10));
    return share;
}

inline long Share(long count) { return count / TestShare(); }

// For tests whose every case costs a 256-bit MPFR logarithm: where a share
// is set for emulation, a further tenth of it.
inline long MpfrHeavyShare(long count)
{
    return std::getenv("PELLOMAR_TEST_SHARE") ? Share(count) / 10 : Share(count);
}
