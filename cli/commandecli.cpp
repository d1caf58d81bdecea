#include "commandecli.h"

#include "bouclesimulation.h"
#include "esp32backend.h"
#include "modele.h"
#include "moteurcnx.h"
#include "portion.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <cmath>
#include <cstdio>
#include <memory>

namespace {

const QString pisteParDefaut = QStringLiteral(":/piste001.pis");
constexpr double pasDeScotch = 1e19;  // distances from this on mean "no tape under the point"
constexpr int demarrageMs = 10000;

void ecrisErreur(const QString &message)
{
    const QByteArray ligne = QStringLiteral("velorin-cli: %1\n").arg(message).toLocal8Bit();
    std::fwrite(ligne.constData(), 1, size_t(ligne.size()), stderr);
    std::fflush(stderr);
}

void ecrisSortie(const QByteArray &octets)
{
    std::fwrite(octets.constData(), 1, size_t(octets.size()), stdout);
}

QByteArray nombre(double v, int decimales = 3)
{
    return QByteArray::number(v, 'f', decimales);
}

bool fichierLisible(const QString &chemin)
{
    const QFileInfo f(chemin);
    return f.isFile() && f.isReadable();
}

// Result of a run: what the exit code, the summary and the report say.
struct Issue
{
    int code = CommandeCli::Reussi;
    QString resultat;  // passed, failed, error
    QString raison;    // machine-readable reason
    QString message;   // one French sentence
};

} // namespace

bool CommandeCli::lisDuree(const QString &texte, qint64 &ns)
{
    static const QRegularExpression forme(QStringLiteral("^([0-9]+(?:\\.[0-9]+)?)(ms|s|min)$"));
    const QRegularExpressionMatch m = forme.match(texte.trimmed());
    if (!m.hasMatch())
        return false;
    bool ok = false;
    const double valeur = m.captured(1).toDouble(&ok);
    const QString unite = m.captured(2);
    const double facteur = unite == QLatin1String("ms") ? 1e6 : unite == QLatin1String("s") ? 1e9 : 60e9;
    const double total = valeur * facteur;
    if (!ok || !std::isfinite(total) || total > 1e18)
        return false;
    ns = qint64(std::llround(total));
    return true;
}

QString CommandeCli::texteAide()
{
    return QStringLiteral(
        "Usage: velorin-cli FIRMWARE [options]\n"
        "Execute un firmware en temps simule, sans affichage, et dit s'il a reussi.\n"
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
        "  --help                  cette aide\n"
        "\n"
        "DUREE: un nombre suivi de ms, s ou min (500ms, 1.5s, 2min).\n"
        "Codes de sortie: 0 reussi, 1 echoue, 2 erreur d'usage ou de fichier,\n"
        "3 firmware qui ne rend pas la main ou qui plante.\n");
}

