// SPDX-License-Identifier: GPL-3.0-or-later
#include "lot.h"

#include "arrondi.h"
#include "console.h"
#include "interruption.h"
#include "partagelot.h"
#include "rapporthtml.h"
#include "retour.h"
#include "croquis.h"
#include "scenario.h"
#include "sorties.h"
#include "statistiquesclasse.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>
#include <QTimer>

#include <cstdio>
#include <memory>

Lot::Lot(const OptionsExecution &options, const Scenario *sc, const QHash<qsizetype, Resultat> &decides)
    : o(options)
    , scenario(sc)
    , nomSuite(sc ? sc->name : QStringLiteral("velorin-cli"))
    , faites(decides)
{
    // A graded firmware that could not be run earns nothing of what the scenario gives.
    if (!sc || !sc->hasPoints())
        return;
    const double total = sc->totalPoints();
    for (Resultat &l : faites) {
        l.points = 0;
        l.pointsMax = total;
        l.rapport.insert(QStringLiteral("points"), 0);
        l.rapport.insert(QStringLiteral("points_max"), total);
    }
}

int Lot::lance()
{
    if (!dossier.isValid()) {
        Console::erreur(QStringLiteral("dossier temporaire impossible: %1").arg(dossier.errorString()));
        return ErreurUsage;
    }
    etiquettes = etiquettesInstantanes(o.firmwares);
    travaux = o.travaux > 0 ? o.travaux : qMax(1, QThread::idealThreadCount());
    // A child that neither ends nor reports within this wall time is stopped (its own guard
    // against a firmware that does not yield acts within seconds).
    limiteMurS = 60.0 + 2.0 * o.limiteNs / 1e9;
    lignes = QList<Resultat>(o.firmwares.size());
    QElapsedTimer mur;
    mur.start();
    QEventLoop attente;
    QTimer veille;
    QObject::connect(&veille, &QTimer::timeout, &attente, [this] {
        if (Interruption::signal() != 0)
            arreteEnfants();
    });
    veille.start(50);
    demarre(attente);
    if (finis < lignes.size())
        attente.exec();
    if (Interruption::signal() != 0) {
        Console::erreur(Interruption::message());
        return Interruption::codeSortie();
    }
    return conclus(mur.nsecsElapsed() / 1e9);
}

int Lot::fusionne(const OptionsExecution &o)
{
    QList<QJsonObject> rapports;
    QString erreur;
    if (!PartageLot::litRapports(o.firmwares, rapports, &erreur)) {
        Console::erreur(erreur);
        return ErreurUsage;
    }
    Lot lot(o, nullptr);
    lot.nomSuite.clear();
    double murS = 0;
    for (const QJsonObject &r : std::as_const(rapports)) {
        lot.lignes.append(Resultat::depuisRapport(r));
        murS += r.value(QStringLiteral("wall_s")).toDouble();
        if (lot.nomSuite.isEmpty())
            lot.nomSuite = r.value(QStringLiteral("scenario")).toString();
    }
    if (lot.nomSuite.isEmpty())
        lot.nomSuite = QStringLiteral("velorin-cli");
    return lot.conclus(murS);
}

// What names one submission whatever the spelling: its sketch folder, else its file, resolved.
QString Lot::identite(const QString &firmware)
{
    const QString dossier = croquis::dossier(firmware);
    if (!dossier.isEmpty())
        return dossier;
    const QFileInfo f(firmware);
    const QString canonique = f.canonicalFilePath();
    return canonique.isEmpty() ? QDir::cleanPath(f.absoluteFilePath()) : canonique;
}

// A submission given twice is graded twice but counted once: its later rows say so.
void Lot::marqueDoublons()
{
    QHash<QString, qsizetype> premiers;
    for (qsizetype i = 0; i < lignes.size(); ++i) {
        const QString cle = identite(lignes[i].firmware);
        const auto premier = premiers.constFind(cle);
        if (premier == premiers.cend())
            premiers.insert(cle, i);
        else
            lignes[i].rapport.insert(QStringLiteral("duplicate_of"), lignes[*premier].firmware);
    }
}

