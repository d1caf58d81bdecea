// SPDX-License-Identifier: GPL-3.0-or-later
#include "execution.h"

#include "arrondi.h"
#include "console.h"
#include "enregistreursignaux.h"
#include "esp32backend.h"
#include "imageparcours.h"
#include "rapporthtml.h"
#include "retour.h"
#include "interruption.h"
#include "modele.h"
#include "parcourscourse.h"
#include "moteurcnx.h"
#include "portion.h"
#include "scenario.h"
#include "sorties.h"
#include "statistiquesclasse.h"
#include "suivicourse.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <cerrno>
#include <cmath>
#include <cstdio>

namespace {

// Qt resource path of the track used whenever the options name none; the constructor substitutes
// it, so `piste` is never empty.
const QString pisteParDefaut = QStringLiteral(":/piste001.pis");
// `brancheCourse` tests each tape distance against this bound: below it the point is over tape,
// `ecartMax` may grow and the CSV column is filled; from it on the column stays empty.
constexpr double pasDeScotch = 1e19; // distances from this on mean "no tape under the point"
// Handed to `boucle->allume` in `deroule`; when `allume` returns false nothing runs and `fin`
// keeps its default `Erreur`, so `juge` reports an emulator failure.
constexpr int demarrageMs = 10000;

// True only for an existing regular file that can be read, so a directory given as a path is
// rejected too.
bool fichierLisible(const QString &chemin)
{
    const QFileInfo f(chemin);
    return f.isFile() && f.isReadable();
}

} // namespace

// `o` is kept as a reference, so the options object must outlive this instance; the two
// `QSaveFile`s take their names from the options and stay closed when those names are empty.
Execution::Execution(const OptionsExecution &options, const Scenario *sc, FabriquePhotographe photographe)
    : o(options)
    , scenario(sc)
    , fabriquePhotographe(std::move(photographe))
    , piste(options.piste.isEmpty() ? pisteParDefaut : options.piste)
    , journal(options.journalSerie)
    , trajectoire(options.trajectoire)
{ }

// Defined here, where the forward-declared types held by `unique_ptr` are complete, as their
// deleters need.
Execution::~Execution() = default;

// Setup steps run in order and short-circuit: `ouvreTraces` needs the loop made by
// `prepareModele`, and any setup failure returns a usage error with nothing committed.
int Execution::lance()
{
    if (!verifieEntrees() || !prepareModele() || !ouvreSorties() || !ouvreTraces())
        return ErreurUsage;
    brancheSerie();
    brancheCourse();
    prepareScenario();
    deroule();
    // Checked before judging, so an interrupted run produces no verdict and renames no output over
    // its target.
    if (Interruption::signal() != 0)
        return interrompue();
    juge();
    termine();
    const Resultat ligne = resultat();
    const QJsonObject r = rapportObjet(ligne);
    // Both run: each names its own failures.
    const bool ecrites = ecrisSorties(ligne, r) & ecrisRetours(r);
    ecrisResume(ligne);
    // A run whose verdict passed still exits with a usage error when any output could not be
    // written.
    return ecrites ? verdict.code : int(ErreurUsage);
}

// Stopped by a signal: the board off, nothing renamed over its target.
int Execution::interrompue()
{
    // The board is stopped first so that no new output arrives; queued slot calls (`MetaCall`
    // events) are then delivered before the files are dropped.
    modele->shutdownEsp32();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    // `QSaveFile::cancelWriting` makes a later commit discard the temporary file, leaving any
    // existing target as it was.
    journal.cancelWriting();
    trajectoire.cancelWriting();
    // Both recorders exist here, since `ouvreTraces` creates them before any path can reach this
    // method.
    enregistreur->abandonne();
    enregistreurLogique->abandonne();
    // Flushed so that serial text already printed comes out before the interruption message.
    std::fflush(stdout);
    Console::erreur(Interruption::message());
    return Interruption::codeSortie();
}

bool Execution::verifieEntrees()
{
    // The built firmware path is preferred over `o.firmware`, the same choice `placeRobot` makes;
    // `o.piste` is checked as given, so the default resource track is only checked when
    // `prepareModele` opens it.
    const std::pair<QString, const char *> entrees[] = {
        { o.construit.isEmpty() ? o.firmware : o.construit, "firmware introuvable ou illisible: %1" },
        { o.robot, "fichier robot introuvable ou illisible: %1" },
        { o.piste, "piste introuvable ou illisible: %1" },
    };
    for (const auto &[chemin, texte] : entrees) {
        // An empty path means the input is not asked for and is skipped; the first unreadable one
        // is reported and stops the checks.
        if (!chemin.isEmpty() && !fichierLisible(chemin)) {
            Console::erreur(QString::fromLatin1(texte).arg(chemin));
            return false;
        }
    }
    return true;
}

