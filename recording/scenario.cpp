// SPDX-License-Identifier: GPL-3.0-or-later
#include "scenario.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <yaml-cpp/yaml.h>

#include <cmath>
#include <set>
#include <string>

namespace {

using Kind = ScenarioStep::Kind;
using Control = ScenarioStep::Control;

struct Refus
{
    int line;
    QString message;
};

int ligneDe(const YAML::Node &n, int secours)
{
    const int l = n.Mark().line;
    return l >= 0 ? l + 1 : secours;
}

[[noreturn]] void refuse(int line, const QString &message)
{
    throw Refus{line, message};
}

QString q(const std::string &s)
{
    return QString::fromStdString(s);
}

// A map's value for one key, with the line to blame when it is wrong.
struct Champ
{
    YAML::Node node;
    QString key;
    int line;
};

// Checks that a map holds only known keys, each once, and the required ones.
class Table
{
public:
    Table(const YAML::Node &map, int line, const QString &context, const QStringList &allowed,
          const QStringList &required)
        : ligne(line), contexte(context)
    {
        if (!map.IsMap())
            refuse(ligne, QStringLiteral("%1: table de cles attendue").arg(context));
        std::set<std::string> vues;
        for (auto it = map.begin(); it != map.end(); ++it) {
            const int l = ligneDe(it->first, line);
            if (!it->first.IsScalar())
                refuse(l, QStringLiteral("%1: cle invalide").arg(context));
            const std::string k = it->first.Scalar();
            if (!allowed.contains(q(k)))
                refuse(l, QStringLiteral("cle inconnue \"%1\" dans %2 (cles permises: %3)")
                              .arg(q(k), context, allowed.join(QStringLiteral(", "))));
            if (!vues.insert(k).second)
                refuse(l, QStringLiteral("cle \"%1\" en double dans %2").arg(q(k), context));
            champs.append({it->second, q(k), ligneDe(it->second, l)});
        }
        for (const QString &r : required) {
            if (!has(r))
                refuse(ligne, QStringLiteral("cle \"%1\" manquante dans %2").arg(r, context));
        }
    }

