// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "optionsexecution.h"

// Grades what the options name: reads the scenario (its robot, track, place and timeout
// unless the options give them), builds the sketches among the firmwares, then runs one
// firmware here or a batch in child processes. Returns the exit code (0 passed, 1 failed,
// 2 usage or file error, 3 firmware not yielding or crashed, 4 sketch that does not compile).
// Needs a QGuiApplication (a QApplication for the snapshots' widgets).
namespace Notation {

int execute(OptionsExecution options, const FabriquePhotographe &photographe);

} // namespace Notation