bool CommandeCli::lisOptions(const QStringList &arguments, OptionsCli &o, QString &message, bool &aide)
{
    aide = false;
    const QStringList avecValeur = {QStringLiteral("--robot"),       QStringLiteral("--track"),
                                    QStringLiteral("--place"),       QStringLiteral("--pull-jack"),
                                    QStringLiteral("--timeout"),     QStringLiteral("--expect-text"),
                                    QStringLiteral("--fail-text"),   QStringLiteral("--serial-log"),
                                    QStringLiteral("--trajectory"),  QStringLiteral("--report")};
    for (int i = 1; i < arguments.size(); ++i) {
        QString a = arguments.at(i);
        if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            aide = true;
            return true;
        }
        if (a == QLatin1String("--realtime")) {
            o.tempsReel = true;
            continue;
        }
        if (!a.startsWith(QLatin1String("--")) || a == QLatin1String("--")) {
            if (a == QLatin1String("--") && i + 1 < arguments.size())
                a = arguments.at(++i);
            if (!o.firmware.isEmpty()) {
                message = QStringLiteral("un seul firmware attendu, %1 en trop").arg(a);
                return false;
            }
            o.firmware = a;
            continue;
        }
        QString nom = a;
        QString valeur;
        const int egal = a.indexOf(QLatin1Char('='));
        if (egal > 0) {
            nom = a.left(egal);
            valeur = a.mid(egal + 1);
        }
        if (!avecValeur.contains(nom)) {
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
        if (nom == QLatin1String("--robot")) {
            o.robot = valeur;
        } else if (nom == QLatin1String("--track")) {
            o.piste = valeur;
        } else if (nom == QLatin1String("--place")) {
            const QStringList parts = valeur.split(QLatin1Char(','));
            bool ok = parts.size() == 3;
            double v[3] = {0, 0, 0};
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
        } else if (nom == QLatin1String("--pull-jack") || nom == QLatin1String("--timeout")) {
            qint64 ns = 0;
            if (!lisDuree(valeur, ns)) {
                message = QStringLiteral("duree invalide pour %1: %2 (exemples: 500ms, 1.5s, 2min)").arg(nom, valeur);
                return false;
            }
            (nom == QLatin1String("--timeout") ? o.limiteNs : o.retraitJackNs) = ns;
        } else if (nom == QLatin1String("--expect-text") || nom == QLatin1String("--fail-text")) {
            if (valeur.isEmpty()) {
                message = QStringLiteral("texte vide pour %1").arg(nom);
                return false;
            }
            (nom == QLatin1String("--expect-text") ? o.attendus : o.interdits).append(valeur);
        } else if (nom == QLatin1String("--serial-log")) {
            o.journalSerie = valeur;
        } else if (nom == QLatin1String("--trajectory")) {
            o.trajectoire = valeur;
        } else {
            o.rapport = valeur;
        }
    }
    if (o.firmware.isEmpty()) {
        message = QStringLiteral("firmware manquant (usage: velorin-cli FIRMWARE [options], voir --help)");
        return false;
    }
    return true;
}

int CommandeCli::execute(const QStringList &arguments)
{
    OptionsCli options;
    QString message;
    bool aide = false;
    if (!lisOptions(arguments, options, message, aide)) {
        ecrisErreur(message);
        return ErreurUsage;
    }
    if (aide) {
        ecrisSortie(texteAide().toLocal8Bit());
        return Reussi;
    }
    return lance(options);
}

