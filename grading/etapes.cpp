// SPDX-License-Identifier: GPL-3.0-or-later
#include "etapes.h"

#include "comparaisonimages.h"
#include "enregistreursignaux.h"
#include "esp32backend.h"
#include "grovelcdrgb.h"
#include "modele.h"
#include "suivicourse.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QJsonObject>

#include <cmath>

namespace {

using Kind = ScenarioStep::Kind;
using Control = ScenarioStep::Control;
using Issue = ExecuteurScenario::Issue;

QString secondes(qint64 ns)
{
    return QStringLiteral("%1 s").arg(ns / 1e9, 0, 'f', 3);
}

QString nombre(double v, int decimales = 1)
{
    return QString::number(v, 'f', decimales);
}

// The last characters of the serial output after a position, on one line.
QString finSerie(const QByteArray &serie, qsizetype depuis)
{
    QByteArray reste = serie.mid(depuis);
    if (reste.isEmpty())
        return QStringLiteral("rien de nouveau sur la sortie serie");
    if (reste.size() > 80)
        reste = "..." + reste.right(80);
    QString t = QString::fromUtf8(reste);
    t.replace(QLatin1Char('\r'), QString());
    t.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    return QStringLiteral("\"%1\"").arg(t);
}

// A check on the board's outputs needs it powered.
bool eteinte(ExecuteurScenario &x, const ScenarioStep &e, const QString &attendu, Issue &issue)
{
    if (x.modele().alimente)
        return false;
    x.echoue(e, attendu, QStringLiteral("carte eteinte"));
    issue = Issue::Echoue;
    return true;
}

bool echec(ExecuteurScenario &x, const ScenarioStep &e, const QString &attendu, const QString &vu,
           Issue &issue)
{
    x.echoue(e, attendu, vu);
    issue = Issue::Echoue;
    return false;
}

bool delay(ExecuteurScenario &x, const ScenarioStep &e, const DelaiEtape &, Issue &issue)
{
    const qint64 fin = x.instant() + e.durationNs;
    if (fin > x.boucle().maintenantNs() && !x.avance(qMin(fin, x.limite()), false, issue))
        return false;
    x.maintenant();
    if (fin > x.limite())
        return echec(x, e, QStringLiteral("attendre %1").arg(secondes(e.durationNs)),
                     QStringLiteral("duree maximale du scenario atteinte (%1)").arg(secondes(x.limite())),
                     issue);
    return true;
}

bool waitSerial(ExecuteurScenario &x, const ScenarioStep &e, const DelaiEtape &delai, Issue &issue)
{
    const QByteArray texte = e.text.toUtf8();
    const QByteArray &serie = x.serie();
    // Positions count from the first byte of the run; serie() starts at origineSerie().
    qint64 trouve = -1;
    const qint64 depuis = x.curseurSerie();
    // Checked at every byte: search only where a new match can start.
    qint64 recherche = depuis;
    const bool ok = x.attends(
        [&](qint64 &t) {
            const qint64 origine = x.origineSerie();
            const qsizetype i = serie.indexOf(texte, qMax<qint64>(0, recherche - origine));
            if (i < 0) {
                recherche = qMax(recherche, origine + serie.size() - texte.size() + 1);
                return false;
            }
            trouve = origine + i;
            t = x.instantOctet(trouve + texte.size() - 1);
            return true;
        },
        delai.echeance, issue);
    const QString attendu = QStringLiteral("\"%1\" sur la sortie serie %2").arg(e.text, delai.texte);
    if (ok) {
        x.curseurSerie() = trouve + texte.size();
        x.constate(attendu, QStringLiteral("\"%1\"").arg(e.text));
        return true;
    }
    if (issue == Issue::Echoue)
        x.echoue(e, attendu, finSerie(serie, qMax<qint64>(0, depuis - x.origineSerie())));
    return false;
}

bool writeSerial(ExecuteurScenario &x, const ScenarioStep &e, const DelaiEtape &, Issue &)
{
    x.maintenant();
    x.modele().backend->uartReceive(0, e.bytes);
    for (EnregistreurSignaux *r : x.enregistreurs())
        r->octetsRecus(e.bytes);
    return true;
}

void appliqueControle(Modele &m, const ScenarioStep &e)
{
    switch (e.control) {
    case Control::Bp1:
    case Control::Bp2:
    case Control::Bp3:
        m.setNiveauBP(int(e.control) - int(Control::Bp1), e.value != 0);
        break;
    case Control::Reset:
        if (e.value != 0)
            m.appuyeReset();
        if (e.value != 1)
            m.relacheReset();
        break;
    case Control::Power:
        e.value ? m.startEsp32() : m.stopEsp32();
        break;
    case Control::Pot:
        m.setPotAN0Value(e.value / 1000.0);
        break;
    case Control::Jack:
        e.value ? m.metJack(true) : m.retireJack(true);
        break;
    case Control::LimitSwitch:
        e.value ? m.appuyeFdc(true) : m.relacheFdc(true);
        break;
    }
}

bool setControl(ExecuteurScenario &x, const ScenarioStep &e, const DelaiEtape &, Issue &)
{
    x.maintenant();
    const qint64 t = x.boucle().maintenantNs();
    appliqueControle(x.modele(), e);
    // The run follower sees at once what it scores.
    if (SuiviCourse *suivi = x.suivi()) {
        if (e.control == Control::Jack)
            suivi->jackChange(t);
        else if (e.control == Control::LimitSwitch || e.control == Control::Reset
                 || e.control == Control::Power)
            suivi->controleChange(t);
    }
    for (EnregistreurSignaux *r : x.enregistreurs())
        r->echantillonne(t);
    return true;
}

// What a pin shows: its level, or its LEDC wave and the wave's level at that instant.
QString vuBroche(const ExecuteurScenario &x, int gpio, const QString &niveauSeul)
{
    const FormeMli f = x.mli(gpio);
    if (!f.active)
        return niveauSeul;
    return QStringLiteral("%1, niveau %2 à cet instant").arg(f.texte(gpio)).arg(x.niveau(gpio));
}

bool expectPin(ExecuteurScenario &x, const ScenarioStep &e, const DelaiEtape &, Issue &issue)
{
    const QString attendu = QStringLiteral("IO%1 a %2").arg(e.gpio).arg(e.level);
    if (eteinte(x, e, attendu, issue))
        return false;
    const int niveau = x.niveau(e.gpio);
    const QString vu = vuBroche(x, e.gpio, QStringLiteral("IO%1 a %2").arg(e.gpio).arg(niveau));
    if (niveau != e.level)
        return echec(x, e, attendu, vu, issue);
    x.constate(attendu, vu);
    return true;
}

// Every edge counts, however short the pulse; an LEDC output reaches a level when its wave does.
bool waitPin(ExecuteurScenario &x, const ScenarioStep &e, const DelaiEtape &delai, Issue &issue)
{
    const QString attendu = QStringLiteral("IO%1 a %2 %3").arg(e.gpio).arg(e.level).arg(delai.texte);
    if (eteinte(x, e, attendu, issue))
        return false;
    const auto atteint = [&](qint64 &t) {
        return x.aAtteint(e.gpio, e.level, t) || x.niveau(e.gpio) == e.level;
    };
    if (x.attends(atteint, delai.echeance, issue)) {
        x.constate(attendu, vuBroche(x, e.gpio, QStringLiteral("IO%1 a %2").arg(e.gpio).arg(e.level)));
        return true;
    }
    if (issue == Issue::Echoue) {
        const FormeMli f = x.mli(e.gpio);
        x.echoue(e, attendu,
                 f.active ? QStringLiteral("%1, jamais à %2").arg(f.texte(e.gpio)).arg(e.level)
                          : QStringLiteral("IO%1 toujours a %2").arg(e.gpio).arg(x.niveau(e.gpio)));
    }
    return false;
}

bool expectLedc(ExecuteurScenario &x, const ScenarioStep &e, const DelaiEtape &, Issue &issue)
{
    double rapport = 0.0, frequence = 0.0;
    const bool lu = x.modele().alimente && x.modele().lireSortiePwm(e.gpio, rapport, frequence);
    bool ok = lu;
    QStringList attendu;
    if (e.dutyPercent >= 0) {
        attendu.append(
            QStringLiteral("rapport %1 % (+/- %2)").arg(nombre(e.dutyPercent), nombre(e.tolerancePercent)));
        ok = ok && std::fabs(rapport * 100.0 - e.dutyPercent) <= e.tolerancePercent + 1e-9;
    }
    if (e.frequencyHz >= 0) {
        attendu.append(QStringLiteral("frequence %1 Hz (+/- %2 %)")
                           .arg(nombre(e.frequencyHz), nombre(e.tolerancePercent)));
        ok = ok && std::fabs(frequence - e.frequencyHz) <= e.frequencyHz * e.tolerancePercent / 100.0 + 1e-9;
    }
    const QString texteAttendu
        = QStringLiteral("IO%1: %2").arg(e.gpio).arg(attendu.join(QStringLiteral(", ")));
    const QString vu = lu ? QStringLiteral("IO%1: rapport %2 %, frequence %3 Hz")
                                .arg(e.gpio)
                                .arg(nombre(rapport * 100.0))
                                .arg(nombre(frequence))
                          : QStringLiteral("carte eteinte");
    if (!ok)
        return echec(x, e, texteAttendu, vu, issue);
    x.constate(texteAttendu, vu);
    return true;
}

bool lcd(ExecuteurScenario &x, const ScenarioStep &e, const DelaiEtape &delai, Issue &issue)
{
    QString attendu = e.text;
    while (attendu.endsWith(QLatin1Char(' ')))
        attendu.chop(1);
    const QString texteAttendu
        = QStringLiteral("ligne %1 de l'ecran: \"%2\"%3")
              .arg(e.lcdLine)
              .arg(attendu, e.kind == Kind::WaitLcd ? QStringLiteral(" ") + delai.texte : QString());
    if (eteinte(x, e, texteAttendu, issue))
        return false;
    const auto egal = [&](qint64 &) {
        return ExecuteurScenario::ligneLcd(x.modele(), e.lcdLine) == attendu;
    };
    qint64 t = 0;
    bool ok;
    if (e.kind == Kind::ExpectLcd) {
        ok = egal(t);
        if (!ok)
            issue = Issue::Echoue;
    } else {
        ok = x.attends(egal, delai.echeance, issue);
    }
    const QString vu = QStringLiteral("\"%1\"").arg(ExecuteurScenario::ligneLcd(x.modele(), e.lcdLine));
    if (ok)
        x.constate(texteAttendu, vu);
    else if (issue == Issue::Echoue)
        x.echoue(e, texteAttendu, vu);
    return ok;
}

bool expectBacklight(ExecuteurScenario &x, const ScenarioStep &e, const DelaiEtape &, Issue &issue)
{
    const GroveLcdRgb *g = x.modele().groveLcd;
    const QString attendu = QStringLiteral("retroeclairage %1, %2, %3").arg(e.red).arg(e.green).arg(e.blue);
    if (eteinte(x, e, attendu, issue))
        return false;
    const QString vu = g ? QStringLiteral("%1, %2, %3").arg(g->rouge).arg(g->vert).arg(g->bleu)
                         : QStringLiteral("pas d'ecran");
    if (!g || g->rouge != e.red || g->vert != e.green || g->bleu != e.blue)
        return echec(x, e, attendu, vu, issue);
    x.constate(attendu, vu);
    return true;
}

// One condition of expect-robot: what was asked, what the run gave, whether it holds.
struct Critere
{
    QString attendu;
    QString vu;
    bool tenu;
};

QList<Critere> criteresRobot(const ScenarioStep &e, const SuiviCourse &suivi)
{
    const RunScore s = suivi.score();
    const double arrivee = suivi.tempsArriveeS();
    QList<Critere> c;
    if (e.checkFinished) {
        const bool fini = s.limitSwitchS >= 0;
        c.append({ e.finished ? QStringLiteral("arrive") : QStringLiteral("pas arrive"),
                   fini ? QStringLiteral("arrive") : QStringLiteral("pas arrive"), fini == e.finished });
    }
    if (e.maxDeviationMm >= 0)
        c.append({ QStringLiteral("ecart max <= %1 mm").arg(nombre(e.maxDeviationMm)),
                   QStringLiteral("ecart max %1 mm").arg(nombre(s.maxDeviationMm)),
                   s.maxDeviationMm <= e.maxDeviationMm });
    if (e.minDistanceMm >= 0)
        c.append({ QStringLiteral("distance >= %1 mm").arg(nombre(e.minDistanceMm)),
                   QStringLiteral("distance %1 mm").arg(nombre(s.distanceMm)),
                   s.distanceMm >= e.minDistanceMm });
    if (e.maxTimeNs >= 0)
        c.append({ QStringLiteral("arrivee en <= %1").arg(secondes(e.maxTimeNs)),
                   arrivee < 0 ? QStringLiteral("pas arrive")
                               : QStringLiteral("arrivee en %1 s").arg(nombre(arrivee, 3)),
                   arrivee >= 0 && arrivee <= e.maxTimeNs / 1e9 + 1e-9 });
    if (e.maxOffLineNs >= 0)
        c.append({ QStringLiteral("hors ligne <= %1").arg(secondes(e.maxOffLineNs)),
                   QStringLiteral("hors ligne %1 s").arg(nombre(s.offLineS, 3)),
                   s.offLineS <= e.maxOffLineNs / 1e9 + 1e-9 });
    return c;
}

bool expectRobot(ExecuteurScenario &x, const ScenarioStep &e, const DelaiEtape &, Issue &issue)
{
    if (!x.suivi())
        return echec(x, e, QStringLiteral("un robot sur la piste"),
                     QStringLiteral("pas de robot (cle robot du scenario ou --robot)"), issue);
    QStringList attendu, vu;
    bool ok = true;
    for (const Critere &c : criteresRobot(e, *x.suivi())) {
        attendu.append(c.attendu);
        vu.append(c.vu);
        ok = ok && c.tenu;
    }
    if (!ok)
        return echec(x, e, attendu.join(QStringLiteral(", ")), vu.join(QStringLiteral(", ")), issue);
    x.constate(attendu.join(QStringLiteral(", ")), vu.join(QStringLiteral(", ")));
    return true;
}

bool snapshot(ExecuteurScenario &x, const ScenarioStep &e, const DelaiEtape &, Issue &issue)
{
    const QString fichier = x.fichierInstantane(e.file);
    QString message;
    if (!x.photographe() || !x.photographe()(fichier, e.part, &message))
        return echec(x, e, QStringLiteral("image %1 ecrite").arg(fichier),
                     message.isEmpty() ? QStringLiteral("instantanes indisponibles") : message, issue);
    static const char *const parties[] = { "all", "lcd", "board", "track" };
    QJsonObject photo { { QStringLiteral("file"), QFileInfo(fichier).absoluteFilePath() } };
    QString attendu, vu;
    if (!e.compareWith.isEmpty())
        photo = ComparaisonImages::verifieFichier(QFileInfo(fichier).absoluteFilePath(), e.compareWith,
                                                  e.differingPercent, &attendu, &vu);
    photo.insert(QStringLiteral("line"), e.line);
    photo.insert(QStringLiteral("part"), QLatin1String(parties[int(e.part)]));
    x.instantanes().append(photo);
    if (e.compareWith.isEmpty()) {
        x.constate(QStringLiteral("image %1 ecrite").arg(fichier), QStringLiteral("image ecrite"));
        return true;
    }
    if (photo.value(QStringLiteral("result")).toString() != QLatin1String("reussi"))
        return echec(x, e, attendu, vu, issue);
    x.constate(attendu, vu);
    return true;
}

} // namespace

GestionnaireEtape gestionnaireEtape(ScenarioStep::Kind kind)
{
    static const QHash<Kind, GestionnaireEtape> table = {
        { Kind::Delay, delay },
        { Kind::WaitSerial, waitSerial },
        { Kind::WriteSerial, writeSerial },
        { Kind::SetControl, setControl },
        { Kind::ExpectPin, expectPin },
        { Kind::WaitPin, waitPin },
        { Kind::ExpectLedc, expectLedc },
        { Kind::ExpectLcd, lcd },
        { Kind::WaitLcd, lcd },
        { Kind::ExpectBacklight, expectBacklight },
        { Kind::ExpectRobot, expectRobot },
        { Kind::Snapshot, snapshot },
    };
    return table.value(kind);
}