    bool has(const QString &key) const
    {
        for (const Champ &c : champs) {
            if (c.key == key)
                return true;
        }
        return false;
    }
    const Champ &operator[](const QString &key) const
    {
        for (const Champ &c : champs) {
            if (c.key == key)
                return c;
        }
        refuse(ligne, QStringLiteral("cle \"%1\" manquante dans %2").arg(key, contexte));
    }

private:
    QList<Champ> champs;
    int ligne;
    QString contexte;
};

[[noreturn]] void invalide(const Champ &c, const QString &attendu)
{
    const QString vu = c.node.IsScalar() ? q(c.node.Scalar()) : QStringLiteral("...");
    refuse(c.line, QStringLiteral("valeur invalide pour \"%1\": %2 (attendu %3)").arg(c.key, vu, attendu));
}

QString texte(const Champ &c, bool videPermis = false)
{
    if (!c.node.IsScalar() || (!videPermis && c.node.Scalar().empty()))
        invalide(c, QStringLiteral("un texte"));
    return q(c.node.Scalar());
}

double nombre(const Champ &c, double min, double max)
{
    bool ok = false;
    const double v = c.node.IsScalar() ? q(c.node.Scalar()).toDouble(&ok) : 0;
    if (!ok || !std::isfinite(v) || v < min || v > max)
        invalide(c, QStringLiteral("un nombre de %1 a %2").arg(min).arg(max));
    return v;
}

int entier(const Champ &c, int min, int max)
{
    bool ok = false;
    int v = 0;
    if (c.node.IsScalar()) {
        const QString s = q(c.node.Scalar()).trimmed();
        v = s.startsWith(QLatin1String("0x"), Qt::CaseInsensitive) ? s.mid(2).toInt(&ok, 16) : s.toInt(&ok, 10);
    }
    if (!ok || v < min || v > max)
        invalide(c, QStringLiteral("un entier de %1 a %2").arg(min).arg(max));
    return v;
}

qint64 duree(const Champ &c)
{
    const qint64 ns = c.node.IsScalar() ? parseDuration(q(c.node.Scalar())) : -1;
    if (ns < 0)
        invalide(c, QStringLiteral("une duree comme 500ms, 1.5s ou 2min"));
    return ns;
}

// One of two words (or 1 / 0, true / false) for a two-state value.
int etat(const Champ &c, const QString &un, const QString &zero)
{
    const QString s = c.node.IsScalar() ? q(c.node.Scalar()).trimmed().toLower() : QString();
    if (s == un || s == QLatin1String("1") || s == QLatin1String("true"))
        return 1;
    if (s == zero || s == QLatin1String("0") || s == QLatin1String("false"))
        return 0;
    invalide(c, QStringLiteral("%1 ou %2 (1 ou 0)").arg(un, zero));
}

// reset: pressed (held, 1), released (0), or pulse (2; 1 in the first scenarios).
int etatReset(const Champ &c)
{
    const QString s = c.node.IsScalar() ? q(c.node.Scalar()).trimmed().toLower() : QString();
    if (s == QLatin1String("pulse") || s == QLatin1String("1"))
        return 2;
    if (s == QLatin1String("pressed"))
        return 1;
    if (s == QLatin1String("released"))
        return 0;
    invalide(c, QStringLiteral("pressed, released ou pulse"));
}

bool booleen(const Champ &c)
{
    return etat(c, QStringLiteral("true"), QStringLiteral("false")) == 1;
}

int broche(const Champ &c)
{
    static const QRegularExpression forme(QStringLiteral("^(?:IO|GPIO)?([0-9]{1,2})$"),
                                          QRegularExpression::CaseInsensitiveOption);
    static const QList<int> valides = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11,
                                       12, 13, 14, 15, 16, 17, 18, 19, 21, 22, 23, 25,
                                       26, 27, 32, 33, 34, 35, 36, 37, 38, 39};
    const auto m = forme.match(c.node.IsScalar() ? q(c.node.Scalar()).trimmed() : QString());
    if (!m.hasMatch() || !valides.contains(m.captured(1).toInt()))
        invalide(c, QStringLiteral("une broche de l'ESP32 comme IO4"));
    return m.captured(1).toInt();
}

struct Forme
{
    const char *name;
    Kind kind;
};

const Forme formes[] = {
    {"delay", Kind::Delay},
    {"wait-serial", Kind::WaitSerial},
    {"write-serial", Kind::WriteSerial},
    {"set-control", Kind::SetControl},
    {"expect-pin", Kind::ExpectPin},
    {"wait-pin", Kind::WaitPin},
    {"expect-ledc", Kind::ExpectLedc},
    {"expect-lcd", Kind::ExpectLcd},
    {"wait-lcd", Kind::WaitLcd},
    {"expect-backlight", Kind::ExpectBacklight},
    {"expect-robot", Kind::ExpectRobot},
    {"snapshot", Kind::Snapshot},
};

QStringList nomsEtapes()
{
    QStringList l;
    for (const Forme &f : formes)
        l.append(QLatin1String(f.name));
    return l;
}

void lisLcd(const Champ &c, ScenarioStep &s, bool attente)
{
    QStringList permises = {QStringLiteral("line"), QStringLiteral("text")};
    if (attente)
        permises.append(QStringLiteral("timeout"));
    const Table t(c.node, c.line, c.key, permises, {QStringLiteral("line"), QStringLiteral("text")});
    s.lcdLine = entier(t[QStringLiteral("line")], 0, 1);
    s.text = texte(t[QStringLiteral("text")], true);
    if (s.text.size() > 16)
        invalide(t[QStringLiteral("text")], QStringLiteral("au plus 16 caracteres"));
    if (t.has(QStringLiteral("timeout")))
        s.timeoutNs = duree(t[QStringLiteral("timeout")]);
}

