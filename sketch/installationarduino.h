// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// The board "Velorin (ESP32 simulé)" for the Arduino IDE 1.8: its recipes run velorin-firmware
// --ide (the compile lines and the box of every Velorin build), its Upload opens the firmware in
// Velorin.
namespace installationarduino {

// Installs the board into hardware/velorin/esp32 of `carnet`, by default the IDE's sketchbook
// (its preferences), else ~/Arduino. A French message for the user either way.
bool installe(const QString &carnet, QString *message);

} // namespace installationarduino
