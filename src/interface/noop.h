#ifndef MWMAC_NOOP_H
#define MWMAC_NOOP_H
#include "mwmac.h"
#ifdef __cplusplus
extern "C" {
#endif
/* The no-op routine under its internal name (hidden). */
int32_t MWMAC_CALL mwmacNoop(void);
#ifdef __cplusplus
}
#endif
#if defined(_WIN32)
#define MWMAC_NOOP_ROUTINE ((MwRoutine)(void *)&mwmacNoop)
#else
/* The exported name, so that slots and entries hold the very address a
 * host sees as &VwDoSpecial, also in a host linked without PIE. */
#define MWMAC_NOOP_ROUTINE ((MwRoutine)(void *)&VwDoSpecial)
#endif
#endif