bool Execution::ouvreSorties()
{
    // Files with no name were not asked for and stay closed; later code tests `isOpen()` rather
    // than the name.
    for (QSaveFile *f : { &journal, &trajectoire }) {
        // Cleared before each attempt, so whatever `errno` holds after a failed open comes from
        // that open.
        errno = 0;
        if (!f->fileName().isEmpty() && !f->open(QIODevice::WriteOnly)) {
            Console::erreur(Sorties::messageEchec(*f));
            return false;
        }
    }
    return true;
}

bool Execution::prepareModele()
{
    // `modele` is declared before `boucle` in the class, so members are destroyed in reverse order
    // and `boucle`, which holds a raw pointer to the model, goes first.
    modele = std::make_unique<Modele>();
    boucle = std::make_unique<BoucleSimulation>(modele.get());
    // Without simulated time there is nothing to run, and the message names the library path
    // looked for by default.
    if (!boucle->activeTempsSimule()) {
        Console::erreur(
            QStringLiteral("la bibliotheque de l'emulateur manque ou ne gere pas le temps simule: %1")
                .arg(Esp32Backend::cheminBibliothequeParDefaut()));
        return false;
    }
    // Opens the resolved track, which is the default resource when the options name none.
    if (!modele->piste.open(piste)) {
        Console::erreur(QStringLiteral("piste illisible: %1").arg(piste));
        return false;
    }
    // The robot file is optional: without it, `avecRobot` stays false and no score, path or tape
    // distance is reported.
    if (!o.robot.isEmpty() && !modele->open(o.robot)) {
        Console::erreur(QStringLiteral("fichier robot illisible: %1").arg(o.robot));
        return false;
    }
    // The firmware's own output apart from the command's lines, when the library offers it.
    if (modele->backend->setFirmwareOutputChannel(true))
        QObject::connect(modele->backend, &Esp32Backend::firmwareOutput, boucle.get(),
                         [this](const QByteArray &octets) { sortieFirmware(octets); });
    // Placing the robot also loads the firmware, so a rejected firmware fails setup here.
    return placeRobot();
}

bool Execution::placeRobot()
{
    Modele &m = *modele;
    // An explicit pose wins; otherwise the robot starts on the first portion whose `type()` is 0,
    // with its angle converted from radians to degrees.
    if (o.pose) {
        m.zorvelSurPiste(o.x, o.y, o.cap);
    } else {
        double x = 0.0, y = 0.0, cap = 0.0;
        for (int i = 0; i < m.piste.nbPortions(); ++i) {
            const Portion *p = m.piste.portion(i);
            if (p->type() == 0) {
                x = p->getX();
                y = p->getY();
                cap = p->getTheta() * 180.0 / M_PI;
                break;
            }
        }
        // When no portion has type 0, the robot starts at (0, 0) with heading 0.
        m.zorvelSurPiste(x, y, cap);
    }
    const QString firmware = o.construit.isEmpty() ? o.firmware : o.construit;
    // The model's last error is appended so the refusal says why.
    if (!m.setFirmware(firmware)) {
        Console::erreur(QStringLiteral("firmware refuse: %1 (%2)").arg(firmware, m.derniereErreur));
        return false;
    }
    // Only a positive port enables the debugger; the message warns that the firmware waits for it.
    if (o.portGdb > 0) {
        m.backend->setDebugPort(o.portGdb);
        Console::erreur(QStringLiteral("firmware en attente du debogueur sur localhost:%1").arg(o.portGdb));
    }
    return true;
}

bool Execution::ouvreTraces()
{
    // Both recorders stamp their samples with the loop's simulated clock in nanoseconds, through
    // the raw pointer captured here.
    const auto horloge = [b = boucle.get()] {
        return b->maintenantNs();
    };
    // Both recorders are always created, even without a VCD file, so `interrompue`,
    // `prepareScenario` and `ecrisSorties` use them without null checks.
    enregistreur = std::make_unique<EnregistreurSignaux>(modele.get(), horloge);
    enregistreurLogique = std::make_unique<EnregistreurSignaux>(modele.get(), horloge);
    // The third element is the flag handed to `ouvre` for the logic recorder; an empty file name
    // skips that recorder.
    for (auto [fichier, e, logique] : { std::tuple(o.vcd, enregistreur.get(), false),
                                        std::tuple(o.vcdLogique, enregistreurLogique.get(), true) }) {
        if (fichier.isEmpty())
            continue;
        QString erreur;
        if (!e->ouvre(fichier, &erreur, logique)) {
            Console::erreur(erreur);
            return false;
        }
        // A recorder follows the loop only once its file is open.
        e->suis(boucle.get());
    }
    // The tracker always follows the loop, but the scenario gets it and its results are reported
    // only when a robot file was given.
    suivi = std::make_unique<SuiviCourse>(modele.get());
    suivi->suis(boucle.get());
    avecRobot = !o.robot.isEmpty();
    return true;
}

