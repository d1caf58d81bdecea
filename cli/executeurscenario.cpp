#include "executeurscenario.h"

#include "enregistreursignaux.h"
#include "esp32backend.h"
#include "grovelcdrgb.h"
#include "modele.h"
#include "suivicourse.h"

#include <QObject>

#include <cmath>

namespace {

using Kind = ScenarioStep::Kind;
using Control = ScenarioStep::Control;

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

} // namespace

ExecuteurScenario::ExecuteurScenario(const Scenario &sc, Modele &m, BoucleSimulation &b, const QByteArray &s,
                                     SuiviCourse *suiviCourse)
    : scenario(sc)
    , modele(m)
    , boucle(b)
    , serie(s)
    , suivi(suiviCourse)
{ }

QString ExecuteurScenario::ligneLcd(const Modele &m, int ligne)
{
    QString t;
    if (!m.lcd.actif)
        return t;
    for (int x = 0; x < 16; ++x) {
        const int c = m.lcd.caracteres[x][qBound(0, ligne, 1)];
        t.append(c >= 32 && c < 127 ? QChar(c) : QChar(u'?'));
    }
    while (t.endsWith(QLatin1Char(' ')))
        t.chop(1);
    return t;
}

void ExecuteurScenario::tic(int generation)
{
    if (generation != generationTic)
        return;
    const qint64 suivant
        = (boucle.maintenantNs() / BoucleSimulation::nsParMs + 1) * BoucleSimulation::nsParMs;
    boucle.planifie(suivant, [this, generation] { tic(generation); });
}