int CommandeCli::lance(const OptionsCli &o)
{
    const std::pair<QString, const char *> entrees[] = {
        {o.firmware, "firmware introuvable ou illisible: %1"},
        {o.robot, "fichier robot introuvable ou illisible: %1"},
        {o.piste, "piste introuvable ou illisible: %1"},
    };
    for (const auto &[chemin, texte] : entrees) {
        if (!chemin.isEmpty() && !fichierLisible(chemin)) {
            ecrisErreur(QString::fromLatin1(texte).arg(chemin));
            return ErreurUsage;
        }
    }
    QFile journal(o.journalSerie);
    QFile trajectoire(o.trajectoire);
    QFile rapport(o.rapport);
    for (QFile *f : {&journal, &trajectoire, &rapport}) {
        if (!f->fileName().isEmpty() && !f->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            ecrisErreur(QStringLiteral("impossible d'ecrire %1: %2").arg(f->fileName(), f->errorString()));
            return ErreurUsage;
        }
    }

    Modele m;
    BoucleSimulation boucle(&m);
    if (!boucle.activeTempsSimule()) {
        ecrisErreur(QStringLiteral("la bibliotheque de l'emulateur manque ou ne gere pas le temps simule: %1")
                        .arg(Esp32Backend::cheminBibliothequeParDefaut()));
        return ErreurUsage;
    }
    const QString piste = o.piste.isEmpty() ? pisteParDefaut : o.piste;
    if (!m.piste.open(piste)) {
        ecrisErreur(QStringLiteral("piste illisible: %1").arg(piste));
        return ErreurUsage;
    }
    if (!o.robot.isEmpty() && !m.open(o.robot)) {
        ecrisErreur(QStringLiteral("fichier robot illisible: %1").arg(o.robot));
        return ErreurUsage;
    }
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
        m.zorvelSurPiste(x, y, cap);
    }
    if (!m.setFirmware(o.firmware)) {
        ecrisErreur(QStringLiteral("firmware refuse: %1 (%2)").arg(o.firmware, m.derniereErreur));
        return ErreurUsage;
    }

    // Serial output: to stdout as it comes, to the log, and against the expected and forbidden texts.
    QByteArray serie;
    QList<QByteArray> attendus, interdits;
    for (const QString &t : o.attendus)
        attendus.append(t.toUtf8());
    for (const QString &t : o.interdits)
        interdits.append(t.toUtf8());
    QList<bool> vus(attendus.size(), false);
    qsizetype nonVus = attendus.size();
    Issue issue;
    bool decide = false;
    QObject::connect(m.backend, &Esp32Backend::uartTx, &boucle, [&](int uart, char octet) {
        if (uart != 0)
            return;
        serie.append(octet);
        std::fputc(octet, stdout);
        if (octet == '\n')
            std::fflush(stdout);
        if (journal.isOpen())
            journal.putChar(octet);
        if (decide)
            return;
        for (const QByteArray &t : std::as_const(interdits)) {
            if (serie.endsWith(t)) {
                decide = true;
                issue = {Echoue, QStringLiteral("failed"), QStringLiteral("fail_text"),
                         QStringLiteral("texte interdit vu: \"%1\"").arg(QString::fromUtf8(t))};
                boucle.arrete();
                return;
            }
        }
        for (qsizetype k = 0; k < attendus.size(); ++k) {
            if (!vus[k] && serie.endsWith(attendus[k])) {
                vus[k] = true;
                --nonVus;
            }
        }
        if (!attendus.isEmpty() && nonVus == 0) {
            decide = true;
            issue = {Reussi, QStringLiteral("passed"), QStringLiteral("expected_text"),
                     QStringLiteral("texte attendu vu: \"%1\"").arg(o.attendus.join(QStringLiteral("\", \"")))};
            boucle.arrete();
        }
    });

    // Limit switch and trajectory.
    qint64 fdcNs = m.fdc.actionne ? 0 : -1;
    QObject::connect(&m, &Modele::fdcChange, &boucle, [&] {
        if (m.fdc.actionne && fdcNs < 0)
            fdcNs = boucle.maintenantNs();
    });
    double ecartMax = -1.0;
    if (trajectoire.isOpen())
        trajectoire.write("t_s,x_mm,y_mm,cap_deg,v_gauche_mm_s,v_droite_mm_s,ecart_scotch_mm\n");
    QObject::connect(&boucle, &BoucleSimulation::pasPhysique, &boucle, [&](qint64 t) {
        const double ecart = m.piste.distanceScotch(m.xm + 120.0 * m.cosTheta, m.ym + 120.0 * m.sinTheta);
        const bool surScotch = ecart < pasDeScotch;
        if (surScotch)
            ecartMax = qMax(ecartMax, ecart);
        if (!trajectoire.isOpen())
            return;
        QByteArray ligne;
        ligne.reserve(96);
        ligne += nombre(t / 1e9) + ',' + nombre(m.xm) + ',' + nombre(m.ym) + ','
            + nombre(m.theta * 180.0 / M_PI) + ',' + nombre(m.moteurG->vitesse) + ','
            + nombre(m.moteurD->vitesse) + ',';
        if (surScotch)
            ligne += nombre(ecart);
        ligne += '\n';
        trajectoire.write(ligne);
    });

    m.metJack(true);
    if (o.retraitJackNs >= 0)
        boucle.planifie(o.retraitJackNs, [&m] { m.retireJack(true); });
    boucle.setTempsReel(o.tempsReel);

    QElapsedTimer mur;
    mur.start();
    BoucleSimulation::Fin fin = BoucleSimulation::Fin::Erreur;
    if (boucle.allume(demarrageMs))
        fin = boucle.avance(o.limiteNs);
    const double murS = mur.nsecsElapsed() / 1e9;
    const double simS = boucle.maintenantNs() / 1e9;

    switch (fin) {
    case BoucleSimulation::Fin::Arretee:
        break;  // decided by the serial output
    case BoucleSimulation::Fin::Atteinte:
        if (nonVus > 0) {
            QStringList absents;
            for (qsizetype k = 0; k < attendus.size(); ++k) {
                if (!vus[k])
                    absents.append(o.attendus.at(k));
            }
            issue = {Echoue, QStringLiteral("failed"), QStringLiteral("expected_text_missing"),
                     QStringLiteral("texte attendu absent au bout de %1 s: \"%2\"")
                         .arg(simS, 0, 'f', 3)
                         .arg(absents.join(QStringLiteral("\", \"")))};
        } else {
            issue = {Reussi, QStringLiteral("passed"), QStringLiteral("timeout"),
                     QStringLiteral("duree atteinte sans echec")};
        }
        break;
    case BoucleSimulation::Fin::NeRendPasLaMain:
        issue = {ErreurFirmware, QStringLiteral("error"), QStringLiteral("not_yielding"),
                 QStringLiteral("le firmware ne rend pas la main (boucle sans appel au coeur Arduino) vers %1 s")
                     .arg(simS, 0, 'f', 3)};
        break;
    case BoucleSimulation::Fin::Plantage:
        issue = {ErreurFirmware, QStringLiteral("error"), QStringLiteral("crashed"),
                 QStringLiteral("le firmware a plante a %1 s (voir la sortie serie)").arg(simS, 0, 'f', 3)};
        break;
    case BoucleSimulation::Fin::Erreur:
        issue = {ErreurFirmware, QStringLiteral("error"), QStringLiteral("emulator"),
                 QStringLiteral("l'emulateur n'a pas pu executer le firmware%1")
                     .arg(m.derniereErreur.isEmpty() ? QString() : QStringLiteral(": ") + m.derniereErreur)};
        break;
    }
    m.shutdownEsp32();
    // Events queued while stopping still belong to the run.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    journal.close();
    trajectoire.close();

    const double rapportVitesse = murS > 0.0 ? simS / murS : 0.0;
    if (rapport.isOpen()) {
        QJsonObject r;
        r.insert(QStringLiteral("result"), issue.resultat);
        r.insert(QStringLiteral("reason"), issue.raison);
        r.insert(QStringLiteral("message"), issue.message);
        r.insert(QStringLiteral("exit_code"), issue.code);
        r.insert(QStringLiteral("simulated_s"), simS);
        r.insert(QStringLiteral("wall_s"), murS);
        r.insert(QStringLiteral("speed_ratio"), rapportVitesse);
        r.insert(QStringLiteral("limit_switch_first_closed_s"), fdcNs >= 0 ? QJsonValue(fdcNs / 1e9) : QJsonValue());
        r.insert(QStringLiteral("max_tape_distance_mm"), ecartMax >= 0.0 ? QJsonValue(ecartMax) : QJsonValue());
        r.insert(QStringLiteral("guest_handoffs"), boucle.mesures().passages);
        r.insert(QStringLiteral("firmware"), o.firmware);
        r.insert(QStringLiteral("robot"), o.robot);
        r.insert(QStringLiteral("track"), piste);
        r.insert(QStringLiteral("serial_bytes"), serie.size());
        rapport.write(QJsonDocument(r).toJson());
        rapport.close();
    }

    if (issue.code == ErreurFirmware)
        ecrisErreur(issue.message);
    if (!serie.isEmpty() && !serie.endsWith('\n'))
        ecrisSortie("\n");
    const QString resume =
        QStringLiteral("velorin-cli: %1 (%2) - simule %3 s, reel %4 s, rapport %5x\n")
            .arg(issue.code == Reussi ? QStringLiteral("REUSSI")
                                      : issue.code == Echoue ? QStringLiteral("ECHOUE") : QStringLiteral("ERREUR"),
                 issue.message)
            .arg(simS, 0, 'f', 3)
            .arg(murS, 0, 'f', 3)
            .arg(rapportVitesse, 0, 'f', 1);
    ecrisSortie(resume.toLocal8Bit());
    std::fflush(stdout);
    return issue.code;
}
