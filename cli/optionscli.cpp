// SPDX-License-Identifier: GPL-3.0-or-later
#include "optionscli.h"

#include "duree.h"
#include "partagelot.h"
#include "scenario.h"

#include <QHash>

#include <cmath>

namespace {

bool avecValeur(const QString &nom)
{
    static const QStringList noms
        = { QStringLiteral("--robot"),     QStringLiteral("--track"),      QStringLiteral("--place"),
            QStringLiteral("--pull-jack"), QStringLiteral("--timeout"),    QStringLiteral("--expect-text"),
            QStringLiteral("--fail-text"), QStringLiteral("--serial-log"), QStringLiteral("--trajectory"),
            QStringLiteral("--report"),    QStringLiteral("--scenario"),   QStringLiteral("--junit"),
            QStringLiteral("--vcd"),       QStringLiteral("--csv"),        QStringLiteral("--vcd-pulseview"),
            QStringLiteral("--jobs"),      QStringLiteral("--gdb"),        QStringLiteral("--html"),
            QStringLiteral("--feedback"),  QStringLiteral("--path-image"), QStringLiteral("--shard"),
            QStringLiteral("--snapshot-tag"), QStringLiteral("--core"), QStringLiteral("--limite-compilation"),
            QStringLiteral("--csv-classe") };
    return noms.contains(nom);
}

// Options that concern the whole batch, not each run.
bool duLot(const QString &nom)
{
    static const QStringList noms
        = { QStringLiteral("--report"), QStringLiteral("--junit"),    QStringLiteral("--csv"),
            QStringLiteral("--jobs"),   QStringLiteral("--html"),     QStringLiteral("--feedback"),
            QStringLiteral("--shard"),
            QStringLiteral("--snapshot-tag"), QStringLiteral("--limite-compilation"), QStringLiteral("--csv-classe") };
    return noms.contains(nom);
}

bool lisPose(const QString &valeur, OptionsExecution &o, QString &message)
{
    const QStringList parts = valeur.split(QLatin1Char(','));
    bool ok = parts.size() == 3;
    double v[3] = { 0, 0, 0 };
    for (int k = 0; ok && k < 3; ++k) {
        v[k] = parts.at(k).trimmed().toDouble(&ok);
        ok = ok && std::isfinite(v[k]);
    }
    if (!ok) {
        message = QStringLiteral("pose invalide pour --place: %1 (attendu X,Y,DEG)").arg(valeur);
        return false;
    }
    o.pose = true;
    o.x = v[0];
    o.y = v[1];
    o.cap = v[2];
    return true;
}

// One option and its value into the options; false with a message.
bool lisValeur(const QString &nom, const QString &valeur, OptionsExecution &o, QString &message)
{
    // Options that only name a file.
    static const QHash<QString, QString OptionsExecution::*> fichiers = {
        { QStringLiteral("--robot"), &OptionsExecution::robot },
        { QStringLiteral("--track"), &OptionsExecution::piste },
        { QStringLiteral("--serial-log"), &OptionsExecution::journalSerie },
        { QStringLiteral("--trajectory"), &OptionsExecution::trajectoire },
        { QStringLiteral("--report"), &OptionsExecution::rapport },
        { QStringLiteral("--scenario"), &OptionsExecution::scenario },
        { QStringLiteral("--junit"), &OptionsExecution::junit },
        { QStringLiteral("--vcd"), &OptionsExecution::vcd },
        { QStringLiteral("--vcd-pulseview"), &OptionsExecution::vcdLogique },
        { QStringLiteral("--csv"), &OptionsExecution::csv },
        { QStringLiteral("--csv-classe"), &OptionsExecution::csvClasse },
        { QStringLiteral("--html"), &OptionsExecution::html },
        { QStringLiteral("--feedback"), &OptionsExecution::retour },
        { QStringLiteral("--path-image"), &OptionsExecution::imageParcours },
        { QStringLiteral("--snapshot-tag"), &OptionsExecution::etiquette },
    };
    if (const auto f = fichiers.constFind(nom); f != fichiers.cend()) {
        o.*(*f) = valeur;
    } else if (nom == QLatin1String("--place")) {
        return lisPose(valeur, o, message);
    } else if (nom == QLatin1String("--limite-compilation")) {
        o.limiteCompilationNs = parseDuration(valeur);
        if (o.limiteCompilationNs <= 0) {
            message = QStringLiteral("duree invalide pour --limite-compilation: %1 (exemples: 30s, 2min)").arg(valeur);
            return false;
        }
    } else if (nom == QLatin1String("--pull-jack") || nom == QLatin1String("--timeout")) {
        const qint64 ns = parseDuration(valeur);
        if (ns < 0) {
            message
                = QStringLiteral("duree invalide pour %1: %2 (exemples: 500ms, 1.5s, 2min)").arg(nom, valeur);
            return false;
        }
        (nom == QLatin1String("--timeout") ? o.limiteNs : o.retraitJackNs) = ns;
        o.limiteDonnee = o.limiteDonnee || nom == QLatin1String("--timeout");
    } else if (nom == QLatin1String("--expect-text") || nom == QLatin1String("--fail-text")) {
        if (valeur.isEmpty()) {
            message = QStringLiteral("texte vide pour %1").arg(nom);
            return false;
        }
        (nom == QLatin1String("--expect-text") ? o.attendus : o.interdits).append(valeur);
    } else if (nom == QLatin1String("--gdb")) {
        bool ok = false;
        o.portGdb = valeur.toInt(&ok);
        if (!ok || o.portGdb < 1 || o.portGdb > 65535) {
            message = QStringLiteral("port invalide pour --gdb: %1 (1 a 65535)").arg(valeur);
            return false;
        }
    } else if (nom == QLatin1String("--shard")) {
        if (!PartageLot::lisPart(valeur, o.partie, o.parties)) {
            message = QStringLiteral("partie invalide pour --shard: %1 (attendu K/N, 1 <= K <= N)").arg(valeur);
            return false;
        }
    } else if (nom == QLatin1String("--core")) {
        if (valeur != QLatin1String("2") && valeur != QLatin1String("3")) {
            message = QStringLiteral("noyau invalide pour --core: %1 (2 ou 3)").arg(valeur);
            return false;
        }
        o.noyau = valeur.toInt();
    } else if (nom == QLatin1String("--jobs")) {
        bool ok = false;
        o.travaux = valeur.toInt(&ok);
        if (!ok || o.travaux < 1 || o.travaux > 256) {
            message = QStringLiteral("nombre invalide pour --jobs: %1 (1 a 256)").arg(valeur);
            return false;
        }
    }
    return true;
}

// What holds only for the options taken together.
bool verifieEnsemble(OptionsExecution &o, QString &message)
{
    if (o.firmwares.isEmpty()) {
        message = QStringLiteral("firmware manquant (usage: velorin-cli FIRMWARE [options], voir --help)");
        return false;
    }
    o.firmware = o.firmwares.first();
    if (o.tout && o.scenario.isEmpty()) {
        message = QStringLiteral("--tout demande un scenario (--scenario)");
        return false;
    }
    if (o.fusion && (!o.scenario.isEmpty() || o.parties > 0 || !o.imageParcours.isEmpty())) {
        message = QStringLiteral("--merge joint des rapports: --scenario, --shard et --path-image n'y ont pas de sens");
        return false;
    }
    if ((o.firmwares.size() > 1 || o.parties > 0) && !o.imageParcours.isEmpty()) {
        message = QStringLiteral("--path-image demande un seul firmware");
        return false;
    }
    if (o.firmwares.size() > 1) {
        for (const QString &seul : { o.journalSerie, o.trajectoire, o.vcd, o.vcdLogique }) {
            if (!seul.isEmpty()) {
                message = QStringLiteral("--serial-log, --trajectory et --vcd demandent un seul firmware");
                return false;
            }
        }
        if (o.portGdb > 0) {
            message = QStringLiteral("--gdb demande un seul firmware");
            return false;
        }
    }
    return true;
}

} // namespace