bool ExecuteurScenario::avance(qint64 jusqua, bool fin, Issue &issue)
{
    if (fin)
        tic(++generationTic);
    finBoucle = boucle.avance(jusqua);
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

bool ExecuteurScenario::attends(const std::function<bool()> &condition, qint64 echeance, bool fin,
                                Issue &issue)
{
    if (condition())
        return true;
    bool tenue = false;
    const int generation = ++generationArret;
    QObject garde;
    const auto verifie = [&] {
        if (tenue || !condition())
            return;
        tenue = true;
        // Stop once the steps of this instant have run, so the run goes on unchanged after it.
        boucle.planifie(boucle.maintenantNs(), [this, generation] {
            if (generation == generationArret)
                boucle.arrete();
        });
    };
    QObject::connect(modele.backend, &Esp32Backend::uartTx, &garde, verifie);
    QObject::connect(modele.backend, &Esp32Backend::gpioChanged, &garde, verifie);
    QObject::connect(&modele.lcd, &LcdScreen::modifie, &garde, verifie);
    const bool ok = avance(echeance, fin, issue);
    ++generationArret;
    if (!ok)
        return false;
    if (!tenue)
        tenue = condition();
    if (!tenue)
        issue = Issue::Echoue;
    return tenue;
}

void ExecuteurScenario::echoue(const ScenarioStep &e, const QString &attendu, const QString &vu)
{
    erreur.ligne = e.line;
    erreur.etape = QStringLiteral("%1 (ligne %2)").arg(e.kindName()).arg(e.line);
    erreur.attendu = attendu;
    erreur.vu = vu;
}

ExecuteurScenario::Issue ExecuteurScenario::execute(qint64 limiteNs,
                                                    const std::function<bool()> &arreteDehors)
{
    limite = limiteNs;
    dehors = arreteDehors;
    for (const ScenarioStep &e : scenario.steps) {
        enCours = QStringLiteral("%1 (ligne %2)").arg(e.kindName()).arg(e.line);
        Issue issue = Issue::Reussi;
        if (!verifie(e, issue))
            return issue;
    }
    enCours.clear();
    return Issue::Reussi;
}

bool ExecuteurScenario::verifie(const ScenarioStep &e, Issue &issue)
{
    const qint64 maintenant = boucle.maintenantNs();
    qint64 echeance = e.timeoutNs >= 0 ? maintenant + e.timeoutNs : limite;
    const bool parLimite = echeance >= limite;
    echeance = qMin(echeance, limite);
    const QString delai = parLimite ? QStringLiteral("avant la duree maximale (%1)").arg(secondes(limite))
                                    : QStringLiteral("en %1").arg(secondes(e.timeoutNs));
    const auto niveau = [this](int gpio) {
        return modele.niveauxGpio.value(gpio, false) ? 1 : 0;
    };

    switch (e.kind) {
    case Kind::Delay: {
        const qint64 fin = maintenant + e.durationNs;
        if (!avance(qMin(fin, limite), false, issue))
            return false;
        if (fin > limite) {
            echoue(e, QStringLiteral("attendre %1").arg(secondes(e.durationNs)),
                   QStringLiteral("duree maximale du scenario atteinte (%1)").arg(secondes(limite)));
            issue = Issue::Echoue;
            return false;
        }
        return true;
    }
    case Kind::WaitSerial: {
        const QByteArray texte = e.text.toUtf8();
        qsizetype trouve = -1;
        const qsizetype depuis = curseurSerie;
        // Checked at every byte: search only where a new match can start.
        qsizetype recherche = curseurSerie;
        const bool ok = attends(
            [&] {
                trouve = serie.indexOf(texte, recherche);
                if (trouve < 0)
                    recherche = qMax(recherche, serie.size() - texte.size() + 1);
                return trouve >= 0;
            },
            echeance, false, issue);
        if (ok) {
            curseurSerie = trouve + texte.size();
            return true;
        }
        if (issue == Issue::Echoue)
            echoue(e, QStringLiteral("\"%1\" sur la sortie serie %2").arg(e.text, delai),
                   finSerie(serie, depuis));
        return false;
    }
    case Kind::WriteSerial:
        modele.backend->uartReceive(0, e.bytes);
        for (EnregistreurSignaux *r : std::as_const(enregistreurs))
            r->octetsRecus(e.bytes);
        return true;
    case Kind::SetControl:
        switch (e.control) {
        case Control::Bp1:
        case Control::Bp2:
        case Control::Bp3:
            modele.setNiveauBP(int(e.control) - int(Control::Bp1), e.value != 0);
            break;
        case Control::Reset:
            modele.appuyeReset();
            modele.relacheReset();
            break;
        case Control::Power:
            if (e.value)
                modele.startEsp32();
            else
                modele.stopEsp32();
            break;
        case Control::Pot:
            modele.setPotAN0Value(e.value / 1000.0);
            break;
        case Control::Jack:
            if (e.value)
                modele.metJack(true);
            else
                modele.retireJack(true);
            if (suivi)
                suivi->jackChange(boucle.maintenantNs());
            break;
        case Control::LimitSwitch:
            if (e.value)
                modele.appuyeFdc(true);
            else
                modele.relacheFdc(true);
            break;
        }
        for (EnregistreurSignaux *r : std::as_const(enregistreurs))
            r->echantillonne(boucle.maintenantNs());
        return true;
    case Kind::ExpectPin:
        if (niveau(e.gpio) == e.level)
            return true;
        echoue(e, QStringLiteral("IO%1 a %2").arg(e.gpio).arg(e.level),
               QStringLiteral("IO%1 a %2").arg(e.gpio).arg(niveau(e.gpio)));
        issue = Issue::Echoue;
        return false;
    case Kind::WaitPin:
        if (attends([&] { return niveau(e.gpio) == e.level; }, echeance, true, issue))
            return true;
        if (issue == Issue::Echoue)
            echoue(e, QStringLiteral("IO%1 a %2 %3").arg(e.gpio).arg(e.level).arg(delai),
                   QStringLiteral("IO%1 toujours a %2").arg(e.gpio).arg(niveau(e.gpio)));
        return false;
    case Kind::ExpectLedc: {
        double rapport = 0.0, frequence = 0.0;
        const bool lu = modele.lireSortiePwm(e.gpio, rapport, frequence);
        bool ok = lu;
        QStringList attendu;
        if (e.dutyPercent >= 0) {
            attendu.append(QStringLiteral("rapport %1 % (+/- %2)")
                               .arg(nombre(e.dutyPercent), nombre(e.tolerancePercent)));
            ok = ok && std::fabs(rapport * 100.0 - e.dutyPercent) <= e.tolerancePercent + 1e-9;
        }
        if (e.frequencyHz >= 0) {
            attendu.append(QStringLiteral("frequence %1 Hz (+/- %2 %)")
                               .arg(nombre(e.frequencyHz), nombre(e.tolerancePercent)));
            ok = ok
                && std::fabs(frequence - e.frequencyHz) <= e.frequencyHz * e.tolerancePercent / 100.0 + 1e-9;
        }
        if (ok)
            return true;
        echoue(e, QStringLiteral("IO%1: %2").arg(e.gpio).arg(attendu.join(QStringLiteral(", "))),
               lu ? QStringLiteral("IO%1: rapport %2 %, frequence %3 Hz")
                        .arg(e.gpio)
                        .arg(nombre(rapport * 100.0))
                        .arg(nombre(frequence))
                  : QStringLiteral("carte eteinte"));
        issue = Issue::Echoue;
        return false;
    }
    case Kind::ExpectLcd:
    case Kind::WaitLcd: {
        QString attendu = e.text;
        while (attendu.endsWith(QLatin1Char(' ')))
            attendu.chop(1);
        const auto egal = [&] {
            return ligneLcd(modele, e.lcdLine) == attendu;
        };
        bool ok;
        if (e.kind == Kind::ExpectLcd) {
            ok = egal();
            if (!ok)
                issue = Issue::Echoue;
        } else {
            ok = attends(egal, echeance, true, issue);
        }
        if (ok)
            return true;
        if (issue == Issue::Echoue)
            echoue(e,
                   QStringLiteral("ligne %1 de l'ecran: \"%2\"%3")
                       .arg(e.lcdLine)
                       .arg(attendu, e.kind == Kind::WaitLcd ? QStringLiteral(" ") + delai : QString()),
                   QStringLiteral("\"%1\"").arg(ligneLcd(modele, e.lcdLine)));
        return false;
    }
    case Kind::ExpectBacklight: {
        const GroveLcdRgb *g = modele.groveLcd;
        if (g && g->rouge == e.red && g->vert == e.green && g->bleu == e.blue)
            return true;
        echoue(e, QStringLiteral("retroeclairage %1, %2, %3").arg(e.red).arg(e.green).arg(e.blue),
               g ? QStringLiteral("%1, %2, %3").arg(g->rouge).arg(g->vert).arg(g->bleu)
                 : QStringLiteral("pas d'ecran"));
        issue = Issue::Echoue;
        return false;
    }
    case Kind::ExpectRobot: {
        if (!suivi) {
            echoue(e, QStringLiteral("un robot sur la piste"),
                   QStringLiteral("pas de robot (cle robot du scenario ou --robot)"));
            issue = Issue::Echoue;
            return false;
        }
        const RunScore s = suivi->score();
        QStringList attendu, vu;
        bool ok = true;
        const double arrivee = suivi->tempsArriveeS();
        if (e.checkFinished) {
            const bool fini = s.limitSwitchS >= 0;
            attendu.append(e.finished ? QStringLiteral("arrive") : QStringLiteral("pas arrive"));
            vu.append(fini ? QStringLiteral("arrive") : QStringLiteral("pas arrive"));
            ok = ok && fini == e.finished;
        }
        if (e.maxDeviationMm >= 0) {
            attendu.append(QStringLiteral("ecart max <= %1 mm").arg(nombre(e.maxDeviationMm)));
            vu.append(QStringLiteral("ecart max %1 mm").arg(nombre(s.maxDeviationMm)));
            ok = ok && s.maxDeviationMm <= e.maxDeviationMm;
        }
        if (e.minDistanceMm >= 0) {
            attendu.append(QStringLiteral("distance >= %1 mm").arg(nombre(e.minDistanceMm)));
            vu.append(QStringLiteral("distance %1 mm").arg(nombre(s.distanceMm)));
            ok = ok && s.distanceMm >= e.minDistanceMm;
        }
        if (e.maxTimeNs >= 0) {
            attendu.append(QStringLiteral("arrivee en <= %1").arg(secondes(e.maxTimeNs)));
            vu.append(arrivee < 0 ? QStringLiteral("pas arrive")
                                  : QStringLiteral("arrivee en %1 s").arg(nombre(arrivee, 3)));
            ok = ok && arrivee >= 0 && arrivee <= e.maxTimeNs / 1e9 + 1e-9;
        }
        if (e.maxOffLineNs >= 0) {
            attendu.append(QStringLiteral("hors ligne <= %1").arg(secondes(e.maxOffLineNs)));
            vu.append(QStringLiteral("hors ligne %1 s").arg(nombre(s.offLineS, 3)));
            ok = ok && s.offLineS <= e.maxOffLineNs / 1e9 + 1e-9;
        }
        if (ok)
            return true;
        echoue(e, attendu.join(QStringLiteral(", ")), vu.join(QStringLiteral(", ")));
        issue = Issue::Echoue;
        return false;
    }
    case Kind::Snapshot: {
        QString message;
        if (photographe && photographe(e.file, &message))
            return true;
        echoue(e, QStringLiteral("image %1 ecrite").arg(e.file),
               message.isEmpty() ? QStringLiteral("instantanes indisponibles") : message);
        issue = Issue::Echoue;
        return false;
    }
    }
    return true;
}