// Serial output: to stdout as it comes, to the log, and against the expected and forbidden texts.
void Execution::brancheSerie()
{
    // Converted to UTF-8 bytes because they are matched against raw serial bytes.
    for (const QString &t : o.attendus)
        attendus.append(t.toUtf8());
    for (const QString &t : o.interdits)
        interdits.append(t.toUtf8());
    // One flag per expected text, in option order; duplicates keep separate flags and are all set
    // by the same byte, since the match loop does not stop at the first hit.
    vus = QList<bool>(attendus.size(), false);
    nonVus = attendus.size();
    QObject::connect(modele->backend, &Esp32Backend::uartTx, boucle.get(),
                     [this](int uart, char octet) { octetSerie(uart, octet); });
}

namespace {

// The serial output kept in memory: beyond the first size, only the second is kept.
constexpr qsizetype kSerieMax = 1 << 20;
// Trace: when `serie` reaches 1,048,576 bytes, 983,040 are removed from its front and added to
// `serieOrigine`, leaving the last 65,536.
constexpr qsizetype kSerieGardee = 64 * 1024;
// A firmware's output line and the end of its output kept for the report, at most.
constexpr qsizetype kLigneFirmwareMax = 4096;
constexpr qsizetype kFinSortieFirmware = 4096;

} // namespace

// Splits the firmware's chunks into lines that may span calls. A line is cut at 4096 bytes without
// a newline, and the byte that found it full starts the next line. The newline itself is never
// stored. A partial line left at the end of the run is printed by `termine`.
void Execution::sortieFirmware(const QByteArray &octets)
{
    for (const char c : octets) {
        if (c == '\n' || ligneEnCours.size() >= kLigneFirmwareMax) {
            ligneFirmware(ligneEnCours);
            ligneEnCours.clear();
            if (c == '\n')
                continue;
        }
        ligneEnCours.append(c);
    }
}

void Execution::ligneFirmware(const QByteArray &ligne)
{
    Console::sortieFirmware(ligne);
    // The newline is put back, then the front is trimmed to the last 4096 bytes, which may cut the
    // oldest line in the middle.
    finSortieFirmware += ligne + '\n';
    if (finSortieFirmware.size() > kFinSortieFirmware)
        finSortieFirmware.remove(0, finSortieFirmware.size() - kFinSortieFirmware);
}

void Execution::octetSerie(int uart, char octet)
{
    // Only UART 0 is shown, logged and matched; bytes from other UARTs are dropped here.
    if (uart != 0)
        return;
    // Trimmed before appending, so each byte that completes a text is still in `serie` when
    // `endsWith` runs.
    if (serie.size() >= kSerieMax) {
        const qsizetype retire = serie.size() - kSerieGardee;
        serie.remove(0, retire);
        serieOrigine += retire;
    }
    serie.append(octet);
    // On the terminal, escaped: the firmware's text never drives it nor passes for the command's.
    Console::sortie(texteSerie.ajoute(octet));
    // Flushed at each newline so the terminal shows lines as the firmware prints them.
    if (octet == '\n')
        std::fflush(stdout);
    // The log gets every UART 0 byte, including those later trimmed from memory and those after
    // the verdict.
    if (journal.isOpen())
        journal.putChar(octet);
    // The first verdict given by the serial output is final; later bytes are still shown and
    // logged but no longer matched.
    if (decide)
        return;
    // Forbidden texts are tested before expected ones, so a byte that completes both fails the
    // run.
    for (const QByteArray &t : std::as_const(interdits)) {
        if (serie.endsWith(t)) {
            decide = true;
            verdict = { Echoue, QStringLiteral("failed"), QStringLiteral("fail_text"),
                        QStringLiteral("texte interdit vu: \"%1\"").arg(QString::fromUtf8(t)) };
            // Stops the loop; `deroule` returns and `juge` keeps this verdict because `decide` is
            // set.
            boucle->arrete();
            return;
        }
    }
    for (qsizetype k = 0; k < attendus.size(); ++k) {
        if (!vus[k] && serie.endsWith(attendus[k])) {
            vus[k] = true;
            --nonVus;
        }
    }
    // With a scenario, its steps decide when the run ends.
    if (!scenario && !attendus.isEmpty() && nonVus == 0) {
        // Reached only without a scenario and with at least one expected text, once the last
        // unseen one arrives.
        decide = true;
        verdict
            = { Reussi, QStringLiteral("passed"), QStringLiteral("expected_text"),
                QStringLiteral("texte attendu vu: \"%1\"").arg(o.attendus.join(QStringLiteral("\", \""))) };
        boucle->arrete();
    }
}