namespace OptionsCli {

bool lis(const QStringList &arguments, OptionsExecution &o, QString &message, bool &aide)
{
    aide = false;
    for (int i = 1; i < arguments.size(); ++i) {
        QString a = arguments.at(i);
        if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            aide = true;
            return true;
        }
        if (a == QLatin1String("--merge")) {
            o.fusion = true;
            continue;
        }
        if (a == QLatin1String("--realtime")) {
            o.tempsReel = true;
            o.communes.append(a);
            continue;
        }
        if (a == QLatin1String("--recompiler")) {
            o.recompiler = true;
            continue;
        }
        if (a == QLatin1String("--sans-isolation")) {
            o.sansIsolation = true;
            o.communes.append(a);
            continue;
        }
        if (a == QLatin1String("--csv-excel")) {
            o.csvExcel = true;
            continue;
        }
        if (a == QLatin1String("--tout")) {
            o.tout = true;
            o.communes.append(a);
            continue;
        }
        if (!a.startsWith(QLatin1String("--")) || a == QLatin1String("--")) {
            if (a == QLatin1String("--")) {
                if (i + 1 >= arguments.size())
                    continue;
                a = arguments.at(++i);
            }
            o.firmwares.append(a);
            continue;
        }
        const int egal = a.indexOf(QLatin1Char('='));
        const QString nom = egal > 0 ? a.left(egal) : a;
        QString valeur = egal > 0 ? a.mid(egal + 1) : QString();
        if (!avecValeur(nom)) {
            message = QStringLiteral("option inconnue: %1 (voir --help)").arg(nom);
            return false;
        }
        if (egal < 0) {
            if (i + 1 >= arguments.size()) {
                message = QStringLiteral("valeur manquante apres %1").arg(nom);
                return false;
            }
            valeur = arguments.at(++i);
        }
        if (!duLot(nom))
            o.communes << nom << valeur;
        if (!lisValeur(nom, valeur, o, message))
            return false;
    }
    return verifieEnsemble(o, message);
}

