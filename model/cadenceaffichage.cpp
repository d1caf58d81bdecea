// SPDX-License-Identifier: GPL-3.0-or-later
#include "cadenceaffichage.h"

#include <chrono>

CadenceAffichage::CadenceAffichage(QObject *parent, std::function<qint64()> h)
    : QObject(parent)
    , horloge(std::move(h))
{
    if (!horloge) {
        horloge = [] {
            return qint64(std::chrono::duration_cast<std::chrono::nanoseconds>(
                              std::chrono::steady_clock::now().time_since_epoch())
                              .count());
        };
    }
    minuterie.setSingleShot(true);
    minuterie.setTimerType(Qt::PreciseTimer);
    connect(&minuterie, &QTimer::timeout, this, &CadenceAffichage::echeance);
}

void CadenceAffichage::demande()
{
    if (minuterie.isActive())
        return;
    const qint64 periodeNs = qint64(periode) * 1000000;
    const qint64 ecoule = horloge() - dernierNs;
    const qint64 resteNs = dejaRedessine && ecoule < periodeNs ? periodeNs - ecoule : 0;
    minuterie.start(int((resteNs + 999999) / 1000000));
}

void CadenceAffichage::immediat()
{
    minuterie.stop();
    echeance();
}

void CadenceAffichage::echeance()
{
    dernierNs = horloge();
    dejaRedessine = true;
    emit redessine();
}