// Limit switch, trajectory and the jack.
void Execution::brancheCourse()
{
    Modele &m = *modele;
    // Set to 0 when the switch is already pressed at the start; afterwards only the first closing
    // is recorded, because later ones find `fdcNs` no longer negative.
    fdcNs = m.fdc.actionne ? 0 : -1;
    QObject::connect(&m, &Modele::fdcChange, boucle.get(), [this] {
        if (modele->fdc.actionne && fdcNs < 0)
            fdcNs = boucle->maintenantNs();
    });
    // The header is written once, before the first physics step adds a row.
    if (trajectoire.isOpen())
        trajectoire.write("t_s,x_mm,y_mm,cap_deg,v_gauche_mm_s,v_droite_mm_s,ecart_scotch_mm\n");
    // Runs at each physics step with its simulated time `t` in nanoseconds.
    QObject::connect(boucle.get(), &BoucleSimulation::pasPhysique, boucle.get(), [this](qint64 t) {
        // Polling the signal here ends the run soon after an interruption, even inside a long step
        // sequence.
        if (Interruption::signal() != 0)
            boucle->arrete();
        const Modele &m = *modele;
        // Distance to the tape from the point 120 mm ahead of (`xm`, `ym`) along the heading.
        const double ecart = m.piste.distanceScotch(m.xm + 120.0 * m.cosTheta, m.ym + 120.0 * m.sinTheta);
        const bool surScotch = ecart < pasDeScotch;
        // `ecartMax` stays -1 if this point is never over tape, and the report then gives null.
        if (surScotch)
            ecartMax = qMax(ecartMax, ecart);
        if (!trajectoire.isOpen())
            return;
        using Console::nombre;
        QByteArray ligne;
        ligne.reserve(96);
        ligne += nombre(t / 1e9) + ',' + nombre(m.xm) + ',' + nombre(m.ym) + ','
            + nombre(m.theta * 180.0 / M_PI) + ',' + nombre(m.moteurG->vitesse) + ','
            + nombre(m.moteurD->vitesse) + ',';
        // Off the tape, the last column is left empty and the row still ends with a comma before
        // the newline.
        if (surScotch)
            ligne += nombre(ecart);
        ligne += '\n';
        trajectoire.write(ligne);
    });
    // Each sample the tracker takes is added to `parcours` for the report and the path picture.
    QObject::connect(suivi.get(), &SuiviCourse::echantillonPris, boucle.get(),
                     [this] { ajouteAuParcours(parcours, *suivi, *modele); });
    // The jack is in at the start; a negative `retraitJackNs` leaves it in for the whole run.
    m.metJack(true);
    if (o.retraitJackNs >= 0)
        boucle->planifie(o.retraitJackNs, [this] {
            // The tracker is told the simulated time the jack came out.
            modele->retireJack(true);
            suivi->jackChange(boucle->maintenantNs());
        });
    // Set last, after every connection and scheduled event is in place.
    boucle->setTempsReel(o.tempsReel);
}

void Execution::prepareScenario()
{
    // Without a scenario there is no executor, and `deroule` advances the loop to the time limit
    // itself.
    if (!scenario)
        return;
    // The executor reads the same `serie` buffer that `octetSerie` trims, and uses `serieOrigine`
    // to place its offsets in the whole output.
    executeur = std::make_unique<ExecuteurScenario>(*scenario, *modele, *boucle, serie,
                                                    avecRobot ? suivi.get() : nullptr);
    executeur->setOrigineSerie(&serieOrigine);
    executeur->setEnregistreurs({ enregistreur.get(), enregistreurLogique.get() });
    // A photographer is made only when at least one step is a snapshot and a factory was given.
    bool photos = false;
    for (const ScenarioStep &e : scenario->steps)
        photos = photos || e.kind == ScenarioStep::Kind::Snapshot;
    if (!photos || !fabriquePhotographe)
        return;
    executeur->setEtiquetteInstantanes(o.etiquette);
    executeur->setPhotographe(fabriquePhotographe(modele.get(), avecRobot));
}

void Execution::deroule()
{
    // Wall time covers starting the board as well as running it.
    QElapsedTimer mur;
    mur.start();
    // If the board does not start within `demarrageMs`, `fin` keeps its default `Erreur`.
    if (boucle->allume(demarrageMs)) {
        if (executeur) {
            // The executor stops early once the serial output has decided or a signal arrives.
            issueScenario
                = executeur->execute(o.limiteNs, [this] { return decide || Interruption::signal() != 0; });
            // Any other issue maps to `Arretee`, and `juge` then tells a failed step from a stop
            // by `issueScenario`.
            fin = issueScenario == ExecuteurScenario::Issue::Fin ? executeur->fin()
                                                                 : BoucleSimulation::Fin::Arretee;
        } else {
            fin = boucle->avance(o.limiteNs);
        }
    }
    // Both times are converted from nanoseconds to seconds.
    murS = mur.nsecsElapsed() / 1e9;
    simS = boucle->maintenantNs() / 1e9;
}

