// SPDX-License-Identifier: GPL-3.0-or-later
#include "executeurscenario.h"

#include "esp32backend.h"
#include "etapes.h"
#include "modele.h"

#include <QDir>
#include <QFileInfo>
#include <QObject>

namespace {

QString secondes(qint64 ns)
{
    return QStringLiteral("%1 s").arg(ns / 1e9, 0, 'f', 3);
}

} // namespace

ExecuteurScenario::ExecuteurScenario(const Scenario &sc, Modele &m, BoucleSimulation &b, const QByteArray &s,
                                     SuiviCourse *suiviCourse)
    : scenario(sc)
    , modeleScenario(m)
    , boucleScenario(b)
    , serieScenario(s)
    , suiviScenario(suiviCourse)
{
    // Every edge and byte with the instant it happened at, not only the last level of a stop.
    Esp32Backend *backend = modeleScenario.backend;
    backend->setHorodatage(true);
    QObject::connect(backend, &Esp32Backend::gpioChangedAt, &liens,
                     [this](int broche, bool niveau, qint64 ns) { front(broche, niveau, ns); });
    QObject::connect(backend, &Esp32Backend::uartTxAt, &liens, [this](int uart, char, qint64 ns) {
        if (uart != 0)
            return;
        // Like the serial text, only the recent instants are kept.
        if (instantsSerie.size() >= 2 * kInstantsGardes) {
            instantsSerie.remove(0, kInstantsGardes);
            origineInstants += kInstantsGardes;
        }
        instantsSerie.append(ns >= 0 ? ns : boucleScenario.maintenantNs());
    });
}

ExecuteurScenario::~ExecuteurScenario()
{
    modeleScenario.backend->setHorodatage(false);
}

void ExecuteurScenario::front(int broche, bool niveau, qint64 ns)
{
    const int gpio = broche - 1;
    const bool avant = niveaux.value(gpio, modeleScenario.niveauxGpio.value(gpio, false));
    niveaux.insert(gpio, niveau);
    fronts.push_back({ ns >= 0 ? ns : boucleScenario.maintenantNs(), gpio, niveau, avant });
}

qint64 ExecuteurScenario::instant() const
{
    return instantAttente >= 0 ? instantAttente : boucleScenario.maintenantNs();
}

int ExecuteurScenario::niveau(int gpio) const
{
    const qint64 t = instant();
    for (const Front &f : fronts) {
        if (f.gpio == gpio && f.ns > t)
            return f.avant ? 1 : 0;
    }
    return modeleScenario.niveauxGpio.value(gpio, false) ? 1 : 0;
}

bool ExecuteurScenario::aAtteint(int gpio, int niveau, qint64 &tNs) const
{
    for (const Front &f : fronts) {
        if (f.gpio == gpio && int(f.niveau) == niveau) {
            tNs = f.ns;
            return true;
        }
    }
    return false;
}

qint64 ExecuteurScenario::instantOctet(qsizetype index) const
{
    const qint64 i = index - origineInstants;
    return i >= 0 && i < instantsSerie.size() ? instantsSerie.at(i) : boucleScenario.maintenantNs();
}

QString ExecuteurScenario::fichierInstantane(const QString &fichier) const
{
    if (etiquetteInstantanes.isEmpty())
        return fichier;
    const QFileInfo f(fichier);
    const QString nom = QStringLiteral("%1-%2").arg(f.completeBaseName(), etiquetteInstantanes);
    return QDir(f.path()).filePath(f.suffix().isEmpty() ? nom : nom + QLatin1Char('.') + f.suffix());
}

QString ExecuteurScenario::ligneLcd(const Modele &m, int ligne)
{
    // As the screen shows it (degree sign, stand-ins for custom characters), without the
    // trailing spaces.
    if (!m.lcd.actif)
        return QString();
    QString t = m.lcd.texte(qBound(0, ligne, 1));
    while (t.endsWith(QLatin1Char(' ')))
        t.chop(1);
    return t;
}

void ExecuteurScenario::tic(int generation)
{
    if (generation != generationTic)
        return;
    const qint64 suivant
        = (boucleScenario.maintenantNs() / BoucleSimulation::nsParMs + 1) * BoucleSimulation::nsParMs;
    boucleScenario.planifie(suivant, [this, generation] { tic(generation); });
}

