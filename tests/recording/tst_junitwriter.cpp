// SPDX-License-Identifier: GPL-3.0-or-later
#include "junitwriter.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

namespace {

QList<JunitCase> troisCas()
{
    JunitCase ok;
    ok.name = QStringLiteral("eleves/alice/firmware.bin");
    ok.timeS = 98.5;
    ok.serialTail = "Pret\nObstacle !\n";
    JunitCase echec;
    echec.name = QStringLiteral("eleves/bob & co/firmware.bin");
    echec.timeS = 30;
    echec.result = JunitCase::Result::Failed;
    echec.step = QStringLiteral("wait-serial (ligne 12)");
    echec.message = QStringLiteral("attendu \"Obstacle !\" avant 150 s, vu <rien>");
    // Control bytes and broken UTF-8 straight from a firmware.
    echec.serialTail = QByteArray("Pr\xc3\xaat\x07\x00 ]]> \xff\xfe fin\n", 20);
    JunitCase plante;
    plante.name = QStringLiteral("eleves/eve/firmware.bin");
    plante.timeS = 0.25;
    plante.result = JunitCase::Result::Error;
    plante.message = QStringLiteral("le firmware a plante");
    plante.serialTail = "Guru Meditation Error\n";
    return {ok, echec, plante};
}

// What a CI server reads: the suite counts, and per case its result and texts.
struct Lu
{
    QString erreur;
    QMap<QString, QString> suite;
    QStringList noms, classes, resultats, textes;
    QList<QMap<QString, QString>> proprietes; // per case
};

Lu lis(const QByteArray &xml)
{
    Lu l;
    QXmlStreamReader r(xml);
    QStringList pile;
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement()) {
            const QString n = r.name().toString();
            const QStringList parents
                = { QString(), QStringLiteral("testsuites"), QStringLiteral("testsuite"),
                    QStringLiteral("testcase"), QStringLiteral("properties") };
            const QStringList permis[]
                = { { QStringLiteral("testsuites") },
                    { QStringLiteral("testsuite") },
                    { QStringLiteral("testcase"), QStringLiteral("properties") },
                    { QStringLiteral("properties"), QStringLiteral("failure"), QStringLiteral("error"),
                      QStringLiteral("skipped"), QStringLiteral("system-out"), QStringLiteral("system-err") },
                    { QStringLiteral("property") } };
            const qsizetype niveau = parents.indexOf(pile.isEmpty() ? QString() : pile.last());
            if (niveau < 0 || !permis[niveau].contains(n))
                l.erreur = QStringLiteral("<%1> inattendu dans <%2>").arg(n, pile.value(pile.size() - 1));
            if (n == QLatin1String("testsuite"))
                for (const auto &a : r.attributes())
                    l.suite.insert(a.name().toString(), a.value().toString());
            if (n == QLatin1String("testcase")) {
                for (const char *a : {"name", "classname", "time"})
                    if (!r.attributes().hasAttribute(QLatin1String(a)))
                        l.erreur = QStringLiteral("testcase sans %1").arg(QLatin1String(a));
                l.noms.append(r.attributes().value(QLatin1String("name")).toString());
                l.classes.append(r.attributes().value(QLatin1String("classname")).toString());
                l.resultats.append(QStringLiteral("passed"));
                l.textes.append(QString());
                l.proprietes.append(QMap<QString, QString>());
            }
            if (n == QLatin1String("property") && pile.size() > 1
                && pile.at(pile.size() - 2) == QLatin1String("testcase"))
                l.proprietes.last().insert(r.attributes().value(QLatin1String("name")).toString(),
                                           r.attributes().value(QLatin1String("value")).toString());
            if (n == QLatin1String("failure") || n == QLatin1String("error") || n == QLatin1String("skipped")) {
                if (l.resultats.last() != QLatin1String("passed"))
                    l.erreur = QStringLiteral("deux resultats pour un cas");
                l.resultats.last() = n;
                const QString message = r.attributes().value(QLatin1String("message")).toString();
                l.textes.last() = message + QLatin1Char('|') + r.readElementText();
                continue;
            }
            pile.append(n);
        } else if (r.isEndElement()) {
            pile.removeLast();
        }
    }
    if (r.hasError())
        l.erreur = r.errorString();
    return l;
}

} // namespace

class TstJunitWriter : public QObject
{
    Q_OBJECT

private slots:
    void report();
    void stepCases();
    void wellFormedForXmllint();
    void tail_data();
    void tail();
    void unwritable();
};

