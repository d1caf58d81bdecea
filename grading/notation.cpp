// SPDX-License-Identifier: GPL-3.0-or-later
#include "notation.h"

#include "console.h"
#include "esp32backend.h"
#include "constructioncroquis.h"
#include "croquis.h"
#include "execution.h"
#include "interruption.h"
#include "lot.h"
#include "partagelot.h"
#include "scenario.h"
#include "sorties.h"

#include <QDir>
#include <QFileInfo>

namespace {

// The command line wins over the scenario.
void completeParScenario(OptionsExecution &o, const Scenario &scenario)
{
    if (o.robot.isEmpty())
        o.robot = scenario.robot;
    if (o.piste.isEmpty())
        o.piste = scenario.track;
    if (!o.pose && scenario.hasPlace) {
        o.pose = true;
        o.x = scenario.placeX;
        o.y = scenario.placeY;
        o.cap = scenario.placeDeg;
    }
    if (!o.limiteDonnee && scenario.timeoutNs >= 0)
        o.limiteNs = scenario.timeoutNs;
}

// The snapshots of a batch stay below the current folder.
bool instantanesDuLot(const Scenario &scenario, QString &message)
{
    for (const ScenarioStep &e : scenario.steps) {
        if (e.kind != ScenarioStep::Kind::Snapshot)
            continue;
        const QString chemin = QDir::fromNativeSeparators(e.file);
        if (QDir::isAbsolutePath(chemin) || chemin.split(QLatin1Char('/')).contains(QLatin1String(".."))) {
            message
                = QStringLiteral("%1:%2: snapshot %3 refuse dans un lot: chemin relatif au dossier courant "
                                 "attendu, sans \"..\"")
                      .arg(scenario.fileName)
                      .arg(e.line)
                      .arg(e.file);
            return false;
        }
    }
    return true;
}

// Students' firmwares are only graded in their box, unless the caller says it need not be.
bool isolationPossible(QString &message)
{
    if (Esp32Backend::boite() != Esp32Backend::Boite::Non)
        return true;
    message = QStringLiteral(
        "les firmwares ne peuvent pas être isolés sur cette machine (espaces de noms utilisateur "
        "refusés) : autorisez-les (sysctl -w kernel.unprivileged_userns_clone=1, ou "
        "user.max_user_namespaces=15000) ou lancez velorin-cli hors du conteneur ; --sans-isolation "
        "note quand même, à réserver à un conteneur jetable qui sert alors d'isolement");
    return false;
}

// Folders given as students' sketches that hold none: their rows, by entry.
QHash<qsizetype, Resultat> absents(const QStringList &firmwares)
{
    QHash<qsizetype, Resultat> lignes;
    for (qsizetype i = 0; i < firmwares.size(); ++i) {
        if (QFileInfo(firmwares.at(i)).isDir() && !croquis::estCroquis(firmwares.at(i)))
            lignes.insert(i, Resultat::absent(firmwares.at(i)));
    }
    return lignes;
}

} // namespace

namespace Notation {

int execute(OptionsExecution options, const FabriquePhotographe &photographe)
{
    QString message;
    if (options.fusion) {
        if (!Sorties::verifie(options, message)) {
            Console::erreur(message);
            return ErreurUsage;
        }
        return Lot::fusionne(options);
    }
    Scenario scenario;
    const bool avecScenario = !options.scenario.isEmpty();
    if (avecScenario) {
        if (!Scenario::load(options.scenario, &scenario, &message)) {
            Console::erreur(message);
            return ErreurUsage;
        }
        completeParScenario(options, scenario);
        scenario.modeNote = scenario.modeNote || options.tout;
    }
    // A part of a batch stays a batch, even of one firmware or none, so its report joins the others.
    if (options.parties > 0) {
        options.rangs = PartageLot::part(options.firmwares, options.partie, options.parties);
        QStringList choisis;
        for (int i : std::as_const(options.rangs))
            choisis.append(options.firmwares.at(i));
        options.firmwares = choisis;
    }
    const bool lot = options.firmwares.size() > 1 || options.parties > 0;
    if (!Sorties::verifie(options, message)
        || (lot && avecScenario && !instantanesDuLot(scenario, message))) {
        Console::erreur(message);
        return ErreurUsage;
    }
    if (!options.sansIsolation && !isolationPossible(message)) {
        Console::erreur(message);
        return ErreurUsage;
    }
    if (const QString refus = ConstructionCroquis::refus(options); !refus.isEmpty()) {
        Console::erreur(refus);
        return ErreurUsage;
    }
    Interruption::installe();
    const ConstructionCroquis croquis(options);
    if (Interruption::signal() != 0) {
        Console::erreur(Interruption::message());
        return Interruption::codeSortie();
    }
    if (lot) {
        QHash<qsizetype, Resultat> faites = absents(options.firmwares);
        faites.insert(croquis.echecs());
        return Lot(options, avecScenario ? &scenario : nullptr, faites).lance();
    }
    if (croquis.echecs().contains(0)) {
        Console::erreur(croquis.echecs().value(0).message);
        return ErreurCompilation;
    }
    options.construit = croquis.firmware(0);
    return Execution(options, avecScenario ? &scenario : nullptr, photographe).lance();
}

} // namespace Notation
