// SPDX-License-Identifier: GPL-3.0-or-later
#include "cadencesimulation.h"

#include "esp32backend.h"
#include "modele.h"

#include <QTimer>

#include <chrono>
#include <cmath>
#include <limits>

namespace {

constexpr qint64 nsParMs = BoucleSimulation::nsParMs;
constexpr qint64 nsParS = 1000 * nsParMs;
constexpr qint64 fenetreMesureNs = nsParS; // the speed reached is taken over this wall time
constexpr qint64 periodeEtatNs = 250 * nsParMs; // status updates while running

} // namespace

CadenceSimulation::CadenceSimulation(Modele *m, QObject *parent, std::function<qint64()> h)
    : QObject(parent)
    , modele(m)
    , horloge(std::move(h))
{
    if (!horloge) {
        horloge = [] {
            return qint64(std::chrono::duration_cast<std::chrono::nanoseconds>(
                              std::chrono::steady_clock::now().time_since_epoch())
                              .count());
        };
    }
    Esp32Backend *b = modele->backend;
    if (!b || !b->simulatedTimeAvailable())
        return;
    auto candidate = std::make_unique<BoucleSimulation>(modele);
    if (!candidate->activeTempsSimule())
        return; // the loop gives the model its timers back
    boucle = std::move(candidate);
    boucle->setDelaiInvite(delaiInviteMs);
    boucle->setCedeEnAttente(true);
    b->setWaitSlice(attenteInviteMs);

    minuterie = new QTimer(this);
    minuterie->setSingleShot(true);
    minuterie->setTimerType(Qt::PreciseTimer);
    connect(minuterie, &QTimer::timeout, this, &CadenceSimulation::tranche);
    // Connected after the model's own handler: the inputs are pushed before the first slice.
    connect(b, &Esp32Backend::machineReady, this, [this] {
        pret = true;
        refValide = false;
        planifieSuivante();
        emit etatChange();
    });
}

CadenceSimulation::~CadenceSimulation() = default;

qint64 CadenceSimulation::mur() const
{
    return horloge();
}

qint64 CadenceSimulation::maintenantNs() const
{
    return boucle ? boucle->maintenantNs() : 0;
}

void CadenceSimulation::setVitesse(double f)
{
    facteur = f > 0.0 && std::isfinite(f) ? f : maximum;
    recommence();
}

void CadenceSimulation::setPause(bool oui)
{
    if (pause == oui)
        return;
    pause = oui;
    recommence();
}

void CadenceSimulation::recommence()
{
    refValide = false;
    echantillons.clear();
    atteinte = 0.0;
    retard = false;
    retardVu = false;
    planifieSuivante();
    emit etatChange();
}

void CadenceSimulation::rebase(qint64 murNs)
{
    murRef = murNs;
    simRef = boucle->maintenantNs();
    refValide = true;
}

void CadenceSimulation::tranche()
{
    if (!boucle || dansTranche || !pret || pause || !modele->backend->isInitialised())
        return;
    dansTranche = true;
    const qint64 debut = mur();
    if (!refValide)
        rebase(debut);
    qint64 cible = std::numeric_limits<qint64>::max();
    if (facteur != maximum) {
        // Whole milliseconds (the epsilon keeps 10 ms x 0.1 from landing just below 1 ms), then
        // whole grains.
        const double simuleMs = double(debut - murRef) * facteur / double(nsParMs);
        const qint64 grain = grainNs(facteur);
        cible = (simRef + qint64(std::floor(simuleMs + 1e-6)) * nsParMs) / grain * grain;
    }
    const qint64 limite = debut + qint64(budgetTrancheMs) * nsParMs;
    BoucleSimulation::Fin fin = BoucleSimulation::Fin::Atteinte;
    // In steps of at most one drive-train period, so the budget is looked at often; a pause
    // asked by an action of the loop stops at the step's end.
    while (!pause && boucle->maintenantNs() < cible) {
        const qint64 t = boucle->maintenantNs();
        const qint64 periode = BoucleSimulation::periodePhysiqueNs;
        fin = boucle->avance(qMin(cible, (t / periode + 1) * periode));
        if (mur() >= limite)
            break;
        // A guest not at the stop yet is waited for again while the budget lasts.
        if (fin != BoucleSimulation::Fin::Atteinte && !boucle->enAttenteInvite())
            break;
    }
    const qint64 finMur = mur();
    if (fin == BoucleSimulation::Fin::Erreur) {
        // The machine stopped (closing): nothing more to run.
        pret = false;
        dansTranche = false;
        emit etatChange();
        return;
    }
    if (fin == BoucleSimulation::Fin::NeRendPasLaMain || fin == BoucleSimulation::Fin::Plantage)
        emit finInvite(fin);
    retard = false;
    if (facteur != maximum) {
        const double retardMurNs = double(cible - boucle->maintenantNs()) / facteur;
        if (retardMurNs > double(retardTolereMs) * nsParMs) {
            // Behind: the backlog is dropped and the pacing counts from here.
            retard = true;
            retardVu = true;
            dernierRetardMur = finMur;
            rebase(finMur);
        }
    }
    mesure(finMur);
    dansTranche = false;
    planifieSuivante(finMur);
}

