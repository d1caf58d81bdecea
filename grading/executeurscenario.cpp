// SPDX-License-Identifier: GPL-3.0-or-later
#include "executeurscenario.h"

#include "esp32backend.h"
#include "etapes.h"
#include "modele.h"

#include <QDir>
#include <QFileInfo>
#include <QMap>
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
    // The pins checked as a meter would see them: LEDC outputs read every millisecond.
    for (const ScenarioStep &e : scenario.steps) {
        if (e.kind == ScenarioStep::Kind::ExpectPin || e.kind == ScenarioStep::Kind::WaitPin)
            sortiesMli.insert(e.gpio, SuiviMli());
    }
    if (!sortiesMli.isEmpty())
        QObject::connect(&boucleScenario, &BoucleSimulation::entreesModele, &liens,
                         [this](qint64 t) { echantillonneMli(t); });
}

void ExecuteurScenario::echantillonneMli(qint64 tNs)
{
    Esp32Backend *backend = modeleScenario.backend;
    const QMap<int, int> carte = modeleScenario.alimente ? backend->ledcPinMap() : QMap<int, int>();
    for (auto it = sortiesMli.begin(); it != sortiesMli.end(); ++it) {
        SuiviMli &s = it.value();
        const int canal = carte.value(it.key(), -1);
        const float duty = canal >= 0 ? backend->ledcDuty(canal) : -1.0f;
        const quint32 frequence = canal >= 0 ? backend->ledcFrequency(canal) : 0;
        if (canal < 0 || duty < 0.0f) {
            s = SuiviMli();
            continue;
        }
        if (canal != s.canal || frequence != s.frequence || !s.forme.active)
            s.forme.origineNs = tNs;
        s.canal = canal;
        s.frequence = frequence;
        s.forme.active = true;
        s.forme.rapport = qBound(0.0, double(duty) / 100.0, 1.0);
        s.forme.frequence = frequence;
    }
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
    if (const FormeMli f = mli(gpio); f.active)
        return f.niveau(t);
    for (const Front &f : fronts) {
        if (f.gpio == gpio && f.ns > t)
            return f.avant ? 1 : 0;
    }
    return modeleScenario.niveauxGpio.value(gpio, false) ? 1 : 0;
}

bool ExecuteurScenario::aAtteint(int gpio, int niveau, qint64 &tNs) const
{
    if (const FormeMli f = mli(gpio); f.active) {
        const qint64 t = f.prochainInstant(niveau, qMax(debutAttente, f.origineNs));
        if (t < 0 || t > boucleScenario.maintenantNs())
            return false;
        tNs = t;
        return true;
    }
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
    debutAttente = debut;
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
    // LEDC outputs change without edges: looked at every millisecond.
    if (!sortiesMli.isEmpty())
        QObject::connect(&boucleScenario, &BoucleSimulation::entreesModele, &garde, verifie);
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
    if (erreur.etape.isEmpty()) {
        erreur.ligne = e.line;
        erreur.etape = QStringLiteral("%1 (ligne %2)").arg(e.kindName()).arg(e.line);
        erreur.attendu = attendu;
        erreur.vu = vu;
    }
    if (courante >= 0) {
        ResultatEtape &r = etapes[courante];
        r.etat = ResultatEtape::Etat::Echoue;
        r.attendu = attendu;
        r.vu = vu;
    }
}

void ExecuteurScenario::constate(const QString &attendu, const QString &vu)
{
    if (courante < 0)
        return;
    etapes[courante].attendu = attendu;
    etapes[courante].vu = vu;
}

void ExecuteurScenario::nonExecutees(qsizetype k, bool parFin, const QString &cause)
{
    for (; k < etapes.size(); ++k) {
        etapes[k] = ResultatEtape();
        etapes[k].parFin = parFin;
        etapes[k].vu = cause;
    }
}