void Execution::juge()
{
    // Gets the time of the firmware's last `loop()` call and its longest round, used later by
    // `loopNonAppeleeS`.
    modele->backend->appelsLoop(appelLoopNs, plusLongTourNs);
    switch (fin) {
    case BoucleSimulation::Fin::Arretee:
        // Without an executor, or once `decide` is set, the verdict was already given by
        // `octetSerie`.
        if (!executeur || decide)
            break; // decided by the serial output
        if (issueScenario == ExecuteurScenario::Issue::Echoue) {
            const ExecuteurScenario::Echec &e = executeur->echec();
            etapeEchouee = e.etape;
            verdict = { Echoue, QStringLiteral("failed"), QStringLiteral("step_failed"),
                        QStringLiteral("etape %1 echouee: attendu %2; vu %3").arg(e.etape, e.attendu, e.vu) };
            // Graded, every step ran: the others failed too.
            if (const int autres = executeur->nombreEchecs() - 1; autres > 0)
                verdict.message += autres == 1
                    ? QStringLiteral(" (et 1 autre etape echouee)")
                    : QStringLiteral(" (et %1 autres etapes echouees)").arg(autres);
            // The JSON copy of the first failure goes into the report as `failed_step`.
            QJsonObject j;
            j.insert(QStringLiteral("line"), e.ligne);
            j.insert(QStringLiteral("step"), e.etape);
            j.insert(QStringLiteral("expected"), e.attendu);
            j.insert(QStringLiteral("seen"), e.vu);
            echecJson = j;
            break;
        }
        // An executor stopped without a failed step is judged like a run that reached its end.
        Q_FALLTHROUGH();
    case BoucleSimulation::Fin::Atteinte:
        jugeFinAtteinte();
        break;
    // The message gives the board time reached and the guest delay in seconds.
    case BoucleSimulation::Fin::NeRendPasLaMain:
        verdict = { ErreurFirmware, QStringLiteral("error"), QStringLiteral("not_yielding"),
                    QStringLiteral(
                        "le firmware ne rend pas la main: l'instant %1 s de la carte n'est pas atteint "
                        "apres %2 s de temps reel (voir la sortie serie)")
                        .arg(simS, 0, 'f', 3)
                        .arg(boucle->delaiInvite() / 1000.0, 0, 'f', 0) };
        break;
    // The message adds the panic's first line found in the serial output.
    case BoucleSimulation::Fin::Plantage:
        verdict = { ErreurFirmware, QStringLiteral("error"), QStringLiteral("crashed"),
                    QStringLiteral("le firmware a plante a %1 s (%2)")
                        .arg(simS, 0, 'f', 3)
                        .arg(premiereLignePanique()) };
        break;
    // Also the outcome when the board never started, `fin` having kept its default.
    case BoucleSimulation::Fin::Erreur:
        verdict
            = { ErreurFirmware, QStringLiteral("error"), QStringLiteral("emulator"),
                QStringLiteral("l'emulateur n'a pas pu executer le firmware%1")
                    .arg(modele->derniereErreur.isEmpty() ? QString()
                                                          : QStringLiteral(": ") + modele->derniereErreur) };
        break;
    }
    // Saved before the step suffix is added, so the steps left by the end show the bare cause.
    causeFin = verdict.message;
    // A firmware fault during a step names that step and replaces `echecJson` with it.
    if (executeur && verdict.code == ErreurFirmware && !executeur->etapeEnCours().isEmpty()) {
        etapeEchouee = executeur->etapeEnCours();
        verdict.message += QStringLiteral(" pendant l'etape %1").arg(etapeEchouee);
        QJsonObject j;
        j.insert(QStringLiteral("line"), executeur->ligneEnCours());
        j.insert(QStringLiteral("step"), etapeEchouee);
        j.insert(QStringLiteral("expected"), QString());
        j.insert(QStringLiteral("seen"), verdict.message);
        echecJson = j;
    }
}

// The time limit reached, or every step passed: the expected texts decide.
void Execution::jugeFinAtteinte()
{
    // Any unseen expected text fails the run, even when every scenario step passed; missing texts
    // are listed in option order.
    if (nonVus > 0) {
        QStringList absents;
        for (qsizetype k = 0; k < attendus.size(); ++k) {
            if (!vus[k])
                absents.append(o.attendus.at(k));
        }
        verdict = { Echoue, QStringLiteral("failed"), QStringLiteral("expected_text_missing"),
                    QStringLiteral("texte attendu absent au bout de %1 s: \"%2\"")
                        .arg(simS, 0, 'f', 3)
                        .arg(absents.join(QStringLiteral("\", \""))) };
    } else if (executeur) {
        // All steps passed and every expected text was seen.
        verdict = { Reussi, QStringLiteral("passed"), QStringLiteral("scenario"),
                    QStringLiteral("scenario \"%1\" reussi (%2 etapes)")
                        .arg(scenario->name)
                        .arg(scenario->steps.size()) };
    } else {
        // Without a scenario, reaching the time limit with no forbidden text and all expected
        // texts seen is a pass.
        verdict = { Reussi, QStringLiteral("passed"), QStringLiteral("timeout"),
                    QStringLiteral("duree atteinte sans echec") };
    }
}

void Execution::termine()
{
    // Same order as in `interrompue`: stop the board, then deliver queued slot calls.
    modele->shutdownEsp32();
    // Events queued while stopping still belong to the run.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    // Prints the firmware's last line when it did not end with a newline.
    if (!ligneEnCours.isEmpty())
        ligneFirmware(ligneEnCours);
    ligneEnCours.clear();
}

