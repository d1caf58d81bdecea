// SPDX-License-Identifier: GPL-3.0-or-later
#include "rapporthtml.h"
#include "statistiquesclasse.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>

// The class taken together: the spread of the points, each step's success, the rows a teacher
// must look at, in the HTML report and in CSV for spreadsheets.
class TestStatistiquesClasse : public QObject
{
    Q_OBJECT
private slots:
    void chiffres_data();
    void chiffres();
    void etapes();
    void csv_data();
    void csv();
    void pageClasse();
};

namespace {

// A graded run of two steps (2 and 3 points): which passed.
QJsonObject run(const QString &nom, bool premiere, bool seconde)
{
    const auto etape = [](int ligne, const char *label, bool reussie, double points) {
        return QJsonObject { { "line", ligne }, { "step", "wait-pin" }, { "label", label },
                             { "result", reussie ? "reussi" : "echoue" }, { "points", reussie ? points : 0.0 },
                             { "points_max", points } };
    };
    const double points = (premiere ? 2 : 0) + (seconde ? 3 : 0);
    return QJsonObject { { "firmware", "eleves/" + nom + "/" }, { "result", premiere && seconde ? "passed" : "failed" },
                         { "points", points }, { "points_max", 5 },
                         { "steps", QJsonArray { etape(5, "Vert", premiere, 2), etape(8, "Rouge", seconde, 3) } } };
}

QJsonObject absent(const QString &nom)
{
    return QJsonObject { { "firmware", "eleves/" + nom + "/" }, { "result", "failed" }, { "reason", "absent" },
                         { "message", "absent : aucun croquis dans ce dossier" }, { "points", 0 }, { "points_max", 5 } };
}

QList<QJsonObject> classe()
{
    QJsonObject double_ = run(QStringLiteral("alice"), true, true);
    double_.insert(QStringLiteral("duplicate_of"), QStringLiteral("eleves/alice/"));
    return { run(QStringLiteral("alice"), true, true), run(QStringLiteral("bob"), true, false),
             run(QStringLiteral("chloe"), false, false), absent(QStringLiteral("david")), double_ };
}

} // namespace

void TestStatistiquesClasse::chiffres_data()
{
    QTest::addColumn<QList<double>>("points");
    QTest::addColumn<double>("moyenne");
    QTest::addColumn<double>("mediane");
    QTest::addColumn<QList<int>>("histogramme"); // students per point, 0 to 5
    QTest::newRow("impair") << QList<double> { 5, 2, 0 } << 7.0 / 3 << 2.0 << QList<int> { 1, 0, 1, 0, 0, 1 };
    QTest::newRow("pair") << QList<double> { 5, 2, 0, 4 } << 11.0 / 4 << 3.0 << QList<int> { 1, 0, 1, 0, 1, 1 };
    // Half points fall in the class of the point below.
    QTest::newRow("demi-points") << QList<double> { 4.5, 4.5 } << 4.5 << 4.5 << QList<int> { 0, 0, 0, 0, 2, 0 };
}

void TestStatistiquesClasse::chiffres()
{
    QFETCH(QList<double>, points);
    QFETCH(double, moyenne);
    QFETCH(double, mediane);
    QFETCH(QList<int>, histogramme);
    QList<QJsonObject> rapports;
    for (const double p : points)
        rapports << QJsonObject { { "firmware", "x/" }, { "points", p }, { "points_max", 5 } };
    const StatistiquesClasse s = StatistiquesClasse::calcule(rapports);
    QCOMPARE(s.eleves, points.size());
    QCOMPARE(s.moyenne, moyenne);
    QCOMPARE(s.mediane, mediane);
    QCOMPARE(s.minimum, *std::min_element(points.begin(), points.end()));
    QCOMPARE(s.maximum, *std::max_element(points.begin(), points.end()));
    QList<int> vu;
    for (const StatistiquesClasse::Classe &c : s.histogramme)
        vu << c.eleves;
    QCOMPARE(vu, histogramme);
}

// Each student once (the duplicate left out), the absent one with 0 point and no step passed.
void TestStatistiquesClasse::etapes()
{
    const StatistiquesClasse s = StatistiquesClasse::calcule(classe());
    QCOMPARE(s.eleves, 4);
    QCOMPARE(s.doublons, 1);
    QCOMPARE(s.absents, 1);
    QCOMPARE(s.moyenne, (5.0 + 2.0) / 4);
    QCOMPARE(s.etapes.size(), 2);
    QCOMPARE(s.etapes[0].nom, QStringLiteral("Vert"));
    QCOMPARE(s.etapes[0].reussies, 2);
    QCOMPARE(s.etapes[0].echouees, 1);
    QCOMPARE(s.etapes[0].nonExecutees, 1);
    QCOMPARE(s.etapes[1].reussies, 1);
    QCOMPARE(s.plusEchouee, 1);
    // Twenty points and more: ten classes of a tenth of the total.
    const StatistiquesClasse large = StatistiquesClasse::calcule(
        { QJsonObject { { "points", 40 }, { "points_max", 40 } }, QJsonObject { { "points", 3 }, { "points_max", 40 } } });
    QCOMPARE(large.histogramme.size(), 10);
    QCOMPARE(large.histogramme.first().eleves, 1);
    QCOMPARE(large.histogramme.last().eleves, 1);
    QCOMPARE(large.histogramme.last().texte, QStringLiteral("36–40"));
}

void TestStatistiquesClasse::csv_data()
{
    QTest::addColumn<bool>("excel");
    QTest::addColumn<QByteArrayList>("lignes");
    QTest::newRow("csv") << false
                         << QByteArrayList { "statistique,valeur", "eleves,4", "moyenne,1.75", "mediane,1",
                                             "2,1", "5,1", "ligne,etape,points,reussie,echouee,non_executee,taux_reussite",
                                             "5,Vert,2,2,1,1,50" };
    QTest::newRow("excel") << true
                           << QByteArrayList { "\xEF\xBB\xBFstatistique;valeur", "moyenne;1,75", "mediane;1",
                                               "8;Rouge;3;1;2;1;25" };
}

void TestStatistiquesClasse::csv()
{
    QFETCH(bool, excel);
    QFETCH(QByteArrayList, lignes);
    const QByteArrayList vues = StatistiquesClasse::calcule(classe()).csv(excel).split('\n');
    for (const QByteArray &l : lignes)
        QVERIFY2(vues.contains(l), l.constData());
}

// The class page: figures, histogram, the step the class fails most, flagged rows.
void TestStatistiquesClasse::pageClasse()
{
    QTemporaryDir dossier;
    QString erreur;
    QVERIFY2(RapportHtml::ecris(dossier.path(), classe(), &erreur), qPrintable(erreur));
    QFile f(dossier.filePath(QStringLiteral("index.html")));
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QString page = QString::fromUtf8(f.readAll());
    for (const QString &attendu :
         { QStringLiteral("<h2>Statistiques de la classe</h2>"), QStringLiteral("1,75 / 5"),
           QStringLiteral("<svg"), QStringLiteral("Étape la moins réussie : « Rouge » (ligne 8), réussie par 1 élève(s) sur 4."),
           QStringLiteral("<span class=\"drapeau\">absent : aucun croquis</span>"),
           QStringLiteral("en double : eleves/alice/</span>"), QStringLiteral("<span class=\"echoue\">absent</span>") })
        QVERIFY2(page.contains(attendu), qPrintable(attendu));
}

QTEST_GUILESS_MAIN(TestStatistiquesClasse)
#include "tst_statistiquesclasse.moc"
