// SPDX-License-Identifier: LGPL-2.1-or-later
#pragma once

// The chip-specific path of the IDF 4.4 and later.
#include "../../rom/ets_sys.h"
