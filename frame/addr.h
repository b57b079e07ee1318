/*
 * addr.h - printing an address in hexadecimal.  The trace texts show an
 * address with an 8-digit %X field; FRAME_ADDR_X8 is that field at the
 * address's real width (the same text on 32-bit builds, the whole address
 * on 64-bit ones), to be used with frameAddr(p):
 *
 *     TRC_DETAIL("Got SORow storage at " FRAME_ADDR_X8, frameAddr(row));
 */
#ifndef FRAME_ADDR_H
#define FRAME_ADDR_H

#include <inttypes.h>
#include <stdint.h>

#define FRAME_ADDR_X8 "%8" PRIXPTR

inline uintptr_t frameAddr(const volatile void *p) { return (uintptr_t)p; }

#endif /* FRAME_ADDR_H */
