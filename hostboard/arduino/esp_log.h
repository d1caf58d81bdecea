#pragma once

#include "esp32-hal-log.h"
