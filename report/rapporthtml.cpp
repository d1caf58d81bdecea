// SPDX-License-Identifier: GPL-3.0-or-later
#include "rapporthtml.h"

#include "imageparcours.h"
#include "piste.h"
#include "retour.h"
#include "statistiquesclasse.h"
#include "trajectoire.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>

#include <memory>

namespace {

const char *const style = R"(<style>
body{font-family:sans-serif;margin:1.5em;color:#222;max-width:1100px}
h1{font-size:1.5em;margin-bottom:.2em}h2{font-size:1.15em;margin-top:1.6em;border-bottom:1px solid #ccc}
table{border-collapse:collapse;margin:.5em 0}th,td{border:1px solid #ccc;padding:.3em .6em;text-align:left}
th{background:#eef;cursor:pointer;user-select:none}td.n{text-align:right;font-variant-numeric:tabular-nums}
tr:nth-child(even) td{background:#fafafa}
.reussi{color:#080;font-weight:bold}.echoue{color:#b00;font-weight:bold}.erreur{color:#a50;font-weight:bold}
.nonexec{color:#777}pre{background:#f4f4f4;padding:.7em;overflow:auto;white-space:pre-wrap}
img{max-width:100%;border:1px solid #ccc}figure{display:inline-block;margin:.4em;vertical-align:top}
figcaption{font-size:.9em;color:#444}.petit{color:#666;font-size:.9em}
.retard{display:block;color:#a50;font-size:.9em;margin-top:.2em}
.drapeau{background:#fde2b8;color:#7a4300;border-radius:3px;padding:0 .35em;margin-left:.4em;font-size:.85em}
.stats td{min-width:4em}.barre{display:inline-block;height:.8em;background:#6a8fd0;vertical-align:middle}
.pire td{background:#fde8e8!important}svg text{font:11px sans-serif;fill:#333}
</style>
)";

// Sorts the table by the clicked header: numbers by value (data-v), text in French order.
const char *const script = R"(<script>
document.querySelectorAll('th').forEach(function(th,col){th.addEventListener('click',function(){
var tb=th.closest('table').tBodies[0],rows=Array.from(tb.rows),asc=th.dataset.asc!=='1';
th.closest('tr').querySelectorAll('th').forEach(function(h){delete h.dataset.asc;});th.dataset.asc=asc?'1':'0';
function v(r){var c=r.cells[col];return c.dataset.v!==undefined?c.dataset.v:c.textContent;}
rows.sort(function(a,b){var x=v(a),y=v(b),nx=parseFloat(x),ny=parseFloat(y),d;
d=(!isNaN(nx)&&!isNaN(ny))?nx-ny:x.localeCompare(y,'fr');return asc?d:-d;});
rows.forEach(function(r){tb.appendChild(r);});});});
</script>
)";

QString h(const QString &t)
{
    return t.toHtmlEscaped();
}

QString entete(const QString &titre)
{
    return QStringLiteral("<!DOCTYPE html>\n<html lang=\"fr\"><head><meta "
                          "charset=\"utf-8\">\n<title>%1</title>\n%2</head><body>\n")
        .arg(h(titre), QString::fromUtf8(style));
}

QString verdict(const QJsonObject &r)
{
    const QString resultat = r.value(QStringLiteral("result")).toString();
    if (r.value(QStringLiteral("reason")).toString() == QLatin1String("absent"))
        return QStringLiteral("<span class=\"echoue\">absent</span>");
    if (resultat == QLatin1String("passed"))
        return QStringLiteral("<span class=\"reussi\">réussi</span>");
    if (resultat == QLatin1String("failed"))
        return QStringLiteral("<span class=\"echoue\">échoué</span>");
    return QStringLiteral("<span class=\"erreur\">erreur</span>");
}

// A numeric cell sorted by value; "-" (sorted last) when the value is absent.
QString cellule(const QJsonValue &v, int decimales)
{
    if (!v.isDouble() || v.toDouble() < 0)
        return QStringLiteral("<td class=\"n\" data-v=\"1e99\">-</td>");
    return QStringLiteral("<td class=\"n\" data-v=\"%1\">%2</td>")
        .arg(v.toDouble())
        .arg(QString::number(v.toDouble(), 'f', decimales));
}

QString pointsTexte(const QJsonObject &r)
{
    if (!r.contains(QStringLiteral("points_max")))
        return QString();
    return QStringLiteral("%1 / %2").arg(
        RetourEleve::points(r.value(QStringLiteral("points")).toDouble()),
        RetourEleve::points(r.value(QStringLiteral("points_max")).toDouble()));
}

bool ecrisFichier(const QString &chemin, const QByteArray &contenu, QString *erreur)
{
    QSaveFile f(chemin);
    if (f.open(QIODevice::WriteOnly) && f.write(contenu) == contenu.size() && f.commit())
        return true;
    if (erreur)
        *erreur = QStringLiteral("impossible d'écrire %1 : %2")
                      .arg(QDir::toNativeSeparators(chemin), f.errorString());
    return false;
}

// Marks on a row the teacher should look at: a folder without a sketch, a student given twice.
QString drapeaux(const QJsonObject &r)
{
    QString t;
    if (r.value(QStringLiteral("reason")).toString() == QLatin1String("absent"))
        t += QStringLiteral("<span class=\"drapeau\">absent : aucun croquis</span>");
    if (r.contains(QStringLiteral("duplicate_of")))
        t += QStringLiteral("<span class=\"drapeau\" title=\"compté une seule fois dans les statistiques\">"
                            "en double : %1</span>")
                 .arg(h(r.value(QStringLiteral("duplicate_of")).toString()));
    return t;
}

QString nombreFr(double v)
{
    return RetourEleve::points(v).replace(QLatin1Char('.'), QLatin1Char(','));
}

// The histogram of the points as an inline picture: one bar per class, its count above it.
QString histogramme(const StatistiquesClasse &s)
{
    int plus = 1;
    for (const StatistiquesClasse::Classe &c : s.histogramme)
        plus = qMax(plus, c.eleves);
    const int largeur = 34, hauteur = 120, marge = 18;
    const int n = int(s.histogramme.size());
    QString t = QStringLiteral("<svg width=\"%1\" height=\"%2\" role=\"img\" aria-label=\"Histogramme des points\">")
                    .arg(n * largeur + 10)
                    .arg(hauteur + 2 * marge + 14);
    for (int k = 0; k < n; ++k) {
        const StatistiquesClasse::Classe &c = s.histogramme[k];
        const int hb = c.eleves * hauteur / plus;
        const int x = 5 + k * largeur;
        t += QStringLiteral("<rect x=\"%1\" y=\"%2\" width=\"%3\" height=\"%4\" fill=\"#6a8fd0\"/>")
                 .arg(x + 2)
                 .arg(marge + hauteur - hb)
                 .arg(largeur - 4)
                 .arg(hb);
        if (c.eleves > 0)
            t += QStringLiteral("<text x=\"%1\" y=\"%2\" text-anchor=\"middle\">%3</text>")
                     .arg(x + largeur / 2)
                     .arg(marge + hauteur - hb - 4)
                     .arg(c.eleves);
        t += QStringLiteral("<text x=\"%1\" y=\"%2\" text-anchor=\"middle\">%3</text>")
                 .arg(x + largeur / 2)
                 .arg(marge + hauteur + 14)
                 .arg(h(c.texte));
    }
    t += QStringLiteral("<text x=\"5\" y=\"%1\">points (nombre d'élèves au-dessus de chaque barre)</text></svg>\n")
             .arg(hauteur + 2 * marge + 10);
    return t;
}

QString tableEtapesClasse(const StatistiquesClasse &s)
{
    QString t = QStringLiteral("<h2>Réussite de chaque étape</h2>\n");
    if (s.plusEchouee >= 0) {
        const StatistiquesClasse::Etape &e = s.etapes[s.plusEchouee];
        t += QStringLiteral("<p>Étape la moins réussie : « %1 » (ligne %2), réussie par %3 élève(s) sur %4.</p>\n")
                 .arg(h(e.nom))
                 .arg(e.ligne)
                 .arg(e.reussies)
                 .arg(e.reussies + e.echouees + e.nonExecutees);
    }
    t += QStringLiteral("<table id=\"etapes\"><thead><tr><th>Ligne</th><th>Étape</th><th>Points</th><th>Réussie</th>"
                        "<th>Échouée</th><th>Non exécutée</th><th>Taux de réussite</th></tr></thead><tbody>\n");
    for (qsizetype k = 0; k < s.etapes.size(); ++k) {
        const StatistiquesClasse::Etape &e = s.etapes[k];
        const double taux = e.taux() * 100.0;
        t += QStringLiteral("<tr%1><td class=\"n\">%2</td><td>%3</td><td class=\"n\">%4</td><td class=\"n\">%5</td>"
                            "<td class=\"n\">%6</td><td class=\"n\">%7</td><td data-v=\"%8\"><span class=\"barre\" "
                            "style=\"width:%9px\"></span> %10 %</td></tr>\n")
                 .arg(k == s.plusEchouee ? QStringLiteral(" class=\"pire\"") : QString())
                 .arg(e.ligne)
                 .arg(h(e.nom), e.pointsMax >= 0 ? nombreFr(e.pointsMax) : QStringLiteral("-"))
                 .arg(e.reussies)
                 .arg(e.echouees)
                 .arg(e.nonExecutees)
                 .arg(taux)
                 .arg(qRound(taux))
                 .arg(QString::number(taux, 'f', 0));
    }
    return t + QStringLiteral("</tbody></table>\n");
}

QString statistiques(const QList<QJsonObject> &rapports)
{
    const StatistiquesClasse s = StatistiquesClasse::calcule(rapports);
    QString t;
    if (s.pointsMax >= 0) {
        t += QStringLiteral("<h2>Statistiques de la classe</h2>\n<table class=\"stats\"><thead><tr><th>Élèves</th>"
                            "<th>Moyenne</th><th>Médiane</th><th>Minimum</th><th>Maximum</th></tr></thead><tbody><tr>"
                            "<td class=\"n\">%1</td><td class=\"n\">%2 / %6</td><td class=\"n\">%3</td>"
                            "<td class=\"n\">%4</td><td class=\"n\">%5</td></tr></tbody></table>\n")
                 .arg(s.eleves)
                 .arg(nombreFr(s.moyenne), nombreFr(s.mediane), nombreFr(s.minimum), nombreFr(s.maximum),
                      nombreFr(s.pointsMax));
        if (s.absents > 0 || s.doublons > 0)
            t += QStringLiteral("<p class=\"petit\">%1 absent(s) compté(s) avec 0 point ; %2 ligne(s) en double "
                                "comptée(s) une seule fois.</p>\n")
                     .arg(s.absents)
                     .arg(s.doublons);
        t += histogramme(s);
    }
    if (!s.etapes.isEmpty())
        t += tableEtapesClasse(s);
    return t;
}

QString tableClasse(const QList<QJsonObject> &rapports, const QStringList &ids)
{
    bool avecPoints = false;
    for (const QJsonObject &r : rapports)
        avecPoints = avecPoints || r.contains(QStringLiteral("points_max"));
    QString t = QStringLiteral("<table id=\"classe\"><thead><tr><th>Nom</th>");
    if (avecPoints)
        t += QStringLiteral("<th>Points</th>");
    t += QStringLiteral("<th>Verdict</th><th>Distance (mm)</th><th>Écart max (mm)</th><th>Arrivée (s)</th>"
                        "<th>Temps simulé (s)</th><th>Message</th></tr></thead><tbody>\n");
    for (qsizetype i = 0; i < rapports.size(); ++i) {
        const QJsonObject &r = rapports[i];
        const QJsonObject s = r.value(QStringLiteral("score")).toObject();
        t += QStringLiteral("<tr><td><a href=\"%1/index.html\">%2</a>%3</td>")
                 .arg(ids[i], h(RetourEleve::nom(r.value(QStringLiteral("firmware")).toString())), drapeaux(r));
        if (avecPoints)
            t += QStringLiteral("<td class=\"n\" data-v=\"%1\">%2</td>")
                     .arg(r.value(QStringLiteral("points")).toDouble(-1))
                     .arg(h(pointsTexte(r)));
        t += QStringLiteral("<td>%1</td>").arg(verdict(r))
            + cellule(s.value(QStringLiteral("distance_mm")), 0)
            + cellule(s.value(QStringLiteral("max_deviation_mm")), 1)
            + cellule(s.value(QStringLiteral("finish_after_jack_s")), 2)
            + cellule(r.value(QStringLiteral("simulated_s")), 3)
            + QStringLiteral("<td>%1</td></tr>\n").arg(h(r.value(QStringLiteral("message")).toString()));
    }
    return t + QStringLiteral("</tbody></table>\n");
}

QString pageClasse(const QList<QJsonObject> &rapports, const QStringList &ids)
{
    int reussis = 0, echoues = 0;
    for (const QJsonObject &r : rapports) {
        const QString resultat = r.value(QStringLiteral("result")).toString();
        reussis += resultat == QLatin1String("passed");
        echoues += resultat == QLatin1String("failed");
    }
    QString scenario;
    for (const QJsonObject &r : rapports)
        scenario = scenario.isEmpty() ? r.value(QStringLiteral("scenario")).toString() : scenario;
    QString p = entete(QStringLiteral("Résultats de la classe"));
    p += QStringLiteral("<h1>Résultats de la classe</h1>\n<p>%1%2 programmes : %3 réussi(s), %4 échoué(s), "
                        "%5 en erreur. "
                        "<span class=\"petit\">Cliquer sur un titre de colonne pour trier.</span></p>\n")
             .arg(scenario.isEmpty() ? QString() : QStringLiteral("Scénario « %1 » — ").arg(h(scenario)))
             .arg(rapports.size())
             .arg(reussis)
             .arg(echoues)
             .arg(rapports.size() - reussis - echoues);
    return p + tableClasse(rapports, ids) + statistiques(rapports) + QString::fromUtf8(script)
        + QStringLiteral("</body></html>\n");
}

} // namespace

namespace {

// What a step saw, and when it ran later than its place in the scenario, why.
QString vuEtape(const QJsonObject &e)
{
    const QString retard = RetourEleve::retard(e);
    return h(e.value(QStringLiteral("seen")).toString())
        + (retard.isEmpty() ? QString()
                            : QStringLiteral("<span class=\"retard\">⚠ %1</span>").arg(h(retard)));
}

QString tableEtapes(const QJsonArray &etapes)
{
    QString t
        = QStringLiteral("<table><thead><tr><th>Ligne</th><th>Étape</th><th>Intitulé</th><th>Résultat</th>"
                         "<th>Attendu</th><th>Vu</th><th>Points</th><th>Vérifiée à (s)</th></tr></thead><tbody>\n");
    for (const QJsonValue &v : etapes) {
        const QJsonObject e = v.toObject();
        const QString resultat = e.value(QStringLiteral("result")).toString();
        const QString etat = resultat == QLatin1String("reussi")
            ? QStringLiteral("<span class=\"reussi\">réussie</span>")
            : resultat == QLatin1String("echoue")
            ? QStringLiteral("<span class=\"echoue\">échouée</span>")
            : QStringLiteral("<span class=\"nonexec\">non exécutée</span>");
        const QString points = e.contains(QStringLiteral("points_max")) ? QStringLiteral("%1/%2").arg(
                                   RetourEleve::points(e.value(QStringLiteral("points")).toDouble()),
                                   RetourEleve::points(e.value(QStringLiteral("points_max")).toDouble()))
                                                                        : QString();
        t += QStringLiteral(
                 "<tr><td class=\"n\">%1</td><td>%2</td><td>%3</td><td>%4</td><td>%5</td><td>%6</td>"
                 "<td class=\"n\">%7</td>")
                 .arg(e.value(QStringLiteral("line")).toInt())
                 .arg(h(e.value(QStringLiteral("step")).toString()),
                      h(e.value(QStringLiteral("label")).toString()), etat,
                      h(e.value(QStringLiteral("expected")).toString()), vuEtape(e), points)
            + cellule(e.value(QStringLiteral("at_s")), 3) + QStringLiteral("</tr>\n");
    }
    return t + QStringLiteral("</tbody></table>\n");
}

QString tableRobot(const QJsonObject &s)
{
    const std::pair<const char *, QString> lignes[] = {
        { "distance_mm", QStringLiteral("Distance le long de la ligne (mm)") },
        { "finish_after_jack_s", QStringLiteral("Arrivée après le retrait du jack (s)") },
        { "max_deviation_mm", QStringLiteral("Écart maximal au scotch (mm)") },
        { "rms_deviation_mm", QStringLiteral("Écart moyen, quadratique (mm)") },
        { "off_line_s", QStringLiteral("Temps sans scotch sous les capteurs (s)") },
        { "markers_crossed", QStringLiteral("Marqueurs franchis") },
        { "obstacles_touched", QStringLiteral("Obstacles touchés") },
        { "battery_used_percent", QStringLiteral("Batterie utilisée (%)") },
    };
    QString t = QStringLiteral("<table><tbody>\n");
    for (const auto &[cle, nom] : lignes) {
        const QJsonValue v = s.value(QLatin1String(cle));
        t += QStringLiteral("<tr><td>%1</td><td class=\"n\">%2</td></tr>\n")
                 .arg(nom, v.isDouble() ? QString::number(v.toDouble(), 'g', 6) : QStringLiteral("-"));
    }
    return t + QStringLiteral("</tbody></table>\n");
}

// Copies a picture named by a report into the page's folder; its new name, empty when absent.
QString copieImage(const QString &source, const QString &dossier, const QString &nom)
{
    if (source.isEmpty() || !QFileInfo(source).isFile())
        return QString();
    const QString cible = QDir(dossier).filePath(nom);
    QFile::remove(cible);
    return QFile::copy(source, cible) ? nom : QString();
}

QString figure(const QString &image, const QString &legende)
{
    return image.isEmpty()
        ? QString()
        : QStringLiteral(
              "<figure><a href=\"%1\"><img src=\"%1\" alt=\"%2\"></a><figcaption>%2</figcaption></figure>\n")
              .arg(image, h(legende));
}

QString instantanes(const QJsonArray &liste, const QString &dossier)
{
    QString t;
    int n = 0;
    for (const QJsonValue &v : liste) {
        const QJsonObject o = v.toObject();
        ++n;
        const QString image = copieImage(o.value(QStringLiteral("file")).toString(), dossier,
                                         QStringLiteral("instantane-%1.png").arg(n));
        const QString reference = copieImage(o.value(QStringLiteral("compare_with")).toString(), dossier,
                                             QStringLiteral("reference-%1.png").arg(n));
        const QString difference = copieImage(o.value(QStringLiteral("diff_file")).toString(), dossier,
                                              QStringLiteral("difference-%1.png").arg(n));
        t += QStringLiteral("<h3>%1 (ligne %2)</h3>\n")
                 .arg(h(QFileInfo(o.value(QStringLiteral("file")).toString()).fileName()))
                 .arg(o.value(QStringLiteral("line")).toInt());
        if (o.contains(QStringLiteral("differing_percent")))
            t += QStringLiteral("<p>%1 % des pixels diffèrent de la référence (tolérance %2 %) : %3</p>\n")
                     .arg(QString::number(o.value(QStringLiteral("differing_percent")).toDouble(), 'f', 2),
                          QString::number(o.value(QStringLiteral("tolerance_percent")).toDouble(), 'g', 4),
                          o.value(QStringLiteral("result")).toString() == QLatin1String("reussi")
                              ? QStringLiteral("<span class=\"reussi\">accepté</span>")
                              : QStringLiteral("<span class=\"echoue\">refusé</span>"));
        t += figure(image, QStringLiteral("obtenu")) + figure(reference, QStringLiteral("référence"))
            + figure(difference, QStringLiteral("différences en rouge"));
        if (image.isEmpty())
            t += QStringLiteral("<p class=\"petit\">Image absente.</p>\n");
    }
    return t;
}

} // namespace

namespace {

// Loaded tracks by file, shared by the firmwares that ran on them.
class Pistes
{
public:
    const Piste *piste(const QString &fichier)
    {
        auto &p = charges[fichier];
        if (!p) {
            p = std::make_shared<Piste>();
            if (!p->open(fichier.isEmpty() ? QStringLiteral(":/piste001.pis") : fichier))
                p.reset(new Piste);
        }
        return p.get();
    }

private:
    QHash<QString, std::shared_ptr<Piste>> charges;
};

QString sectionRobot(const QJsonObject &r, const QString &dossier, Pistes &pistes)
{
    const QJsonObject s = r.value(QStringLiteral("score")).toObject();
    if (s.isEmpty())
        return QString();
    QString t = QStringLiteral("<h2>Robot</h2>\n") + tableRobot(s);
    const Trajectoire traj = Trajectoire::depuisJson(r.value(QStringLiteral("trajectory")).toObject());
    if (traj.estVide())
        return t;
    const Piste *piste = pistes.piste(r.value(QStringLiteral("track")).toString());
    if (ImageParcours::parcours(*piste, traj)
            .save(QDir(dossier).filePath(QStringLiteral("parcours.png")), "PNG"))
        t += figure(QStringLiteral("parcours.png"), QStringLiteral("Parcours du robot sur la piste"));
    if (ImageParcours::courbes(traj).save(QDir(dossier).filePath(QStringLiteral("courbes.png")), "PNG"))
        t += figure(QStringLiteral("courbes.png"), QStringLiteral("Écart au scotch et vitesse des roues"));
    return t;
}

QString pageFirmware(const QJsonObject &r, const QString &dossier, const QString &retour, Pistes &pistes)
{
    const QString firmware = r.value(QStringLiteral("firmware")).toString();
    const QString nom = RetourEleve::nom(firmware);
    QString p = entete(nom);
    p += QStringLiteral(
             "<p><a href=\"../index.html\">← Classe</a></p>\n<h1>%1</h1>\n<p class=\"petit\">%2</p>\n")
             .arg(h(nom), h(firmware));
    const QString points = pointsTexte(r);
    p += QStringLiteral("<p>Verdict : %1%2</p>\n")
             .arg(verdict(r),
                  points.isEmpty() ? QString() : QStringLiteral(" — <b>%1 points</b>").arg(h(points)));
    p += QStringLiteral(
             "<h2>Retour</h2>\n<pre>%1</pre>\n<p class=\"petit\"><a href=\"retour.txt\">retour.txt</a></p>\n")
             .arg(h(retour));
    const QJsonArray etapes = r.value(QStringLiteral("steps")).toArray();
    if (!etapes.isEmpty())
        p += QStringLiteral("<h2>Étapes</h2>\n") + tableEtapes(etapes);
    p += sectionRobot(r, dossier, pistes);
    const QJsonArray photos = r.value(QStringLiteral("snapshots")).toArray();
    if (!photos.isEmpty())
        p += QStringLiteral("<h2>Instantanés</h2>\n") + instantanes(photos, dossier);
    p += QStringLiteral("<h2>Fin de la sortie série</h2>\n<pre>%1</pre>\n")
             .arg(h(r.value(QStringLiteral("serial_tail")).toString()));
    return p + QString::fromUtf8(script) + QStringLiteral("</body></html>\n");
}

} // namespace

QStringList RapportHtml::identifiants(const QList<QJsonObject> &rapports)
{
    static const QRegularExpression accents(QStringLiteral("\\p{Mn}"));
    static const QRegularExpression interdit(QStringLiteral("[^A-Za-z0-9_.-]+"));
    QStringList ids;
    QSet<QString> pris;
    for (const QJsonObject &r : rapports) {
        QString base = RetourEleve::nom(r.value(QStringLiteral("firmware")).toString())
                           .normalized(QString::NormalizationForm_KD)
                           .remove(accents)
                           .replace(interdit, QStringLiteral("_"));
        while (base.startsWith(QLatin1Char('.')))
            base.remove(0, 1);
        if (base.isEmpty() || base.compare(QLatin1String("index.html"), Qt::CaseInsensitive) == 0)
            base = QStringLiteral("firmware");
        QString id = base;
        for (int n = 2; pris.contains(id.toLower()); ++n)
            id = QStringLiteral("%1-%2").arg(base).arg(n);
        pris.insert(id.toLower());
        ids << id;
    }
    return ids;
}

bool RapportHtml::ecris(const QString &dossier, const QList<QJsonObject> &rapports, QString *erreur)
{
    if (!QDir().mkpath(dossier)) {
        if (erreur)
            *erreur
                = QStringLiteral("impossible de créer le dossier %1").arg(QDir::toNativeSeparators(dossier));
        return false;
    }
    const QStringList ids = identifiants(rapports);
    Pistes pistes;
    for (qsizetype i = 0; i < rapports.size(); ++i) {
        const QString sous = QDir(dossier).filePath(ids[i]);
        if (!QDir().mkpath(sous)) {
            if (erreur)
                *erreur
                    = QStringLiteral("impossible de créer le dossier %1").arg(QDir::toNativeSeparators(sous));
            return false;
        }
        const QString retour = RetourEleve::texte(rapports[i]);
        if (!ecrisFichier(QDir(sous).filePath(QStringLiteral("retour.txt")), retour.toUtf8(), erreur)
            || !ecrisFichier(QDir(sous).filePath(QStringLiteral("index.html")),
                             pageFirmware(rapports[i], sous, retour, pistes).toUtf8(), erreur))
            return false;
    }
    return ecrisFichier(QDir(dossier).filePath(QStringLiteral("index.html")),
                        pageClasse(rapports, ids).toUtf8(), erreur);
}
