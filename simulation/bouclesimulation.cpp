// SPDX-License-Identifier: GPL-3.0-or-later
#include "bouclesimulation.h"

#include "esp32backend.h"
#include "modele.h"

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QTimer>

#include <thread>

namespace {

// Adds the wall time of a scope to a counter, when measuring.
class Chrono
{
public:
    Chrono(bool actif, qint64 &total)
        : total(actif ? &total : nullptr)
    {
        if (this->total)
            debut = std::chrono::steady_clock::now();
    }
    ~Chrono()
    {
        if (total)
            *total += std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - debut)
                          .count();
    }

private:
    qint64 *total;
    std::chrono::steady_clock::time_point debut;
};

// The first multiple of periode strictly after t.
qint64 multipleSuivant(qint64 t, qint64 periode)
{
    return (t / periode + 1) * periode;
}

} // namespace

BoucleSimulation::BoucleSimulation(Modele *m, QObject *parent)
    : QObject(parent)
    , modele(m)
{
    modele->setSourceTemps([this] { return instant / nsParMs; });
    modele->setPlanificateur([this](int delaiMs, std::function<void()> action) {
        planifie(instant + qint64(delaiMs) * nsParMs, std::move(action));
    });
}

BoucleSimulation::~BoucleSimulation()
{
    modele->setPlanificateur({});
    modele->setSourceTemps({});
}

bool BoucleSimulation::activeTempsSimule()
{
    Esp32Backend *b = modele->backend;
    return b && b->simulatedTimeAvailable() && b->enableSimulatedTime();
}

bool BoucleSimulation::allume(int attenteMs)
{
    Esp32Backend *b = modele->backend;
    if (!b)
        return false;
    QEventLoop attente;
    bool pret = false;
    bool refus = false;
    const auto c1 = connect(b, &Esp32Backend::machineReady, &attente, [&] {
        pret = true;
        attente.quit();
    });
    const auto c2 = connect(b, &Esp32Backend::error, &attente, [&] {
        refus = true;
        attente.quit();
    });
    modele->startEsp32();
    if (!pret && !refus) {
        QTimer::singleShot(attenteMs, &attente, &QEventLoop::quit);
        attente.exec();
    }
    disconnect(c1);
    disconnect(c2);
    return pret && !refus;
}

void BoucleSimulation::planifie(qint64 instantNs, std::function<void()> action)
{
    plan.emplace(qMax(instantNs, instant), std::move(action));
}

void BoucleSimulation::arrete()
{
    arretDemande = true;
}

BoucleSimulation::Fin BoucleSimulation::avance(qint64 finNs)
{
    arretDemande = false;
    attenteInvite = false;
    Esp32Backend *b = modele->backend;
    actionsDues();
    while (!arretDemande && instant < finNs) {
        qint64 arret = qMin(multipleSuivant(instant, periodePhysiqueNs), finNs);
        if (!plan.empty())
            arret = qMin(arret, plan.begin()->first);
        const qint64 precedent = instant;
        if (tempsReel)
            rythme(arret);
        int code;
        {
            Chrono c(mesure, chiffres.nsInvite);
            code = b->runUntil(arret, delaiInviteMs);
        }
        if (code == 3) {
            // Not at the stop yet (a wait slice ended, or a debugger holds the firmware).
            livreEvenements();
            if (cedeEnAttente) {
                attenteInvite = true;
                return Fin::Arretee;
            }
            continue;
        }
        ++chiffres.passages;
        instant = arret;
        livreEvenements();
        if (code == 1)
            return Fin::NeRendPasLaMain;
        if (code == 2)
            return Fin::Plantage;
        if (code < 0)
            return Fin::Erreur;
        if (arretDemande)
            break;
        // The 1 ms steps the guest went past, then the steps of the stop itself.
        for (qint64 t = multipleSuivant(precedent, nsParMs); t < arret; t += nsParMs) {
            instant = t;
            pasMilliseconde(t);
        }
        instant = arret;
        if (arret % nsParMs == 0) {
            if (arret % periodePhysiqueNs == 0) {
                Chrono c(mesure, chiffres.nsPhysique);
                modele->updatePwm();
                ++chiffres.pasPhysique;
                emit pasPhysique(arret);
            }
            pasMilliseconde(arret);
        }
        actionsDues();
    }
    return arretDemande ? Fin::Arretee : Fin::Atteinte;
}

void BoucleSimulation::pasMilliseconde(qint64 t)
{
    Chrono c(mesure, chiffres.nsCapteurs);
    modele->updateIrSensors();
    modele->updateLedPwm();
    ++chiffres.pasMs;
    emit entreesModele(t);
}

void BoucleSimulation::actionsDues()
{
    Chrono c(mesure, chiffres.nsActions);
    bool agi = false;
    while (!arretDemande && !plan.empty() && plan.begin()->first <= instant) {
        const auto action = std::move(plan.begin()->second);
        plan.erase(plan.begin());
        action();
        agi = true;
    }
    if (agi)
        emit entreesModele(instant);
}

void BoucleSimulation::livreEvenements()
{
    // Every callback of the guest up to the stop is queued by now, in order.
    Chrono c(mesure, chiffres.nsEvenements);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
}

void BoucleSimulation::rythme(qint64 arretNs)
{
    if (!rythmeDemarre) {
        rythmeDemarre = true;
        murDebut = std::chrono::steady_clock::now();
        simDebut = instant;
    }
    std::this_thread::sleep_until(murDebut + std::chrono::nanoseconds(arretNs - simDebut));
}
