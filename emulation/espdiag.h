#pragma once

#include <QString>
#include <QtGlobal>

// Opt-in timing tracer for the emulator (VELORIN_DIAG=1); process-wide, every function is thread-safe
// and returns at once while tracing is off.
namespace EspDiag {

// Interface thread, once the emulator library is loaded (handle may be null).
void init(void *libraryHandle);
bool enabled();
void mark(const QString &text);

// Emulation thread after qemu_init; stopSampling also from the interface thread.
void startSampling();
void stopSampling();

// Emulation thread: one byte sent by the guest; interface thread: that byte reached the interface.
void uartByteEmitted(int uartId, quint8 byte);
void uartByteDelivered(int uartId);

void dump(const QString &reason);

} // namespace EspDiag
