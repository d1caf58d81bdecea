// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QtGlobal>

// A pin driven by an LEDC channel (PWM, tone()) as a meter sees it: a square wave that starts
// high at each period's beginning and stays high for the duty's share of it. The periods count
// from the instant the channel's timer started at that frequency (origineNs).
struct FormeMli
{
    bool active = false; // the pin is routed to an LEDC channel
    double rapport = 0; // duty, 0..1
    double frequence = 0; // [Hz]
    qint64 origineNs = 0; // start of a period [ns]

    // The electrical level at instant t: 0 at 0 %, 1 at 100 %, else the wave's level.
    int niveau(qint64 tNs) const;
    // The first instant at or after depuisNs at which the wave is at that level; -1 never
    // (a constant wave at the other level).
    qint64 prochainInstant(int niveau, qint64 depuisNs) const;
    // "IO4 en MLI 50 % à 5 kHz".
    QString texte(int gpio) const;
};