qint64 CadenceSimulation::grainNs(double f)
{
    if (f == maximum)
        return nsParMs;
    for (const int g : { 20, 10, 5, 2 }) {
        if (double(g) / f <= double(periodeMaxMs))
            return g * nsParMs;
    }
    return nsParMs;
}

void CadenceSimulation::mesure(qint64 murNs)
{
    echantillons.emplace_back(murNs, boucle->maintenantNs());
    while (echantillons.size() > 2 && echantillons.front().first < murNs - fenetreMesureNs)
        echantillons.pop_front();
    const qint64 dureeMur = echantillons.back().first - echantillons.front().first;
    if (dureeMur >= fenetreMesureNs / 5)
        atteinte = double(echantillons.back().second - echantillons.front().second) / double(dureeMur);
    if (retardVu && murNs - dernierRetardMur > fenetreMesureNs)
        retardVu = false;
    if (murNs - dernierEtatMur >= periodeEtatNs) {
        dernierEtatMur = murNs;
        emit etatChange();
    }
}

bool CadenceSimulation::neSuitPas() const
{
    return retardVu;
}

void CadenceSimulation::planifieSuivante(qint64 finMurNs)
{
    if (!minuterie)
        return;
    if (!pret || pause) {
        minuterie->stop();
        return;
    }
    if (dansTranche)
        return; // the slice plans the next one when it ends
    if (facteur == maximum || retard) {
        minuterie->start(0);
        return;
    }
    int attenteMs = periodeMs;
    if (finMurNs > 0 && refValide) {
        const qint64 grain = grainNs(facteur);
        const qint64 prochain = (boucle->maintenantNs() / grain + 1) * grain;
        const double duNs = double(murRef) + double(prochain - simRef) / facteur - double(finMurNs);
        attenteMs = qMax(periodeMs, int(std::ceil(duNs / double(nsParMs))));
    }
    minuterie->start(attenteMs);
}

QString CadenceSimulation::texteEtat(qint64 simuleNs, double vitesseAtteinte, double vitesseDemandee,
                                     bool enPause, bool retardMachine)
{
    const QString temps = QStringLiteral("t = %1 s").arg(double(simuleNs) / double(nsParS), 0, 'f', 3);
    if (enPause)
        return temps + QStringLiteral("   en pause");
    const auto vitesse = [](double v) {
        return QStringLiteral("x") + QString::number(v, 'f', v < 0.995 ? 2 : 1);
    };
    QString texte = temps + QStringLiteral("   ") + vitesse(vitesseAtteinte);
    if (vitesseDemandee == maximum)
        texte += QStringLiteral(" (maximum)");
    else if (retardMachine)
        texte += QStringLiteral(" (l'ordinateur ne suit pas x%1)").arg(QString::number(vitesseDemandee));
    return texte;
}

QString CadenceSimulation::texteEtat() const
{
    return texteEtat(maintenantNs(), atteinte, facteur, pause, neSuitPas());
}