// snapshot: FILE.png, or {file, compare-with, tolerance, part}.
void lisInstantane(const Champ &c, ScenarioStep &s)
{
    const auto png = [](const Champ &f) {
        const QString t = texte(f);
        if (!t.endsWith(QLatin1String(".png"), Qt::CaseInsensitive))
            invalide(f, QStringLiteral("un fichier .png"));
        return t;
    };
    if (!c.node.IsMap()) {
        s.file = png(c);
        return;
    }
    const Table t(c.node, c.line, c.key,
                  {QStringLiteral("file"), QStringLiteral("compare-with"), QStringLiteral("tolerance"),
                   QStringLiteral("part")},
                  {QStringLiteral("file")});
    s.file = png(t[QStringLiteral("file")]);
    if (t.has(QStringLiteral("compare-with")))
        s.compareWith = png(t[QStringLiteral("compare-with")]);
    if (t.has(QStringLiteral("tolerance"))) {
        if (s.compareWith.isEmpty())
            refuse(t[QStringLiteral("tolerance")].line, QStringLiteral("\"tolerance\" sans \"compare-with\""));
        s.differingPercent = nombre(t[QStringLiteral("tolerance")], 0, 100);
    }
    if (t.has(QStringLiteral("part"))) {
        const Champ &p = t[QStringLiteral("part")];
        const QString v = texte(p).trimmed().toLower();
        if (v == QLatin1String("lcd"))
            s.part = ScenarioStep::Part::Lcd;
        else if (v == QLatin1String("board"))
            s.part = ScenarioStep::Part::Board;
        else if (v == QLatin1String("track"))
            s.part = ScenarioStep::Part::Track;
        else
            invalide(p, QStringLiteral("lcd, board ou track"));
    }
}

void lisBroche(const Champ &c, ScenarioStep &s, bool attente)
{
    QStringList permises = {QStringLiteral("pin"), QStringLiteral("value")};
    if (attente)
        permises.append(QStringLiteral("timeout"));
    const Table t(c.node, c.line, c.key, permises, {QStringLiteral("pin"), QStringLiteral("value")});
    s.gpio = broche(t[QStringLiteral("pin")]);
    s.level = entier(t[QStringLiteral("value")], 0, 1);
    if (t.has(QStringLiteral("timeout")))
        s.timeoutNs = duree(t[QStringLiteral("timeout")]);
}

void lisCommande(const Champ &c, ScenarioStep &s)
{
    const Table t(c.node, c.line, c.key, {QStringLiteral("part"), QStringLiteral("value")},
                  {QStringLiteral("part")});
    const Champ &part = t[QStringLiteral("part")];
    const QString p = texte(part).trimmed().toLower();
    static const QList<QPair<QString, Control>> parties = {
        {QStringLiteral("bp1"), Control::Bp1},     {QStringLiteral("bp2"), Control::Bp2},
        {QStringLiteral("bp3"), Control::Bp3},     {QStringLiteral("reset"), Control::Reset},
        {QStringLiteral("power"), Control::Power}, {QStringLiteral("pot"), Control::Pot},
        {QStringLiteral("jack"), Control::Jack},   {QStringLiteral("limit-switch"), Control::LimitSwitch},
    };
    bool trouve = false;
    for (const auto &e : parties) {
        if (e.first == p) {
            s.control = e.second;
            trouve = true;
        }
    }
    if (!trouve)
        invalide(part, QStringLiteral("bp1, bp2, bp3, reset, power, pot, jack ou limit-switch"));
    if (s.control == Control::Reset) {
        s.value = t.has(QStringLiteral("value")) ? etatReset(t[QStringLiteral("value")]) : 2;
        return;
    }
    const Champ &v = t[QStringLiteral("value")];
    switch (s.control) {
    case Control::Power:
        s.value = etat(v, QStringLiteral("on"), QStringLiteral("off"));
        break;
    case Control::Pot:
        s.value = entier(v, 0, 3300);
        break;
    case Control::Jack:
        s.value = etat(v, QStringLiteral("inserted"), QStringLiteral("pulled"));
        break;
    default:
        s.value = etat(v, QStringLiteral("pressed"), QStringLiteral("released"));
        break;
    }
}