// The panic report's first line in the serial output, else where to look.
QString Execution::premiereLignePanique() const
{
    // The latest panic report is used, and it is searched only in the part of the output still
    // kept in memory.
    const qsizetype debut = serie.lastIndexOf("Guru Meditation Error");
    if (debut < 0) {
        // The task watchdog's panic is an abort after its report.
        if (serie.lastIndexOf("task_wdt: Task watchdog got triggered") >= 0)
            return QStringLiteral("Task watchdog got triggered");
        return QStringLiteral("voir la sortie serie");
    }
    // The slice runs up to the next newline, or to the end of the kept output when there is none.
    const qsizetype fin = serie.indexOf('\n', debut);
    return QString::fromUtf8(serie.mid(debut, fin < 0 ? -1 : fin - debut)).trimmed();
}

Resultat Execution::resultat() const
{
    // Copies the verdict and times; score fields are filled only with a robot.
    Resultat ligne;
    ligne.firmware = o.firmware;
    ligne.code = verdict.code;
    ligne.resultat = verdict.resultat;
    ligne.message = verdict.message;
    ligne.etape = etapeEchouee;
    ligne.simuleS = simS;
    ligne.murS = murS;
    if (avecRobot) {
        const RunScore score = suivi->score();
        ligne.distanceMm = score.distanceMm;
        ligne.ecartMaxMm = score.maxDeviationMm;
        ligne.arriveeS = suivi->tempsArriveeS();
    }
    // Builds the end of the serial output from the part kept in memory.
    ligne.finSerie = JunitWriter::tail(serie);
    if (scenario) {
        // Fills `points` and `pointsMax` through references, with -1 for both when no step carries
        // points.
        ligne.etapes = etapesJson(ligne.points, ligne.pointsMax);
        ligne.parEtape = notee();
    }
    return ligne;
}

bool Execution::notee() const
{
    // True in note mode or when any step carries points.
    return scenario && (scenario->modeNote || scenario->hasPoints());
}

QJsonArray Execution::etapesJson(double &points, double &pointsMax) const
{
    using Etat = ExecuteurScenario::ResultatEtape::Etat;
    // An empty list used when there is no executor, so every step falls to its default result.
    static const QList<ExecuteurScenario::ResultatEtape> aucun;
    const QList<ExecuteurScenario::ResultatEtape> &resultats = executeur ? executeur->resultats() : aucun;
    // Starts at 0 when steps carry points and at -1 otherwise; only steps with `points >= 0` add
    // to either total.
    points = pointsMax = scenario->hasPoints() ? 0.0 : -1.0;
    QJsonArray etapes;
    for (qsizetype k = 0; k < scenario->steps.size(); ++k) {
        const ScenarioStep &e = scenario->steps.at(k);
        // Steps never reached (the board did not start) are left by what ended the run.
        ExecuteurScenario::ResultatEtape r;
        // Marked as left by the end, so a step with no recorded result shows what ended the run as
        // its seen value.
        r.parFin = true;
        if (k < resultats.size())
            r = resultats.at(k);
        const bool reussie = r.etat == Etat::Reussi;
        QJsonObject o;
        o.insert(QStringLiteral("line"), e.line);
        o.insert(QStringLiteral("step"), e.kindName());
        o.insert(QStringLiteral("label"), e.label);
        o.insert(QStringLiteral("result"),
                 reussie                      ? QStringLiteral("reussi")
                     : r.etat == Etat::Echoue ? QStringLiteral("echoue")
                                              : QStringLiteral("non execute"));
        o.insert(QStringLiteral("expected"), r.attendu);
        // A step left by the end with no seen text of its own reports `causeFin`.
        o.insert(QStringLiteral("seen"), r.parFin && r.vu.isEmpty() ? causeFin : r.vu);
        // Trace: steps worth 2 and 3 points, only the first passing, give points 2 and
        // `points_max` 5.
        if (e.points >= 0) {
            o.insert(QStringLiteral("points"), reussie ? e.points : 0.0);
            o.insert(QStringLiteral("points_max"), e.points);
            points += reussie ? e.points : 0.0;
            pointsMax += e.points;
        }
        // Null when the step has no end time.
        o.insert(QStringLiteral("at_s"),
                 r.ns >= 0 ? QJsonValue(Arrondi::secondes(r.ns / 1e9)) : QJsonValue());
        if (r.debutNs >= 0)
            o.insert(QStringLiteral("started_s"), Arrondi::secondes(r.debutNs / 1e9));
        // Lateness is reported only for a step that started after its planned time.
        if (r.prevuNs >= 0 && r.debutNs > r.prevuNs)
            insereRetard(o, r, k);
        etapes.append(o);
    }
    return etapes;
}

