#include "peripheriquei2c.h"

PeripheriqueI2c::~PeripheriqueI2c() = default;