void lisRobot(const Champ &c, ScenarioStep &s)
{
    const Table t(c.node, c.line, c.key,
                  {QStringLiteral("finished"), QStringLiteral("max-deviation"), QStringLiteral("distance"),
                   QStringLiteral("time"), QStringLiteral("off-line-time")},
                  {});
    if (t.has(QStringLiteral("finished"))) {
        s.checkFinished = true;
        s.finished = booleen(t[QStringLiteral("finished")]);
    }
    if (t.has(QStringLiteral("max-deviation")))
        s.maxDeviationMm = nombre(t[QStringLiteral("max-deviation")], 0, 1e6);
    if (t.has(QStringLiteral("distance")))
        s.minDistanceMm = nombre(t[QStringLiteral("distance")], 0, 1e7);
    if (t.has(QStringLiteral("time")))
        s.maxTimeNs = duree(t[QStringLiteral("time")]);
    if (t.has(QStringLiteral("off-line-time")))
        s.maxOffLineNs = duree(t[QStringLiteral("off-line-time")]);
    if (!s.checkFinished && s.maxDeviationMm < 0 && s.minDistanceMm < 0 && s.maxTimeNs < 0 && s.maxOffLineNs < 0)
        refuse(c.line, QStringLiteral("expect-robot sans condition (finished, max-deviation, distance, time, off-line-time)"));
}

// The keys a list item may hold beside its step.
bool cleDeNotation(const std::string &k)
{
    return k == "points" || k == "label" || k == "at";
}

void lisNotation(const YAML::Node &n, int ligne, ScenarioStep &s)
{
    for (auto it = n.begin(); it != n.end(); ++it) {
        const std::string k = it->first.IsScalar() ? it->first.Scalar() : std::string();
        const Champ c { it->second, q(k), ligneDe(it->second, ligne) };
        if (k == "points")
            s.points = nombre(c, 0, 1e6);
        else if (k == "label")
            s.label = texte(c).trimmed();
        else if (k == "at")
            s.atNs = duree(c);
    }
}

