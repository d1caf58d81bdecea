// SPDX-License-Identifier: GPL-3.0-or-later
// Output files: a write that fails (a full disk, a file size limit, a missing folder) is
// reported with the file's name and leaves the target and its folder as they were.
#include "sorties.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/resource.h>

class TestSorties : public QObject
{
    Q_OBJECT

private slots:
    void ecris_data();
    void ecris();
};

void TestSorties::ecris_data()
{
    QTest::addColumn<QString>("cible"); // relative to a temporary folder holding "r.json"
    QTest::addColumn<qint64>("limite"); // RLIMIT_FSIZE while writing, 0: none
    QTest::addColumn<bool>("reussi");
    QTest::newRow("ecrit") << "r.json" << qint64(0) << true;
    QTest::newRow("disque plein") << "r.json" << qint64(4096) << false;
    QTest::newRow("dossier absent") << "absent/r.json" << qint64(0) << false;
}

void TestSorties::ecris()
{
    QFETCH(QString, cible);
    QFETCH(qint64, limite);
    QFETCH(bool, reussi);
    QTemporaryDir dossier;
    const QString ancien = dossier.filePath(QStringLiteral("r.json"));
    QFile f(ancien);
    QVERIFY(f.open(QIODevice::WriteOnly) && f.write("ancien") == 6);
    f.close();
    const QByteArray contenu(256 * 1024, 'x');

    rlimit avant {};
    QVERIFY(getrlimit(RLIMIT_FSIZE, &avant) == 0);
    const auto ancienSignal = std::signal(SIGXFSZ, SIG_IGN); // a write past the limit fails with EFBIG
    if (limite > 0) {
        const rlimit r { rlim_t(limite), avant.rlim_max };
        QVERIFY(setrlimit(RLIMIT_FSIZE, &r) == 0);
    }
    QString message;
    const bool ok = Sorties::ecris(dossier.filePath(cible), contenu, &message);
    setrlimit(RLIMIT_FSIZE, &avant);
    std::signal(SIGXFSZ, ancienSignal);

    QCOMPARE(ok, reussi);
    QVERIFY(QFile::exists(ancien));
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), reussi ? contenu : QByteArray("ancien"));
    if (!reussi) {
        QVERIFY2(message.startsWith(QStringLiteral("impossible d'ecrire ") + dossier.filePath(cible) + ": "),
                 qPrintable(message));
        QVERIFY(!message.contains(QLatin1Char('\n')));
    }
    QCOMPARE(QDir(dossier.path()).entryList(QDir::Files | QDir::Hidden | QDir::System),
             QStringList { QStringLiteral("r.json") });
}

QTEST_GUILESS_MAIN(TestSorties)
#include "tst_sorties.moc"
