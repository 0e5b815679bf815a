// Mutable driver globals. Every writable object with static storage in the
// driver is declared with KIV_GLOBAL. On the host they are gathered in one
// section so that the simulated platform can restore the load-time image of
// the driver's data before each simulated boot, as a real load would.
#pragma once

#if defined(KIV_HOST)
#define KIV_GLOBAL __attribute__((section("kiv_globals")))
#else
#define KIV_GLOBAL
#endif