bool ExecuteurScenario::rejointPlace(const ScenarioStep &e, ResultatEtape &r, Issue &issue)
{
    if (e.atNs < 0) {
        if (decalage > 0) {
            r.prevuNs = instant() - decalage;
            r.causes = causesDecalage;
        }
        return true;
    }
    const qint64 ici = instant();
    if (ici > e.atNs) {
        // Reached too late: the steps after it keep that delay.
        r.prevuNs = e.atNs;
        r.causes = causesDecalage;
        decalage = ici - e.atNs;
        return true;
    }
    decalage = 0;
    causesDecalage.clear();
    if (e.atNs <= boucleScenario.maintenantNs()) {
        // Between the last wait's instant and now: the pins as they were then.
        instantAttente = e.atNs;
        return true;
    }
    if (!avance(qMin(e.atNs, limiteNs), false, issue))
        return false;
    maintenant();
    if (e.atNs <= limiteNs)
        return true;
    echoue(e, QStringLiteral("etape a %1").arg(secondes(e.atNs)),
           QStringLiteral("duree maximale du scenario atteinte (%1)").arg(secondes(limiteNs)));
    issue = Issue::Echoue;
    return false;
}

bool ExecuteurScenario::executeEtape(qsizetype k, Issue &issue)
{
    const ScenarioStep &e = scenario.steps.at(k);
    courante = k;
    enCours = QStringLiteral("%1 (ligne %2)").arg(e.kindName()).arg(e.line);
    ligne = e.line;
    etapeTenue = false;
    ResultatEtape &r = etapes[k];
    bool ok = rejointPlace(e, r, issue);
    r.debutNs = instant();
    if (ok) {
        // A wait lasts its timeout from the steps' instant, or up to the run's limit.
        const qint64 echeance = e.timeoutNs >= 0 ? instant() + e.timeoutNs : limiteNs;
        const bool parLimite = echeance >= limiteNs;
        const DelaiEtape delai { qMin(echeance, limiteNs),
                                 parLimite
                                     ? QStringLiteral("avant la duree maximale (%1)").arg(secondes(limiteNs))
                                     : QStringLiteral("en %1").arg(secondes(e.timeoutNs)) };
        if (!sortiesMli.isEmpty())
            echantillonneMli(boucleScenario.maintenantNs());
        ok = gestionnaireEtape(e.kind)(*this, e, delai, issue);
    }
    r.ns = instant();
    if (ok || issue == Issue::Echoue) {
        r.etat = ok ? ResultatEtape::Etat::Reussi : ResultatEtape::Etat::Echoue;
        // A failed wait ends at its timeout: the steps after it run that much later.
        if (!ok && r.ns > r.debutNs) {
            decalage += r.ns - r.debutNs;
            causesDecalage.append(k);
        }
        return ok;
    }
    // The run ended there. A firmware failure is blamed on the step that was running, not
    // on one it passed.
    r.etat = etapeTenue ? ResultatEtape::Etat::Reussi : ResultatEtape::Etat::Echoue;
    r.parFin = !etapeTenue;
    if (!etapeTenue) {
        nonExecutees(k + 1, true);
        return false;
    }
    const qsizetype suivante = k + 1;
    nonExecutees(suivante, true);
    if (suivante < etapes.size()) {
        const ScenarioStep &s = scenario.steps.at(suivante);
        enCours = QStringLiteral("%1 (ligne %2)").arg(s.kindName()).arg(s.line);
        ligne = s.line;
        etapes[suivante].etat = ResultatEtape::Etat::Echoue;
        etapes[suivante].ns = boucleScenario.maintenantNs();
        etapes[suivante].debutNs = etapes[suivante].ns;
    } else {
        enCours.clear();
    }
    return false;
}

ExecuteurScenario::Issue ExecuteurScenario::execute(qint64 limite, const std::function<bool()> &arreteDehors)
{
    limiteNs = limite;
    dehors = arreteDehors;
    etapes = QList<ResultatEtape>(scenario.steps.size());
    for (qsizetype k = 0; k < scenario.steps.size(); ++k) {
        Issue issue = Issue::Reussi;
        if (executeEtape(k, issue))
            continue;
        if (issue != Issue::Echoue)
            return issue;
        ++echecs;
        if (!scenario.modeNote) {
            nonExecutees(k + 1, false);
            return issue;
        }
        // Graded: the next step starts where this one ended, unless the run's time is over.
        maintenant();
        if (boucleScenario.maintenantNs() >= limiteNs) {
            nonExecutees(k + 1, false,
                         QStringLiteral("duree maximale du scenario atteinte (%1)").arg(secondes(limiteNs)));
            break;
        }
    }
    courante = -1;
    enCours.clear();
    ligne = 0;
    return echecs > 0 ? Issue::Echoue : Issue::Reussi;
}