ScenarioStep lisEtape(const YAML::Node &n, int secours)
{
    const int ligne = ligneDe(n, secours);
    if (!n.IsMap() || n.size() == 0)
        refuse(ligne, QStringLiteral("etape attendue sous la forme \"- nom: parametres\""));
    // One step per item, with its points and label beside it.
    YAML::const_iterator it = n.end();
    for (auto k = n.begin(); k != n.end(); ++k) {
        const std::string cle = k->first.IsScalar() ? k->first.Scalar() : std::string();
        if (cleDeNotation(cle))
            continue;
        if (it != n.end())
            refuse(
                ligneDe(k->first, ligne),
                QStringLiteral("cle inconnue \"%1\": une seule etape par element de liste (indentation ?), "
                               "a cote d'elle seulement points, label et at")
                    .arg(q(cle)));
        it = k;
    }
    if (it == n.end())
        refuse(ligne, QStringLiteral("points, label ou at sans etape dans cet element de liste"));
    const QString nom = it->first.IsScalar() ? q(it->first.Scalar()) : QString();
    ScenarioStep s;
    s.line = ligne;
    bool trouve = false;
    for (const Forme &f : formes) {
        if (nom == QLatin1String(f.name)) {
            s.kind = f.kind;
            trouve = true;
        }
    }
    if (!trouve)
        refuse(ligne, QStringLiteral("cle inconnue \"%1\" (etapes permises: %2)").arg(nom, nomsEtapes().join(QStringLiteral(", "))));
    lisNotation(n, ligne, s);
    const Champ c{it->second, nom, ligneDe(it->second, ligne)};
    switch (s.kind) {
    case Kind::Delay:
        s.durationNs = duree(c);
        break;
    case Kind::WaitSerial:
        if (c.node.IsMap()) {
            const Table t(c.node, c.line, nom, {QStringLiteral("text"), QStringLiteral("timeout")},
                          {QStringLiteral("text")});
            s.text = texte(t[QStringLiteral("text")]);
            if (t.has(QStringLiteral("timeout")))
                s.timeoutNs = duree(t[QStringLiteral("timeout")]);
        } else {
            s.text = texte(c);
        }
        break;
    case Kind::WriteSerial:
        if (c.node.IsSequence()) {
            if (c.node.size() == 0)
                invalide(c, QStringLiteral("un texte ou une liste d'octets"));
            for (const YAML::Node &b : c.node)
                s.bytes.append(char(entier({b, nom, ligneDe(b, c.line)}, 0, 255)));
        } else {
            s.text = texte(c);
            s.bytes = s.text.toUtf8();
        }
        break;
    case Kind::SetControl:
        lisCommande(c, s);
        break;
    case Kind::ExpectPin:
    case Kind::WaitPin:
        lisBroche(c, s, s.kind == Kind::WaitPin);
        break;
    case Kind::ExpectLedc: {
        const Table t(c.node, c.line, nom,
                      {QStringLiteral("pin"), QStringLiteral("duty"), QStringLiteral("freq"),
                       QStringLiteral("tolerance")},
                      {QStringLiteral("pin")});
        s.gpio = broche(t[QStringLiteral("pin")]);
        if (t.has(QStringLiteral("duty")))
            s.dutyPercent = nombre(t[QStringLiteral("duty")], 0, 100);
        if (t.has(QStringLiteral("freq")))
            s.frequencyHz = nombre(t[QStringLiteral("freq")], 0, 40e6);
        if (t.has(QStringLiteral("tolerance")))
            s.tolerancePercent = nombre(t[QStringLiteral("tolerance")], 0, 100);
        if (s.dutyPercent < 0 && s.frequencyHz < 0)
            refuse(c.line, QStringLiteral("expect-ledc sans duty ni freq"));
        break;
    }
    case Kind::ExpectLcd:
    case Kind::WaitLcd:
        lisLcd(c, s, s.kind == Kind::WaitLcd);
        break;
    case Kind::ExpectBacklight: {
        const QStringList rgb = {QStringLiteral("r"), QStringLiteral("g"), QStringLiteral("b")};
        const Table t(c.node, c.line, nom, rgb, rgb);
        s.red = entier(t[QStringLiteral("r")], 0, 255);
        s.green = entier(t[QStringLiteral("g")], 0, 255);
        s.blue = entier(t[QStringLiteral("b")], 0, 255);
        break;
    }
    case Kind::ExpectRobot:
        lisRobot(c, s);
        break;
    case Kind::Snapshot:
        lisInstantane(c, s);
        break;
    }
    return s;
}

void lisPlace(const Champ &c, Scenario &sc)
{
    QStringList parts;
    if (c.node.IsSequence()) {
        for (const YAML::Node &v : c.node)
            parts.append(v.IsScalar() ? q(v.Scalar()) : QString());
    } else if (c.node.IsScalar()) {
        parts = q(c.node.Scalar()).split(QLatin1Char(','));
    }
    bool ok = parts.size() == 3;
    double v[3] = {0, 0, 0};
    for (int i = 0; ok && i < 3; ++i) {
        v[i] = parts[i].trimmed().toDouble(&ok);
        ok = ok && std::isfinite(v[i]);
    }
    if (!ok)
        invalide(c, QStringLiteral("X,Y,DEG en mm et degres"));
    sc.hasPlace = true;
    sc.placeX = v[0];
    sc.placeY = v[1];
    sc.placeDeg = v[2];
}

} // namespace

QString ScenarioStep::kindName() const
{
    for (const Forme &f : formes) {
        if (f.kind == kind)
            return QLatin1String(f.name);
    }
    return QString();
}

bool Scenario::hasPoints() const
{
    for (const ScenarioStep &s : steps) {
        if (s.points >= 0)
            return true;
    }
    return false;
}

double Scenario::totalPoints() const
{
    double total = 0;
    for (const ScenarioStep &s : steps)
        total += qMax(0.0, s.points);
    return total;
}