bool ExecuteurScenario::avance(qint64 jusqua, bool parMs, Issue &issue)
{
    if (parMs)
        tic(++generationTic);
    finBoucle = boucleScenario.avance(jusqua);
    ++generationTic;
    switch (finBoucle) {
    case BoucleSimulation::Fin::Atteinte:
        return true;
    case BoucleSimulation::Fin::Arretee:
        if (dehors && dehors()) {
            issue = Issue::Arrete;
            return false;
        }
        return true;
    default:
        issue = Issue::Fin;
        return false;
    }
}

void ExecuteurScenario::maintenant()
{
    instantAttente = -1;
    fronts.clear();
}

bool ExecuteurScenario::attends(const std::function<bool(qint64 &t)> &condition, qint64 echeance,
                                Issue &issue)
{
    const qint64 debut = instant();
    instantAttente = -1;
    fronts.clear();
    qint64 t = debut;
    if (condition(t)) {
        instantAttente = debut;
        return true;
    }
    bool tenue = false;
    const int generation = ++generationArret;
    QObject garde;
    const auto verifie = [&] {
        if (tenue || !condition(t))
            return;
        tenue = true;
        // Stop once the steps of this instant have run, so the run goes on unchanged after it.
        boucleScenario.planifie(boucleScenario.maintenantNs(), [this, generation] {
            if (generation == generationArret)
                boucleScenario.arrete();
        });
    };
    QObject::connect(modeleScenario.backend, &Esp32Backend::uartTx, &garde, verifie);
    QObject::connect(modeleScenario.backend, &Esp32Backend::gpioChangedAt, &garde, verifie);
    QObject::connect(&modeleScenario.lcd, &LcdScreen::modifie, &garde, verifie);
    const bool ok = avance(echeance, true, issue);
    ++generationArret;
    if (!ok) {
        // What the step waited for came before the firmware failed: the step is over.
        etapeTenue = issue == Issue::Fin && (tenue || condition(t));
        return false;
    }
    if (!tenue)
        tenue = condition(t);
    if (!tenue) {
        issue = Issue::Echoue;
        return false;
    }
    instantAttente = qBound(debut, t, boucleScenario.maintenantNs());
    return true;
}

void ExecuteurScenario::echoue(const ScenarioStep &e, const QString &attendu, const QString &vu)
{
    erreur.ligne = e.line;
    erreur.etape = QStringLiteral("%1 (ligne %2)").arg(e.kindName()).arg(e.line);
    erreur.attendu = attendu;
    erreur.vu = vu;
}

ExecuteurScenario::Issue ExecuteurScenario::execute(qint64 limite, const std::function<bool()> &arreteDehors)
{
    limiteNs = limite;
    dehors = arreteDehors;
    for (qsizetype k = 0; k < scenario.steps.size(); ++k) {
        const ScenarioStep &e = scenario.steps.at(k);
        enCours = QStringLiteral("%1 (ligne %2)").arg(e.kindName()).arg(e.line);
        ligne = e.line;
        // A wait lasts its timeout from the steps' instant, or up to the run's limit.
        const qint64 echeance = e.timeoutNs >= 0 ? instant() + e.timeoutNs : limiteNs;
        const bool parLimite = echeance >= limiteNs;
        const DelaiEtape delai { qMin(echeance, limiteNs),
                                 parLimite
                                     ? QStringLiteral("avant la duree maximale (%1)").arg(secondes(limiteNs))
                                     : QStringLiteral("en %1").arg(secondes(e.timeoutNs)) };
        Issue issue = Issue::Reussi;
        etapeTenue = false;
        if (!gestionnaireEtape(e.kind)(*this, e, delai, issue)) {
            // A firmware failure is blamed on the step that was running, not on one it passed.
            if (etapeTenue) {
                const ScenarioStep *suivante
                    = k + 1 < scenario.steps.size() ? &scenario.steps.at(k + 1) : nullptr;
                enCours = suivante
                    ? QStringLiteral("%1 (ligne %2)").arg(suivante->kindName()).arg(suivante->line)
                    : QString();
                ligne = suivante ? suivante->line : 0;
            }
            return issue;
        }
    }
    enCours.clear();
    ligne = 0;
    return Issue::Reussi;
}
