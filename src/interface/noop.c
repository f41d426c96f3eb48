/* The no-op routine: one routine under five exported names. It fills every
 * routine slot the host has not registered and three entries of the entry
 * table, so it is called with whatever arguments a slot's routine would
 * take; cdecl lets the caller remove them. Written in C so that no C++
 * function-type check applies to those calls. It returns 0, so an OutBreak
 * the host left unregistered never stops reading. */
#include "mwmac.h"
#include "noop.h"

int32_t MWMAC_CALL mwmacNoop(void) { return 0; }

#if !defined(_WIN32)
/* On ELF the five names are aliases of the one routine. The Windows build
 * binds the names to it in the module-definition file instead. */
MWMAC_API int32_t MWMAC_CALL VwDoSpecial(void) __attribute__((alias("mwmacNoop")));
MWMAC_API int32_t MWMAC_CALL VwGetSectionData(void) __attribute__((alias("mwmacNoop")));
MWMAC_API int32_t MWMAC_CALL VwSetSectionData(void) __attribute__((alias("mwmacNoop")));
MWMAC_API int32_t MWMAC_CALL VwStreamClose(void) __attribute__((alias("mwmacNoop")));
MWMAC_API int32_t MWMAC_CALL VwStreamReadRecord(void) __attribute__((alias("mwmacNoop")));
#endif
