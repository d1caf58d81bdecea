// SPDX-License-Identifier: GPL-3.0-or-later
#include "instanceunique.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

// The board package that velorin-firmware installs for the Arduino IDE 1.8, used the way the
// IDE does: arduino-builder with its recipes, then the upload recipe's command.
class TestArduinoIde : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void compile_data();
    void compile();
    void televerse();

private:
    // Runs arduino-builder on the sketch; its exit code, its output in `sortie`.
    int construit(const QString &croquis, const QString &noyau, const QString &build, QString &sortie);
    QString propriete(const QString &cle) const;

    QTemporaryDir m_dossier;
    QString m_carte; // the installed package: <sketchbook>/hardware/velorin/esp32
};

void TestArduinoIde::initTestCase()
{
    if (QStandardPaths::findExecutable(QStringLiteral("arduino-builder")).isEmpty())
        QSKIP("arduino-builder absent (paquet Debian arduino-builder)");
    QVERIFY(m_dossier.isValid());
    QProcess installe;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VELORIN_BUILD_DIR"), QStringLiteral(VELORIN_BUILD));
    installe.setProcessEnvironment(env);
    installe.start(QStringLiteral(VELORIN_FIRMWARE_SCRIPT),
                   { QStringLiteral("--installe-arduino"), m_dossier.filePath(QStringLiteral("croquis")) });
    QVERIFY(installe.waitForFinished(30000));
    QCOMPARE(installe.exitCode(), 0);
    m_carte = m_dossier.filePath(QStringLiteral("croquis/hardware/velorin/esp32"));
    QFile secret(m_dossier.filePath(QStringLiteral("secret.h")));
    QVERIFY(secret.open(QIODevice::WriteOnly));
    secret.write("int lu;\n");
    QVERIFY(QFile::exists(m_carte + QStringLiteral("/boards.txt")));
    QCOMPARE(propriete(QStringLiteral("velorin.lib")), QStringLiteral(VELORIN_BUILD));
}

QString TestArduinoIde::propriete(const QString &cle) const
{
    QFile f(m_carte + QStringLiteral("/platform.txt"));
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return QString();
    const QString debut = cle + QLatin1Char('=');
    while (!f.atEnd()) {
        const QString ligne = QString::fromUtf8(f.readLine()).trimmed();
        if (ligne.startsWith(debut))
            return ligne.mid(debut.size());
    }
    return QString();
}

int TestArduinoIde::construit(const QString &croquis, const QString &noyau, const QString &build,
                              QString &sortie)
{
    QDir().mkpath(build);
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("arduino-builder"),
            { QStringLiteral("-compile"), QStringLiteral("-hardware"),
              QStringLiteral("/usr/share/arduino-builder"), QStringLiteral("-hardware"),
              m_dossier.filePath(QStringLiteral("croquis/hardware")), QStringLiteral("-tools"),
              QStringLiteral("/usr/share/arduino-builder"), QStringLiteral("-fqbn"),
              QStringLiteral("velorin:esp32:velorin:noyau=") + noyau, QStringLiteral("-build-path"), build,
              croquis });
    if (!p.waitForFinished(180000))
        return -1;
    sortie = QString::fromUtf8(p.readAll());
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

void TestArduinoIde::compile_data()
{
    QTest::addColumn<QString>("croquis"); // empty: the example
    QTest::addColumn<QString>("noyau");
    QTest::addColumn<QString>("attendu"); // a line of the output; empty: it builds

    QTest::newRow("exemple, noyau 3") << QString() << QStringLiteral("3") << QString();
    QTest::newRow("exemple, noyau 2") << QString() << QStringLiteral("2") << QString();
    QTest::newRow("API 2.x refusée par le noyau 3")
        << QStringLiteral("void setup() { ledcSetup(0, 5, 8); }\nvoid loop() {}\n") << QStringLiteral("3")
        << QStringLiteral("casse.ino:1:16: error:");
    // The recipes compile in the box: a file of the user's outside the sketch is not there.
    QTest::newRow("#include absolu hors du croquis")
        << QStringLiteral("#include \"%1\"\nvoid setup() { lu = 1; }\nvoid loop() {}\n")
               .arg(m_dossier.filePath(QStringLiteral("secret.h")))
        << QStringLiteral("3") << QStringLiteral("secret.h: No such file or directory");
    QTest::newRow("erreur de syntaxe sur sa ligne")
        << QStringLiteral("void setup() {}\n\nvoid loop() { delay(1) }\n") << QStringLiteral("3")
        << QStringLiteral("casse.ino:3:");
}

void TestArduinoIde::compile()
{
    QFETCH(QString, croquis);
    QFETCH(QString, noyau);
    QFETCH(QString, attendu);
    QString ino = QStringLiteral(CROQUIS_CLIGNOTE);
    if (!croquis.isEmpty()) {
        QDir().mkpath(m_dossier.filePath(QStringLiteral("casse")));
        ino = m_dossier.filePath(QStringLiteral("casse/casse.ino"));
        QFile f(ino);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(croquis.toUtf8());
    }
    const QString build
        = m_dossier.filePath(QStringLiteral("build-") + QString::fromLatin1(QTest::currentDataTag()));
    QString sortie;
    const int code = construit(ino, noyau, build, sortie);
    if (attendu.isEmpty()) {
        QVERIFY2(code == 0, qPrintable(sortie));
        QVERIFY(QFile::exists(build + QStringLiteral("/firmware.bin")));
        QVERIFY(QFile::exists(build + QStringLiteral("/firmware.factory.bin")));
    } else {
        QVERIFY2(code != 0, qPrintable(sortie));
        QVERIFY2(sortie.contains(attendu), qPrintable(sortie));
    }
}

void TestArduinoIde::televerse()
{
    const QString build = m_dossier.filePath(QStringLiteral("build-televerse"));
    QString sortie;
    QVERIFY2(construit(QStringLiteral(CROQUIS_CLIGNOTE), QStringLiteral("3"), build, sortie) == 0,
             qPrintable(sortie));

    // The command the IDE runs for "Upload", from the recipe.
    QString motif = propriete(QStringLiteral("tools.velorin.upload.pattern"));
    motif.replace(QLatin1String("{cmd}"), propriete(QStringLiteral("tools.velorin.cmd")));
    motif.replace(QLatin1String("{build.path}"), build);
    QStringList commande = QProcess::splitCommand(motif);
    QVERIFY2(commande.size() >= 2, qPrintable(motif));

    // A running app (this test's own socket) takes the firmware, told to switch the board on.
    QTemporaryDir execution; // a private runtime folder: the socket of this test only
    QVERIFY(execution.isValid());
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(execution.path()));
    InstanceUnique app;
    QVERIFY(app.ecoute());
    QSignalSpy recus(&app, &InstanceUnique::fichiersRecus);
    QProcess televersement;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    televersement.setProcessEnvironment(env);
    televersement.start(commande.takeFirst(), commande);
    QVERIFY(recus.wait(30000));
    QCOMPARE(recus.at(0).at(0).toStringList(), QStringList { build + QStringLiteral("/firmware.bin") });
    QCOMPARE(recus.at(0).at(1).toBool(), true);
    QVERIFY(televersement.waitForFinished(10000));
    QCOMPARE(televersement.exitCode(), 0);
}

QTEST_GUILESS_MAIN(TestArduinoIde)
#include "tst_arduinoide.moc"
