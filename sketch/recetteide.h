// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QStringList>

// The Arduino IDE's recipes, run by velorin-firmware --ide: the IDE names the files, Velorin
// adds its compile lines (RecetteCompilation) and runs the tools in the box, the IDE's build
// folder the only writable one.
namespace recetteide {

// `arguments`: MODE [--core N] BUILD_PATH -- ARGUMENTS_OF_THE_IDE...
//   c, cpp, S      compile one source (the IDE gives {includes} SOURCE -o OBJECT)
//   pretraitement  the IDE's preprocessing runs (-E or -M, output on standard output)
//   edition        links the objects and the core archive the IDE gives (-o ELF)
//   image          ELF: packs its stripped copy into the build folder (firmware.bin...)
// Returns the exit code; the tools' outputs are this process's.
int lance(const QStringList &arguments);

} // namespace recetteide