void TstJunitWriter::report()
{
    const QByteArray xml = JunitWriter::toXml(QStringLiteral("suiveur"), troisCas());
    const Lu l = lis(xml);
    QVERIFY2(l.erreur.isEmpty(), qPrintable(l.erreur + QLatin1Char('\n') + QString::fromUtf8(xml)));
    QCOMPARE(l.suite.value(QStringLiteral("name")), QStringLiteral("suiveur"));
    QCOMPARE(l.suite.value(QStringLiteral("tests")), QStringLiteral("3"));
    QCOMPARE(l.suite.value(QStringLiteral("failures")), QStringLiteral("1"));
    QCOMPARE(l.suite.value(QStringLiteral("errors")), QStringLiteral("1"));
    QCOMPARE(l.suite.value(QStringLiteral("time")), QStringLiteral("128.750"));
    QCOMPARE(l.noms.value(1), QStringLiteral("eleves/bob & co/firmware.bin"));
    QCOMPARE(l.resultats, QStringList({"passed", "failure", "error"}));
    const QString echec = l.textes.value(1);
    QVERIFY2(echec.startsWith(QStringLiteral("attendu \"Obstacle !\" avant 150 s, vu <rien>|")), qPrintable(echec));
    QVERIFY(echec.contains(QStringLiteral("wait-serial (ligne 12): attendu")));
    // The serial tail, with what XML cannot hold replaced.
    QVERIFY2(echec.contains(QStringLiteral("Pr\u00eat\ufffd\ufffd ]]> \ufffd\ufffd fin")), qPrintable(echec));
    QVERIFY(l.textes.value(2).contains(QStringLiteral("Guru Meditation Error")));
}

// A graded run's steps: grouped under the firmware, each with its points.
void TstJunitWriter::stepCases()
{
    QList<JunitCase> cas = troisCas();
    for (JunitCase &c : cas) {
        c.classname = QStringLiteral("eleves/lea/firmware.bin");
        c.properties = { { QStringLiteral("points"), QStringLiteral("0") },
                         { QStringLiteral("points_max"), QStringLiteral("1.5") } };
    }
    cas[0].properties.clear();
    const Lu l = lis(JunitWriter::toXml(QStringLiteral("exo"), cas));
    QVERIFY2(l.erreur.isEmpty(), qPrintable(l.erreur));
    QCOMPARE(l.classes, QStringList(3, QStringLiteral("eleves/lea/firmware.bin")));
    QCOMPARE(l.resultats, QStringList({ "passed", "failure", "error" }));
    QVERIFY(l.proprietes.value(0).isEmpty());
    QCOMPARE(l.proprietes.value(1).value(QStringLiteral("points_max")), QStringLiteral("1.5"));
    QCOMPARE(l.proprietes.value(2).value(QStringLiteral("points")), QStringLiteral("0"));
    // Without a class name, the suite's.
    QCOMPARE(lis(JunitWriter::toXml(QStringLiteral("exo"), troisCas())).classes.value(0),
             QStringLiteral("exo"));
}

void TstJunitWriter::wellFormedForXmllint()
{
    const QString xmllint = QStandardPaths::findExecutable(QStringLiteral("xmllint"));
    if (xmllint.isEmpty())
        QSKIP("xmllint (package libxml2-utils) is not installed");
    QTemporaryDir dir;
    const QString nom = dir.filePath(QStringLiteral("j.xml"));
    QString erreur;
    QVERIFY2(JunitWriter::write(nom, QStringLiteral("suiveur"), troisCas(), &erreur), qPrintable(erreur));
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(xmllint, {QStringLiteral("--noout"), nom});
    QVERIFY(p.waitForFinished(30000));
    QVERIFY2(p.exitCode() == 0, p.readAll().constData());
}

void TstJunitWriter::tail_data()
{
    QTest::addColumn<QByteArray>("log");
    QTest::addColumn<int>("lines");
    QTest::addColumn<int>("bytes");
    QTest::addColumn<QByteArray>("tail");
    QTest::newRow("short") << QByteArray("a\nb\n") << 20 << 4096 << QByteArray("a\nb\n");
    QTest::newRow("last lines") << QByteArray("a\nb\nc\nd\n") << 2 << 4096 << QByteArray("c\nd\n");
    QTest::newRow("no final newline") << QByteArray("a\nb\nc") << 2 << 4096 << QByteArray("b\nc");
    QTest::newRow("byte limit") << QByteArray("aaaa\nbbbbbbbb") << 20 << 6 << QByteArray("bbbbbb");
    QTest::newRow("not inside a character") << QByteArray("x\xc3\xa9t\xc3\xa9") << 20 << 4
                                            << QByteArray("t\xc3\xa9");
    QTest::newRow("empty") << QByteArray() << 20 << 4096 << QByteArray();
}

void TstJunitWriter::tail()
{
    QFETCH(QByteArray, log);
    QFETCH(int, lines);
    QFETCH(int, bytes);
    QTEST(JunitWriter::tail(log, lines, bytes), "tail");
}

void TstJunitWriter::unwritable()
{
    QTemporaryDir dir;
    QString erreur;
    QVERIFY(!JunitWriter::write(dir.filePath(QStringLiteral("absent/j.xml")), QStringLiteral("s"), {}, &erreur));
    QVERIFY(erreur.contains(QStringLiteral("absent/j.xml")));
}

QTEST_MAIN(TstJunitWriter)
#include "tst_junitwriter.moc"