// A step that started later than its place in the scenario: where it should have started and
// the failed waits that delayed it, or the step that ended after its anchor.
void Execution::insereRetard(QJsonObject &o, const ExecuteurScenario::ResultatEtape &r, qsizetype k) const
{
    // A step with no label is named by its kind and scenario line.
    const auto nom = [this](qsizetype i) {
        const ScenarioStep &e = scenario->steps.at(i);
        return e.label.isEmpty() ? QStringLiteral("%1 (ligne %2)").arg(e.kindName()).arg(e.line) : e.label;
    };
    QJsonArray causes;
    for (const qsizetype i : r.causes)
        causes.append(nom(i));
    // With no failed waits recorded, the previous step is blamed and the reason becomes
    // `ended_late`; the first step gets an empty list.
    if (causes.isEmpty() && k > 0)
        causes.append(nom(k - 1));
    o.insert(QStringLiteral("planned_s"), Arrondi::secondes(r.prevuNs / 1e9));
    o.insert(QStringLiteral("late_because"), causes);
    o.insert(QStringLiteral("late_reason"),
             r.causes.isEmpty() ? QStringLiteral("ended_late") : QStringLiteral("failed"));
}

// Trace: the last call was at 4.5 s and the run ends at 5.0 s, so 500 ms elapsed. With a longest
// round of 200 ms, 500 > 400 and 500 ≥ 100 ms, so 0.5 s is returned. With a longest round of 300
// ms, the result is -1.
double Execution::loopNonAppeleeS() const
{
    // Only what explains a run that did not pass: loop() (or setup()) never returned for
    // longer than twice its longest round so far, and at least 100 ms.
    constexpr qint64 minimumNs = 100'000'000;
    // Not given for passing runs, for crashes, or when no `loop()` call was recorded.
    if (verdict.code == Reussi || verdict.raison == QLatin1String("crashed") || appelLoopNs < 0)
        return -1;
    const qint64 depuis = boucle->maintenantNs() - appelLoopNs;
    // A negative longest round counts as 0, leaving only the 100 ms minimum.
    return depuis >= minimumNs && depuis > 2 * qMax<qint64>(plusLongTourNs, 0) ? depuis / 1e9 : -1;
}

// Numbers rounded to what they mean: ms for times, 0.1 mm, 0.01 %.
QJsonObject Execution::rapportObjet(const Resultat &ligne) const
{
    // Rounds seconds through `Arrondi` for every time field of the report.
    const auto secondes = [](double s) {
        return QJsonValue(Arrondi::secondes(s));
    };
    QJsonObject r;
    r.insert(QStringLiteral("result"), verdict.resultat);
    r.insert(QStringLiteral("reason"), verdict.raison);
    r.insert(QStringLiteral("message"), verdict.message);
    r.insert(QStringLiteral("exit_code"), verdict.code);
    r.insert(QStringLiteral("simulated_s"), secondes(simS));
    r.insert(QStringLiteral("wall_s"), secondes(murS));
    // Rounded to one decimal, and 0 when no wall time was measured.
    r.insert(QStringLiteral("speed_ratio"), Arrondi::decimales(murS > 0.0 ? simS / murS : 0.0, 1));
    r.insert(QStringLiteral("limit_switch_first_closed_s"),
             fdcNs >= 0 ? secondes(fdcNs / 1e9) : QJsonValue());
    // Null without a robot or when the front point never passed over tape.
    r.insert(QStringLiteral("max_tape_distance_mm"),
             avecRobot && ecartMax >= 0.0 ? QJsonValue(Arrondi::mm(ecartMax)) : QJsonValue());
    r.insert(QStringLiteral("guest_handoffs"), boucle->mesures().passages);
    r.insert(QStringLiteral("firmware"), o.firmware);
    r.insert(QStringLiteral("robot"), o.robot);
    r.insert(QStringLiteral("track"), piste);
    // Counts every UART 0 byte, including those trimmed from memory.
    r.insert(QStringLiteral("serial_bytes"), serieOrigine + serie.size());
    r.insert(QStringLiteral("firmware_stdout"), QString::fromUtf8(finSortieFirmware));
    if (scenario) {
        r.insert(QStringLiteral("scenario"), scenario->name);
        // A default `QJsonValue` is null, so this stays null unless a step failed.
        r.insert(QStringLiteral("failed_step"), echecJson);
        r.insert(QStringLiteral("mode"),
                 scenario->modeNote ? QStringLiteral("note") : QStringLiteral("arret"));
        r.insert(QStringLiteral("steps"), ligne.etapes);
        // Points appear only when at least one step carries them.
        if (ligne.pointsMax >= 0) {
            r.insert(QStringLiteral("points"), ligne.points);
            r.insert(QStringLiteral("points_max"), ligne.pointsMax);
        }
    }
    // Present only when the long wait explains a run that did not pass.
    if (const double loopS = loopNonAppeleeS(); loopS >= 0)
        r.insert(QStringLiteral("loop_not_called_s"), secondes(loopS));
    // `score` is always present, and null without a robot.
    if (avecRobot) {
        QJsonObject s = suivi->score().toJson();
        s.insert(QStringLiteral("jack_pulled_s"),
                 suivi->jackRetireNs() >= 0 ? secondes(suivi->jackRetireNs() / 1e9) : QJsonValue());
        s.insert(QStringLiteral("finish_after_jack_s"),
                 ligne.arriveeS >= 0 ? secondes(ligne.arriveeS) : QJsonValue());
        r.insert(QStringLiteral("score"), s);
    } else {
        r.insert(QStringLiteral("score"), QJsonValue());
    }
    r.insert(QStringLiteral("serial_tail"), QString::fromUtf8(ligne.finSerie));
    // The trajectory is added only with a robot and at least one sample.
    if (avecRobot && !parcours.estVide())
        r.insert(QStringLiteral("trajectory"), parcours.versJson());
    if (executeur && !executeur->instantanes().isEmpty())
        r.insert(QStringLiteral("snapshots"), executeur->instantanes());
    return r;
}

