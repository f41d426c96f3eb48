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
#define MWMAC_NOOP_ROUTINE ((MwRoutine)(void *)&mwmacNoop)
#endif