int Lot::conclus(double murS)
{
    marqueDoublons();
    int reussis = 0, echoues = 0, erreurs = 0;
    Console::sortie(table(reussis, echoues, erreurs));
    const bool ecrites = ecrisRapports(reussis, echoues, erreurs, murS);
    Console::sortie(
        QStringLiteral("velorin-cli: %1 firmwares, %2 reussi(s), %3 echoue(s), %4 en erreur - reel %5 s, "
                       "%6 en parallele\n")
            .arg(lignes.size())
            .arg(reussis)
            .arg(echoues)
            .arg(erreurs)
            .arg(murS, 0, 'f', 3)
            .arg(qMin(qsizetype(travaux), lignes.size()))
            .toLocal8Bit());
    std::fflush(stdout);
    if (!ecrites)
        return ErreurUsage;
    // The worst row decides: a sketch that does not compile (4) over a firmware error (3) over a
    // file or usage error (2) over a failure (1).
    int code = Reussi;
    for (const Resultat &l : std::as_const(lignes))
        code = qMax(code, l.code);
    return code;
}

// Stops every running child (each cleans up behind it) and starts no other.
void Lot::arreteEnfants()
{
    prochain = lignes.size();
    for (QProcess *p : std::as_const(enfants)) {
        if (p->state() != QProcess::NotRunning)
            p->terminate();
    }
}

void Lot::demarre(QEventLoop &attente)
{
    while (actifs < travaux && prochain < lignes.size())
        demarreEnfant(prochain++, attente);
    if (actifs == 0)
        attente.quit();
}

void Lot::demarreEnfant(qsizetype i, QEventLoop &attente)
{
    if (faites.contains(i)) {
        lignes[i] = faites.value(i);
        lignes[i].rapport.insert(QStringLiteral("batch_index"), o.rangs.value(i, int(i)));
        ++finis;
        return;
    }
    const QString firmware = o.firmwares.at(i);
    const QString json = dossier.filePath(QStringLiteral("%1.json").arg(i));
    const QString err = dossier.filePath(QStringLiteral("%1.err").arg(i));
    auto *p = new QProcess(&attente);
    p->setStandardOutputFile(QProcess::nullDevice());
    p->setStandardErrorFile(err);
    // Each child's firmware on a CPU of its own (the emulator library keeps it there).
    if (processeurs.size() < travaux)
        processeurs.resize(travaux, false);
    const int processeur = int(processeurs.indexOf(false));
    if (processeur >= 0) {
        processeurs[processeur] = true;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("VELORIN_CPU"), QString::number(processeur));
        p->setProcessEnvironment(env);
    }
    auto bloque = std::make_shared<bool>(false);
    auto *garde = new QTimer(p);
    garde->setSingleShot(true);
    QObject::connect(garde, &QTimer::timeout, p, [p, bloque] {
        *bloque = true;
        p->kill();
    });
    auto termine = [this, &attente, p, i, firmware, json, err, bloque, processeur](int code, bool brutal) {
        if (processeur >= 0)
            processeurs[processeur] = false;
        lignes[i] = Resultat::enfant(firmware, json, err, code, brutal, *bloque, limiteMurS);
        // Its place in the whole batch, for the parts to be joined in order.
        lignes[i].rapport.insert(QStringLiteral("batch_index"), o.rangs.value(i, int(i)));
        --actifs;
        ++finis;
        enfants.removeOne(p);
        p->deleteLater();
        demarre(attente);
    };
    QObject::connect(p, &QProcess::finished, p, [termine](int code, QProcess::ExitStatus etat) {
        termine(code, etat == QProcess::CrashExit);
    });
    QObject::connect(p, &QProcess::errorOccurred, p, [termine](QProcess::ProcessError e) {
        if (e == QProcess::FailedToStart)
            termine(ErreurFirmware, true);
    });
    ++actifs;
    enfants.append(p);
    garde->start(int(qMin(limiteMurS * 1000.0, 2e9)));
    p->start(QCoreApplication::applicationFilePath(),
             o.communes
                 + QStringList { QStringLiteral("--snapshot-tag"), etiquettes.at(i),
                                 QStringLiteral("--report"), json, QStringLiteral("--"), firmware });
}