bool Execution::ecrisRetours(const QJsonObject &r)
{
    QString erreur;
    bool ok = true;
    // Each output is attempted even after an earlier one failed; `erreur` is reused for each
    // message.
    if (!o.html.isEmpty() && !RapportHtml::ecris(o.html, { r }, &erreur)) {
        Console::erreur(erreur);
        ok = false;
    }
    if (!o.retour.isEmpty() && !Sorties::ecris(o.retour, RetourEleve::texte(r).toUtf8(), &erreur)) {
        Console::erreur(erreur);
        ok = false;
    }
    if (!o.imageParcours.isEmpty()) {
        // The path picture needs a robot, and the missing robot counts as a failure.
        if (!avecRobot) {
            Console::erreur(QStringLiteral("--path-image demande un robot (--robot ou le scenario)"));
            ok = false;
        } else if (!ImageParcours::ecrisParcours(modele->piste, parcours, o.imageParcours, &erreur)) {
            Console::erreur(erreur);
            ok = false;
        }
    }
    return ok;
}

// Every output renamed over its target once complete; false when one failed (each named).
bool Execution::ecrisSorties(const Resultat &ligne, const QJsonObject &r)
{
    // Failures are collected and printed together after every output was attempted.
    QStringList echecs;
    for (QSaveFile *f : { &journal, &trajectoire }) {
        errno = 0;
        // `QSaveFile::commit` renames the temporary file over the target only on success.
        if (f->isOpen() && !f->commit())
            echecs.append(Sorties::messageEchec(*f));
    }
    for (EnregistreurSignaux *e : { enregistreur.get(), enregistreurLogique.get() }) {
        QString erreurVcd;
        // Only recorders that recorded are closed; their errors join the list.
        if (e->enregistre() && !e->ferme(&erreurVcd))
            echecs.append(erreurVcd);
    }
    QString erreur;
    // The same object `rapportObjet` built is written out as JSON.
    if (!o.rapport.isEmpty() && !Sorties::ecris(o.rapport, QJsonDocument(r).toJson(), &erreur))
        echecs.append(erreur);
    // The suite takes the scenario's name, or a fixed name without a scenario.
    if (!o.junit.isEmpty()
        && !JunitWriter::write(o.junit, scenario ? scenario->name : QStringLiteral("velorin-cli"),
                               ligne.casJunit(), &erreur))
        echecs.append(erreur);
    // Header and one row, both honouring the `csvExcel` choice.
    if (!o.csv.isEmpty()
        && !Sorties::ecris(o.csv, Resultat::enTeteCsv(o.csvExcel) + ligne.ligneCsv(o.csvExcel), &erreur))
        echecs.append(erreur);
    // Class statistics are computed from this single report.
    if (!o.csvClasse.isEmpty()
        && !Sorties::ecris(o.csvClasse, StatistiquesClasse::calcule({ r }).csv(o.csvExcel), &erreur))
        echecs.append(erreur);
    // Every collected failure is named before the result is returned.
    for (const QString &e : std::as_const(echecs))
        Console::erreur(e);
    return echecs.isEmpty();
}

void Execution::ecrisResume(const Resultat &ligne)
{
    // A firmware error is also sent to the error stream, besides the summary.
    if (verdict.code == ErreurFirmware)
        Console::erreur(verdict.message);
    Console::sortie(texteSerie.fin());
    // Ends an unfinished serial line so the summary starts on its own line.
    if (texteSerie.ligneOuverte())
        Console::sortie("\n");
    if (avecRobot)
        Console::sortie(QStringLiteral("velorin-cli: %1\n").arg(suivi->score().summary()).toLocal8Bit());
    // Trace: 10 s simulated in 4 s of wall time gives a ratio of 2.5x; 0 when no wall time was
    // measured.
    const double rapportVitesse = murS > 0.0 ? simS / murS : 0.0;
    const QString points
        = ligne.pointsMax >= 0 ? QStringLiteral(" - points %1").arg(Resultat::textePoints(ligne)) : QString();
    const QString resume = QStringLiteral("velorin-cli: %1 (%2)%3 - simule %4 s, reel %5 s, rapport %6x\n")
                               .arg(Resultat::mot(verdict.code), Console::visible(verdict.message), points)
                               .arg(simS, 0, 'f', 3)
                               .arg(murS, 0, 'f', 3)
                               .arg(rapportVitesse, 0, 'f', 1);
    Console::sortie(resume.toLocal8Bit());
    std::fflush(stdout);
}
