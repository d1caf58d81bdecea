#include "parametres.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

class TestParametres : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void defautsSansFichier();
    void cheminsRelus_data();
    void cheminsRelus();
    void dialogueSystemeEcritFalse();
    void fichierIlisible();
    void dossierNonEcrivable_data();
    void dossierNonEcrivable();

private:
    QTemporaryDir *dossier = nullptr;
};

void TestParametres::init()
{
    dossier = new QTemporaryDir;
    QVERIFY(dossier->isValid());
    definirDossierIni(dossier->path());
}

void TestParametres::cleanup()
{
    definirDossierIni(QString());
    delete dossier;
}

void TestParametres::defautsSansFichier()
{
    QCOMPARE(fichierIni(), dossier->path() + "/velorin.ini");
    QVERIFY(dernierFirmware().isEmpty());
    QVERIFY(derniereZorvelle().isEmpty());
    QVERIFY(dernierePiste().isEmpty());
    QVERIFY(dialogueSysteme());
    QVERIFY(!QFile::exists(fichierIni()));
}

void TestParametres::cheminsRelus_data()
{
    QTest::addColumn<QString>("cle");
    QTest::addColumn<QString>("chemin");
    QTest::newRow("firmware") << "Firmware/dernier" << "/tmp/a b/firmware.bin";
    QTest::newRow("zorvelle") << "Zorvelle/dernier" << "/home/élève/robot.zvl";
    QTest::newRow("piste") << "Piste/dernier" << "C:/pistes/piste 2.pis";
}

void TestParametres::cheminsRelus()
{
    QFETCH(QString, cle);
    QFETCH(QString, chemin);
    if (cle.startsWith("Firmware"))
        sauverDernierFirmware(chemin);
    else if (cle.startsWith("Zorvelle"))
        sauverDerniereZorvelle(chemin);
    else
        sauverDernierePiste(chemin);
    QCOMPARE(lireValeur(cle), chemin);
    QSettings s(fichierIni(), QSettings::IniFormat);
    QCOMPARE(s.value(cle).toString(), chemin);
    QCOMPARE(s.childGroups().size(), 1);
}

void TestParametres::dialogueSystemeEcritFalse()
{
    sauverDialogueSysteme(false);
    QVERIFY(!dialogueSysteme());
    sauverDialogueSysteme(true);
    QVERIFY(dialogueSysteme());
}

void TestParametres::fichierIlisible()
{
    QFile f(fichierIni());
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("\x01\x02 garbage [[[ \n=\n");
    f.close();
    QVERIFY(dialogueSysteme());
    QVERIFY(dernierFirmware().isEmpty());
}

void TestParametres::dossierNonEcrivable_data()
{
    QTest::addColumn<QString>("sousDossier");
    QTest::addColumn<bool>("lectureSeule");
    QTest::newRow("dossier absent") << "absent/app" << false;
    QTest::newRow("dossier en lecture seule") << "lecture-seule" << true;
}

// An application folder that cannot take the file sends it to the user's configuration folder.
void TestParametres::dossierNonEcrivable()
{
    QFETCH(QString, sousDossier);
    QFETCH(bool, lectureSeule);
    const QString app = dossier->filePath(sousDossier);
    if (lectureSeule) {
        QVERIFY(QDir().mkpath(app));
        QVERIFY(QFile::setPermissions(app, QFile::ReadOwner | QFile::ExeOwner));
        if (QFileInfo(app).isWritable())
            QSKIP("the permission is not enforced for this user");
    }
    const QByteArray configAvant = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dossier->filePath("config")));
    QCoreApplication::setApplicationName(QStringLiteral("Velorin"));
    definirDossierIni(app);

    const QString attendu = dossier->filePath("config/Velorin/velorin.ini");
    QCOMPARE(fichierIni(), attendu);
    sauverDernierePiste(QStringLiteral("/a/piste.pis"));
    QCOMPARE(dernierePiste(), QStringLiteral("/a/piste.pis"));
    QVERIFY(QFile::exists(attendu));
    QVERIFY(!QFile::exists(app + "/velorin.ini"));

    if (configAvant.isNull())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", configAvant);
    QFile::setPermissions(app, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

QTEST_GUILESS_MAIN(TestParametres)
#include "tst_parametres.moc"