bool Scenario::parse(const QByteArray &text, const QString &fileName, Scenario *out, QString *error)
{
    Scenario sc;
    sc.fileName = fileName;
    const QDir dossier = QFileInfo(fileName).absoluteDir();
    try {
        YAML::Node racine;
        try {
            racine = YAML::Load(text.toStdString());
        } catch (const YAML::Exception &e) {
            refuse(e.mark.line >= 0 ? e.mark.line + 1 : 1,
                   QStringLiteral("YAML invalide: %1").arg(q(e.msg)));
        }
        if (!racine || racine.IsNull())
            refuse(1, QStringLiteral("scenario vide"));
        const Table t(racine, 1, QStringLiteral("le scenario"),
                      { QStringLiteral("name"), QStringLiteral("version"), QStringLiteral("robot"),
                        QStringLiteral("track"), QStringLiteral("place"), QStringLiteral("timeout"),
                        QStringLiteral("mode"), QStringLiteral("steps") },
                      { QStringLiteral("name"), QStringLiteral("version"), QStringLiteral("steps") });
        sc.name = texte(t[QStringLiteral("name")]);
        const Champ &version = t[QStringLiteral("version")];
        if (!version.node.IsScalar() || q(version.node.Scalar()).trimmed() != QLatin1String("1"))
            invalide(version, QStringLiteral("1, la seule version connue"));
        if (t.has(QStringLiteral("robot")))
            sc.robot = QDir::cleanPath(dossier.absoluteFilePath(texte(t[QStringLiteral("robot")])));
        if (t.has(QStringLiteral("track")))
            sc.track = QDir::cleanPath(dossier.absoluteFilePath(texte(t[QStringLiteral("track")])));
        if (t.has(QStringLiteral("place")))
            lisPlace(t[QStringLiteral("place")], sc);
        if (t.has(QStringLiteral("timeout")))
            sc.timeoutNs = duree(t[QStringLiteral("timeout")]);
        if (t.has(QStringLiteral("mode"))) {
            const Champ &mode = t[QStringLiteral("mode")];
            if (texte(mode).trimmed() != QLatin1String("note"))
                invalide(mode, QStringLiteral("note (chaque etape notee, meme apres un echec)"));
            sc.modeNote = true;
        }
        const Champ &etapes = t[QStringLiteral("steps")];
        if (!etapes.node.IsSequence())
            invalide(etapes, QStringLiteral("une liste d'etapes"));
        qint64 ancre = -1;
        for (const YAML::Node &e : etapes.node) {
            sc.steps.append(lisEtape(e, etapes.line));
            // Anchors follow the steps' order: an earlier instant after a later one is a typo.
            const ScenarioStep &s = sc.steps.constLast();
            if (s.atNs >= 0 && s.atNs < ancre)
                refuse(s.line, QStringLiteral("at: %1 s avant l'instant d'une etape precedente (%2 s)")
                                   .arg(s.atNs / 1e9, 0, 'f', 3)
                                   .arg(ancre / 1e9, 0, 'f', 3));
            ancre = qMax(ancre, s.atNs);
        }
        // Reference pictures sit beside the scenario.
        for (ScenarioStep &s : sc.steps) {
            if (!s.compareWith.isEmpty())
                s.compareWith = QDir::cleanPath(dossier.absoluteFilePath(s.compareWith));
        }
    } catch (const Refus &r) {
        if (error)
            *error = QStringLiteral("%1:%2: %3").arg(fileName).arg(r.line).arg(r.message);
        return false;
    } catch (const YAML::Exception &e) {
        if (error)
            *error = QStringLiteral("%1:%2: YAML invalide: %3").arg(fileName).arg(e.mark.line + 1).arg(q(e.msg));
        return false;
    }
    if (out)
        *out = sc;
    return true;
}

bool Scenario::load(const QString &fileName, Scenario *out, QString *error)
{
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("%1: scenario illisible: %2").arg(fileName, f.errorString());
        return false;
    }
    return parse(f.readAll(), fileName, out, error);
}
