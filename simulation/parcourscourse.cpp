// SPDX-License-Identifier: GPL-3.0-or-later
#include "parcourscourse.h"

#include "modele.h"
#include "moteurcnx.h"
#include "suivicourse.h"
#include "trajectoire.h"

#include <cmath>

void ajouteAuParcours(Trajectoire &parcours, const SuiviCourse &suivi, const Modele &modele)
{
    const RunSample &e = suivi.dernier();
    PointTrajectoire p;
    p.t = e.t;
    p.x = e.x;
    p.y = e.y;
    p.capDeg = e.heading * 180.0 / M_PI;
    p.vGauche = modele.moteurG->vitesse;
    p.vDroite = modele.moteurD->vitesse;
    p.ecartMm = suivi.ecartCourantMm();
    p.scotchVu = e.tapeSeen;
    parcours.ajoute(p);
    parcours.jackS = suivi.jackRetireNs() >= 0 ? suivi.jackRetireNs() / 1e9 : -1.0;
    const double arrivee = suivi.tempsArriveeS();
    parcours.arriveeS = arrivee >= 0 && parcours.jackS >= 0 ? parcours.jackS + arrivee : -1.0;
}
