// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class Modele;
struct Trajectoire;
class SuiviCourse;

// Adds the run follower's latest sample to the path kept for reports and the path picture,
// with the wheel speeds and the jack and finish instants as they stand.
void ajouteAuParcours(Trajectoire &parcours, const SuiviCourse &suivi, const Modele &modele);
