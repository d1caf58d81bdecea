#include "mainwindow.h"
#include "parametres.h"

#include <QAction>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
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
    void raccourcisClavier();
    void modeSimplePuisComplet();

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

void TestMainWindow::raccourcisClavier()
{
    MainWindow w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    auto *bp1 = w.findChild<QPushButton *>("bp1");
    QTest::keyPress(&w, Qt::Key_1, {}, -1);
    QVERIFY(bp1->isDown());
    QVERIFY(w.modele().niveauBP[1]);
    QTest::keyRelease(&w, Qt::Key_1);
    QVERIFY(!bp1->isDown());
    QVERIFY(!w.modele().niveauBP[1]);

    auto *reset = w.findChild<QPushButton *>("reset");
    QTest::keyPress(&w, 'R');
    QVERIFY(reset->isDown());
    QTest::keyRelease(&w, 'r');
    QVERIFY(!reset->isDown());

    QTest::keyClick(&w, '+');
    QCOMPARE(w.modele().potMv, 8);  // ten steps of 0.806 mV
    QTest::keyClick(&w, '-');
    QCOMPARE(w.modele().potMv, 0);

    // J pulls the inserted jack out; F holds the limit switch while the key is down.
    QVERIFY(w.modele().jack.actionne);
    QTest::keyClick(&w, 'j');
    QVERIFY(!w.modele().jack.actionne);
    QTest::keyPress(&w, 'F');
    QVERIFY(w.modele().fdcManuel);
    QVERIFY(w.modele().fdc.actionne);
    QTest::keyRelease(&w, 'f');
    QVERIFY(!w.modele().fdcManuel);
    QVERIFY(!w.modele().fdc.actionne);
}

void TestMainWindow::modeSimplePuisComplet()
{
    MainWindow w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    auto *mdi = w.findChild<QMdiArea *>("mdiArea");
    QMdiSubWindow *carte = nullptr;
    QMdiSubWindow *oscillos = nullptr;
    for (QMdiSubWindow *s : mdi->subWindowList()) {
        if (s->widget()->objectName() == "FenetreCarteMicro")
            carte = s;
        else if (s->widget()->objectName() == "FenetreOscillos")
            oscillos = s;
    }
    QVERIFY(carte && oscillos);
    auto action = [&w](const char *nom) { return w.findChild<QAction *>(nom); };
    QVERIFY(action("action_Cascader")->isVisible());
    QVERIFY(!action("action_Organiser")->isVisible());

    action("action_Mode_simple")->trigger();
    QVERIFY(!action("action_Mode_simple")->isVisible());
    QVERIFY(action("action_Mode_complet")->isVisible());
    QVERIFY(!action("action_Cascader")->isVisible());
    QVERIFY(!action("action_Terminal")->isEnabled());
    QVERIFY(!oscillos->isVisible());

    // The oscilloscopes come beside the board, one pixel of overlap.
    action("action_Oscilloscopes")->trigger();
    QVERIFY(oscillos->isVisible());
    const int wb = carte->frameGeometry().width();
    QCOMPARE(oscillos->pos(), QPoint(wb - 1, 0));
    // At least the board's size, and never squeezed below what the charts and dials need.
    QVERIFY(oscillos->frameGeometry().width() >= wb);
    QVERIFY(oscillos->width() >= oscillos->minimumSizeHint().width());
    QVERIFY(oscillos->height() >= oscillos->minimumSizeHint().height());
    QVERIFY(oscillos->height() >= carte->frameGeometry().height());
    // No dial drawn over a chart.
    QTest::qWait(50); // layouts settle
    for (const char *nom : {"baseTpsOscillo1", "baseTpsOscillo2"}) {
        const auto *cadran = oscillos->findChild<QWidget *>(nom);
        for (const char *vue : {"graphicsView1", "graphicsView2"}) {
            const auto *graphique = oscillos->findChild<QWidget *>(vue);
            QVERIFY(cadran && graphique);
            const QRect a(cadran->mapTo(oscillos, QPoint()), cadran->size());
            const QRect b(graphique->mapTo(oscillos, QPoint()), graphique->size());
            QVERIFY2(!a.intersects(b), nom);
        }
    }

    action("action_Mode_complet")->trigger();
    QVERIFY(action("action_Mode_simple")->isVisible());
    QVERIFY(action("action_Cascader")->isVisible());
    QVERIFY(action("action_Terminal")->isEnabled());
    // Simple mode's connections are gone: showing the oscilloscopes no longer re-tiles.
    oscillos->move(100, 100);
    action("action_Oscilloscopes")->trigger();
    QCOMPARE(oscillos->pos(), QPoint(100, 100));
}

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