QString texteAide()
{
    return QStringLiteral(
        "Usage: velorin-cli FIRMWARE... [options]\n"
        "Execute un firmware en temps simule, sans affichage, et dit s'il a reussi.\n"
        "FIRMWARE: un firmware.bin, ou un croquis (dossier avec un .ino, fichier .ino,\n"
        "projet PlatformIO ou son platformio.ini), compilé d'abord dans le cache.\n"
        "\n"
        "  --robot FICHIER.zvl     fichier robot (sans lui, pas de robot)\n"
        "  --track FICHIER.pis     piste (par defaut la piste integree)\n"
        "  --place X,Y,DEG         pose du robot en mm et degres (par defaut le premier repere)\n"
        "  --pull-jack DUREE       jack mis a la mise sous tension, retire a DUREE\n"
        "  --timeout DUREE         duree simulee maximale (30s par defaut)\n"
        "  --expect-text TEXTE     reussi des que la sortie serie contient TEXTE\n"
        "  --fail-text TEXTE       echoue des que la sortie serie contient TEXTE\n"
        "  --serial-log FICHIER    copie de la sortie serie\n"
        "  --trajectory FICHIER    trajectoire CSV toutes les 20 ms\n"
        "  --report FICHIER.json   rapport JSON\n"
        "  --realtime              cale le temps simule sur le temps reel\n"
        "  --scenario FICHIER.yaml etapes a derouler (robot, piste, pose et duree du scenario\n"
        "                          remplaces par les options donnees)\n"
        "  --tout                  execute chaque etape du scenario meme apres un echec et\n"
        "                          note chacune (comme mode: note dans le scenario)\n"
        "  --junit FICHIER.xml     rapport JUnit, un cas par firmware\n"
        "  --vcd FICHIER.vcd       signaux de la carte et du robot (GTKWave)\n"
        "  --vcd-pulseview FICHIER.vcd  les memes en fils d'un bit seulement (PulseView)\n"
        "  --csv FICHIER.csv       tableau des resultats\n"
        "  --csv-classe FICHIER.csv  statistiques de la classe : moyenne, médiane, min, max,\n"
        "                          histogramme des points, réussite de chaque étape\n"
        "  --csv-excel             CSV pour les tableurs français : point-virgule, virgule\n"
        "                          décimale, BOM UTF-8\n"
        "  --jobs N                executions (et compilations de croquis) en parallèle pour\n"
        "                          plusieurs firmwares (par défaut le nombre de cœurs)\n"
        "  --core 2|3              génération du noyau Arduino-ESP32 des croquis (par défaut 3,\n"
        "                          ou ce que demande platformio.ini)\n"
        "  --recompiler            compile les croquis meme inchanges depuis leur derniere\n"
        "                          compilation\n"
        "  --limite-compilation DUREE  temps maximal de la compilation d'un croquis (120s par\n"
        "                          defaut ; au-dela, la ligne du croquis est en erreur)\n"
        "  --gdb PORT              demarre le firmware arrete sous gdbserver, en attente d'un\n"
        "                          debogueur sur localhost:PORT (gdb: target remote :PORT)\n"
        "  --html DOSSIER          rapport HTML autonome: tableau de la classe, une page par\n"
        "                          firmware (etapes, retour, parcours du robot, instantanes)\n"
        "  --feedback FICHIER      retour en francais pour chaque firmware\n"
        "  --path-image FICHIER.png  parcours du robot sur la piste (un seul firmware)\n"
        "  --shard K/N             ne note que la partie K sur N du lot: firmwares tries par\n"
        "                          chemin, distribues tour a tour (1er a la partie 1, 2e a la 2...)\n"
        "  --merge RAPPORT.json... joint les rapports (--report) des parties d'un lot: memes\n"
        "                          --csv, --junit, --report et --html que le lot entier\n"
        "  --snapshot-tag NOM      ajoute -NOM au nom des images des etapes snapshot (un lot\n"
        "                          donne a chaque firmware le nom de son dossier)\n"
        "  --sans-isolation        compile et note meme la ou croquis et firmwares ne peuvent pas\n"
        "                          etre isoles (bubblewrap, espaces de noms refuses)\n"
        "                          : a reserver a un conteneur jetable, qui sert alors\n"
        "                          d'isolement\n"
        "  --help                  cette aide\n"
        "  --version               la version et la licence\n"
        "\n"
        "Plusieurs firmwares: chacun tourne dans son propre processus, puis un tableau\n"
        "(firmware, resultat, temps, distance, ecart) resume le lot.\n"
        "DUREE: un nombre suivi de ms, s ou min (500ms, 1.5s, 2min).\n"
        "Codes de sortie: 0 reussi, 1 echoue, 2 erreur d'usage ou de fichier,\n"
        "3 firmware qui ne rend pas la main ou qui plante, 4 croquis qui ne compile pas\n"
        "(pour un lot : le pire des résultats, dans l'ordre 4, 3, 2, 1, 0).\n");
}

bool demandeInstantanes(const QStringList &arguments)
{
    OptionsExecution o;
    QString message;
    bool aide = false;
    if (!lis(arguments, o, message, aide) || aide)
        return false;
    // The path over the track is drawn by the track's graphics items.
    if (!o.html.isEmpty() || !o.imageParcours.isEmpty())
        return true;
    if (o.scenario.isEmpty() || o.firmwares.size() > 1)
        return false;
    Scenario sc;
    if (!Scenario::load(o.scenario, &sc, nullptr))
        return false;
    for (const ScenarioStep &e : std::as_const(sc.steps)) {
        if (e.kind == ScenarioStep::Kind::Snapshot)
            return true;
    }
    return false;
}

} // namespace OptionsCli