// One row per firmware, in the order given.
QByteArray Lot::table(int &reussis, int &echoues, int &erreurs) const
{
    int largeur = 8;
    bool points = false;
    for (const Resultat &l : lignes) {
        largeur = qMax(largeur, int(l.firmware.size()));
        points = points || l.pointsMax >= 0;
    }
    QByteArray t = QStringLiteral("%1  %2  %3  %4  %5")
                       .arg(QStringLiteral("firmware"), -largeur)
                       .arg(QStringLiteral("resultat"), -8)
                       .arg(QStringLiteral("temps (s)"), 10)
                       .arg(QStringLiteral("distance (mm)"), 13)
                       .arg(QStringLiteral("ecart max (mm)"), 14)
                       .toUtf8()
        + (points ? "  points\n" : "\n");
    const auto valeur = [](double v, int d) {
        return v < 0 ? QStringLiteral("-") : QString::number(v, 'f', d);
    };
    for (const Resultat &l : lignes) {
        (l.code == Reussi ? reussis : l.code == Echoue ? echoues : erreurs)++;
        t += QStringLiteral("%1  %2  %3  %4  %5")
                 .arg(l.firmware, -largeur)
                 .arg(l.motTableau(), -8)
                 .arg(QString::number(l.simuleS, 'f', 3), 10)
                 .arg(valeur(l.distanceMm, 0), 13)
                 .arg(valeur(l.ecartMaxMm, 1), 14)
                 .toUtf8();
        if (points)
            t += QStringLiteral("  %1")
                     .arg(l.pointsMax >= 0 ? Resultat::textePoints(l) : QStringLiteral("-"), 6)
                     .toUtf8();
        if (l.code != Reussi)
            t += "  " + Console::visible(l.message).toUtf8();
        if (l.rapport.contains(QStringLiteral("duplicate_of")))
            t += "  (en double : " + l.rapport.value(QStringLiteral("duplicate_of")).toString().toUtf8() + ')';
        t += '\n';
    }
    return t;
}

bool Lot::ecrisRapports(int reussis, int echoues, int erreurs, double murS)
{
    QList<JunitCase> cas;
    QJsonArray rapports;
    QByteArray tableau = Resultat::enTeteCsv(o.csvExcel);
    QList<QJsonObject> liste;
    for (const Resultat &l : std::as_const(lignes)) {
        cas.append(l.casJunit());
        rapports.append(l.rapport);
        liste.append(l.rapport);
        tableau += l.ligneCsv(o.csvExcel);
    }
    QStringList echecs;
    QString erreur;
    if (!o.csv.isEmpty() && !Sorties::ecris(o.csv, tableau, &erreur))
        echecs.append(erreur);
    if (!o.csvClasse.isEmpty()
        && !Sorties::ecris(o.csvClasse, StatistiquesClasse::calcule(liste).csv(o.csvExcel), &erreur))
        echecs.append(erreur);
    if (!o.rapport.isEmpty()) {
        QJsonObject r;
        r.insert(QStringLiteral("firmwares"), rapports);
        r.insert(QStringLiteral("passed"), reussis);
        r.insert(QStringLiteral("failed"), echoues);
        r.insert(QStringLiteral("errors"), erreurs);
        r.insert(QStringLiteral("wall_s"), Arrondi::secondes(murS));
        if (!Sorties::ecris(o.rapport, QJsonDocument(r).toJson(), &erreur))
            echecs.append(erreur);
    }
    if (!o.junit.isEmpty() && !JunitWriter::write(o.junit, nomSuite, cas, &erreur))
        echecs.append(erreur);
    for (const QString &e : std::as_const(echecs))
        Console::erreur(e);
    const bool retours = ecrisRetours();
    return retours && echecs.isEmpty();
}

bool Lot::ecrisRetours() const
{
    QList<QJsonObject> rapports;
    for (const Resultat &l : lignes)
        rapports.append(l.rapport);
    QString erreur;
    if (!o.html.isEmpty() && !RapportHtml::ecris(o.html, rapports, &erreur)) {
        Console::erreur(erreur);
        return false;
    }
    if (o.retour.isEmpty())
        return true;
    QByteArray textes;
    for (const QJsonObject &r : std::as_const(rapports))
        textes += (textes.isEmpty() ? QByteArray() : QByteArray(40, '-') + "\n\n")
            + RetourEleve::texte(r).toUtf8() + '\n';
    if (Sorties::ecris(o.retour, textes, &erreur))
        return true;
    Console::erreur(erreur);
    return false;
}

QStringList Lot::etiquettesInstantanes(const QStringList &firmwares)
{
    static const QRegularExpression autre(QStringLiteral("[^A-Za-z0-9._-]"));
    QStringList noms;
    for (const QString &f : firmwares)
        noms.append(QFileInfo(f).absoluteDir().dirName().replace(autre, QStringLiteral("_")));
    QStringList etiquettes;
    for (qsizetype i = 0; i < noms.size(); ++i)
        etiquettes.append(noms.count(noms.at(i)) > 1 ? QStringLiteral("%1-%2").arg(noms.at(i)).arg(i + 1)
                                                     : noms.at(i));
    return etiquettes;
}
