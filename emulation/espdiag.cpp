#include "espdiag.h"

// Tracing is not built in yet: every hook is a no-op and tracing reads as disabled.
namespace EspDiag {

void init(void *) {}
bool enabled() { return false; }
void mark(const QString &) {}
void startSampling() {}
void stopSampling() {}
void uartByteEmitted(int, quint8) {}
void uartByteDelivered(int) {}
void dump(const QString &) {}

} // namespace EspDiag
