#include "mainwindow.h"
#include "parametres.h"

#include <QAction>
#include <QApplication>
#include <QProgressDialog>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>

class TestMainWindow : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void titreEtApropos();
    void dialogueSystemeLuSansEcrire();
    void dialogueSystemeDecocheEcrit();
    void fermetureEnDeuxPasses_data();
    void fermetureEnDeuxPasses();

private:
    QTemporaryDir dossier;
};

void TestMainWindow::initTestCase()
{
    QVERIFY(dossier.isValid());
    definirDossierIni(dossier.path());
}

void TestMainWindow::cleanupTestCase()
{
    definirDossierIni(QString());
}

void TestMainWindow::titreEtApropos()
{
    MainWindow w;
    QCOMPARE(w.windowTitle(), QStringLiteral("Simulateur de carte ESP32 v2.20"));
    auto *propos = w.findChild<QAction *>("action_propos");
    QVERIFY(propos);
    propos->trigger();
    QDialog *apropos = nullptr;
    for (QWidget *t : QApplication::topLevelWidgets()) {
        if (t->objectName() == "Apropos")
            apropos = qobject_cast<QDialog *>(t);
    }
    QVERIFY(apropos);
    QVERIFY(apropos->isVisible());
    auto *texte = apropos->findChild<QTextBrowser *>("textBrowser");
    QVERIFY(texte->toPlainText().contains("Version 2.11"));
    QVERIFY(!texte->toPlainText().contains("%APPVERSION%"));
    apropos->hide();
}

void TestMainWindow::dialogueSystemeLuSansEcrire()
{
    QFile::remove(fichierIni());
    MainWindow w;
    QVERIFY(w.findChild<QAction *>("action_Dialogue_systeme")->isChecked());
    QVERIFY(!QFile::exists(fichierIni()));

    sauverDialogueSysteme(false);
    MainWindow w2;
    QVERIFY(!w2.findChild<QAction *>("action_Dialogue_systeme")->isChecked());
}

void TestMainWindow::dialogueSystemeDecocheEcrit()
{
    sauverDialogueSysteme(true);
    MainWindow w;
    w.findChild<QAction *>("action_Dialogue_systeme")->trigger();
    QVERIFY(!dialogueSysteme());
}

void TestMainWindow::fermetureEnDeuxPasses_data()
{
    QTest::addColumn<bool>("parQuitter");
    QTest::newRow("bouton de fermeture") << false;
    QTest::newRow("&Quitter") << true;
}

void TestMainWindow::fermetureEnDeuxPasses()
{
    QFETCH(bool, parQuitter);
    MainWindow w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    if (parQuitter)
        w.findChild<QAction *>("action_Quitter")->trigger();
    else
        w.close();
    // First pass: refused, busy dialog shown.
    QVERIFY(w.isVisible());
    auto *attente = w.findChild<QProgressDialog *>();
    QVERIFY(attente);
    QCOMPARE(attente->labelText(), QStringLiteral("Fermeture en cours..."));
    QCOMPARE(attente->windowTitle(), QStringLiteral("Velorin"));
    // Second pass after the 200 ms timer and the emulator shutdown.
    QTRY_VERIFY_WITH_TIMEOUT(!w.isVisible(), 2000);
}

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
