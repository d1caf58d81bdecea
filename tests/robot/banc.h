#pragma once

#include "modele.h"
#include "moteurcnx.h"

#include <cmath>

// A powered model without an emulator: a fake clock and fixed LEDC duties drive the
// physics step, timers stay stopped.
struct Banc
{
    Modele m;
    qint64 ms = 0;
    float duty[2] = {-1.0f, -1.0f};  // [%] LEDC channels 0 and 1, -1 unavailable

    Banc()
    {
        m.setSourceTemps([this] { return ms; });
        m.setSourceRapports([this](int canal) { return canal == 0 || canal == 1 ? duty[canal] : -1.0f; });
        m.alimente = true;
        m.dernierMs = 0;
    }

    void pas(int dureeMs = 20)
    {
        ms += dureeMs;
        m.updatePwm();
    }
};

// Equilibrium of a motor's averaged equations at duty a under vb volts.
struct Equilibre
{
    double vitesse;  // [mm/s]
    double courant;  // [A]
    double retard;   // [s] time lost against the steady speed when starting from rest

    Equilibre(const MoteurCNX &c, double a, double vb)
    {
        const double u = a * vb / c.induc + (1.0 - a) * c.kDiode;
        const double k = a * c.kOn + (1.0 - a) * c.kOff;
        const double det = k * c.kVisqueux + c.aCouple * c.kFem;
        vitesse = (c.aCouple * u - k * c.aRoulement) / det;
        courant = (c.aRoulement + c.kVisqueux * vitesse) / c.aCouple;
        // Integral of (1 - v/vss) for a second-order response without zero from rest.
        retard = (k + c.kVisqueux) / det;
    }
};
