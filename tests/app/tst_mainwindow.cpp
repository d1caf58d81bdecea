// SPDX-License-Identifier: GPL-3.0-or-later
#include "esp32backend.h"
#include "mainwindow.h"
#include "modele.h"
#include "parametres.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStatusBar>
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
    void tailleOrganisee_data();
    void tailleOrganisee();
    void arretAvantDeuxiemePasse();
    void dispositionComplete_data();
    void dispositionComplete();
    void dispositionRetrouvee();
    void terminalSuitApresEffacerEtResets_data();
    void terminalSuitApresEffacerEtResets();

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
    // The real versions: this build's and the running Qt's.
    QVERIFY(texte->toPlainText().contains("Version 2.20"));
    QVERIFY(texte->toPlainText().contains(QStringLiteral("Qt %1").arg(qVersion())));
    QVERIFY(texte->toPlainText().contains("GPL-3.0-or-later"));
    QVERIFY(!texte->toPlainText().contains("%"));
    QCOMPARE(apropos->windowTitle(), QStringLiteral("À propos"));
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

void TestMainWindow::tailleOrganisee_data()
{
    QTest::addColumn<bool>("avecOscillos");
    QTest::newRow("carte et oscilloscopes") << true;
    QTest::newRow("carte seule") << false;
}

// Simple mode fits the main window around the board (and the oscilloscopes beside it).
void TestMainWindow::tailleOrganisee()
{
    QFETCH(bool, avecOscillos);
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
    w.findChild<QAction *>("action_Mode_simple")->trigger();
    if (avecOscillos)
        w.findChild<QAction *>("action_Oscilloscopes")->trigger();
    // Once settled, a second arrangement sees the scroll bars as they are now.
    w.organiser();
    QCoreApplication::processEvents();
    const QScrollBar *h = mdi->horizontalScrollBar();
    const QScrollBar *v = mdi->verticalScrollBar();
    const int hs = h && h->isVisible() ? h->height() : 0;
    const int ws = v && v->isVisible() ? v->width() : 0;
    w.organiser();

    const QRect cadre = carte->frameGeometry();
    const int wb = cadre.width();
    const int hb = cadre.height();
    const int hm = w.menuBar()->frameGeometry().height()
        + (w.statusBar()->isHidden() ? 0 : w.statusBar()->sizeHint().height());
    // The oscilloscopes take the board's size, never less than their layout needs.
    const QSize o = QSize(wb, hb).expandedTo(oscillos->minimumSizeHint());
    QCOMPARE(oscillos->isVisible(), avecOscillos);
    QCOMPARE(w.size(), avecOscillos ? QSize(wb + o.width() + 1 + ws, o.height() + hm + hs + 8)
                                    : QSize(wb + 2 + ws, hb + hm + hs + 8));
    QCOMPARE(carte->pos(), QPoint(0, 0));
    if (avecOscillos)
        QCOMPARE(oscillos->frameGeometry(), QRect(QPoint(wb - 1, 0), o));
}

// The emulator is stopped by the first pass's timer, before the second pass accepts the close.
void TestMainWindow::arretAvantDeuxiemePasse()
{
#ifndef FIRMWARES
    QSKIP("firmwares d'exemple non construits");
#else
    MainWindow w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    Modele &m = w.modele();
    QVERIFY(m.setFirmware(QStringLiteral(FIRMWARES "/echo/firmware.bin")));
    m.startEsp32();
    QTRY_VERIFY_WITH_TIMEOUT(m.backend->isInitialised(), 5000);

    // The emulator's state seen by each close request, before the window handles it.
    struct Filtre : QObject
    {
        Modele *modele = nullptr;
        QList<bool> actif;
        bool eventFilter(QObject *, QEvent *e) override
        {
            if (e->type() == QEvent::Close)
                actif << modele->backend->isInitialised();
            return false;
        }
    } filtre;
    filtre.modele = &m;
    w.installEventFilter(&filtre);
    w.close();
    QTRY_VERIFY_WITH_TIMEOUT(!w.isVisible(), 8000);
    QCOMPARE(filtre.actif, (QList<bool> { true, false }));
    w.removeEventFilter(&filtre);
#endif
}

void TestMainWindow::dispositionComplete_data()
{
    QTest::addColumn<QSize>("ecran");
    QTest::addColumn<bool>("oscillos");
    QTest::newRow("1280x800") << QSize(1280, 800) << false;
    QTest::newRow("1600x1000") << QSize(1600, 1000) << true;
}

// Complete mode on the whole screen: every window inside the area, none over another, the
// terminal under the board, the track beside the robot; the oscilloscopes where they have room.
void TestMainWindow::dispositionComplete()
{
    QFETCH(QSize, ecran);
    QFETCH(bool, oscillos);
    MainWindow w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.findChild<QAction *>("action_Mode_complet")->trigger();
    w.organiserComplet(ecran);
    QTest::qWait(50);  // layouts settle
    QCOMPARE(w.size(), ecran);
    auto *mdi = w.findChild<QMdiArea *>("mdiArea");
    QMap<QString, QMdiSubWindow *> f;
    for (QMdiSubWindow *s : mdi->subWindowList()) {
        const bool attendu = oscillos || s->widget()->objectName() != QLatin1String("FenetreOscillos");
        QCOMPARE(s->isVisible(), attendu);
        if (attendu)
            f.insert(s->widget()->objectName(), s);
    }
    QCOMPARE(f.size(), oscillos ? 5 : 4);
    const QRect zone(QPoint(0, 0), mdi->viewport()->size());
    const QList<QMdiSubWindow *> toutes = f.values();
    for (int i = 0; i < toutes.size(); ++i) {
        const QRect r = toutes.at(i)->frameGeometry();
        QVERIFY2(zone.contains(r),
                 qPrintable(toutes.at(i)->widget()->objectName()
                            + QStringLiteral(" %1,%2 %3x%4 dans %5x%6")
                                  .arg(r.x())
                                  .arg(r.y())
                                  .arg(r.width())
                                  .arg(r.height())
                                  .arg(zone.width())
                                  .arg(zone.height())));
        for (int j = i + 1; j < toutes.size(); ++j)
            QVERIFY2(!r.intersects(toutes.at(j)->frameGeometry()),
                     qPrintable(toutes.at(i)->widget()->objectName() + " / "
                                + toutes.at(j)->widget()->objectName()));
    }
    const QRect carte = f.value("FenetreCarteMicro")->frameGeometry();
    const QRect terminal = f.value("FenetreTerminal")->frameGeometry();
    QCOMPARE(carte.topLeft(), QPoint(0, 0));
    QCOMPARE(terminal.left(), 0);
    QCOMPARE(terminal.top(), carte.bottom() + 1);
    const QRect zorvel = f.value("Zorvel")->frameGeometry();
    const QRect piste = f.value("FenetrePiste")->frameGeometry();
    QCOMPARE(piste.top(), zorvel.top());
    QCOMPARE(piste.left(), zorvel.right() + 1);
    QCOMPARE(piste.right(), zone.right());
}

// The arrangement is saved at the first close request and found again at the next start: the
// windows the user moved where they were, brought inside a smaller main window, the closed ones
// closed, the mode.
void TestMainWindow::dispositionRetrouvee()
{
    QFile::remove(fichierIni());
    const auto sousFenetres = [](MainWindow &w) {
        QMap<QString, QMdiSubWindow *> f;
        for (QMdiSubWindow *s : w.findChild<QMdiArea *>("mdiArea")->subWindowList())
            f.insert(s->widget()->objectName(), s);
        return f;
    };
    const auto ferme = [](MainWindow &w) {
        w.close(); // the first pass saves
        QTRY_VERIFY_WITH_TIMEOUT(!w.isVisible(), 3000);
    };
    {
        MainWindow w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.showNormal();
        w.resize(1600, 1000); // larger than the test screen
        QTest::qWait(50);
        auto f = sousFenetres(w);
        f.value("FenetreTerminal")->setGeometry(1000, 500, 420, 300); // by the user
        f.value("FenetreOscillos")->widget()->close();
        ferme(w);
    }
    {
        MainWindow w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QTest::qWait(50);
        const QRect ecran = w.screen()->availableGeometry();
        QVERIFY2(w.width() <= ecran.width() && w.height() <= ecran.height(),
                 qPrintable(QStringLiteral("%1x%2").arg(w.width()).arg(w.height())));
        const auto f = sousFenetres(w);
        const QRect zone(QPoint(0, 0), w.findChild<QMdiArea *>("mdiArea")->viewport()->size());
        QMdiSubWindow *terminal = f.value("FenetreTerminal");
        QVERIFY(terminal->isVisible());
        QCOMPARE(terminal->size(), QSize(420, 300));
        QVERIFY(zone.contains(terminal->geometry()));
        QCOMPARE(terminal->geometry().bottomRight(), zone.bottomRight()); // moved in, not re-tiled
        QVERIFY(!f.value("FenetreOscillos")->isVisible());
        for (const char *nom : { "FenetreCarteMicro", "Zorvel", "FenetrePiste" })
            QVERIFY2(f.value(nom)->isVisible(), nom);
        w.findChild<QAction *>("action_Mode_simple")->trigger();
        ferme(w);
    }
    {
        MainWindow w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QVERIFY(w.findChild<QAction *>("action_Mode_complet")->isVisible());
        QVERIFY(!sousFenetres(w).value("Zorvel")->isVisible());
        ferme(w);
    }
    QFile::remove(fichierIni());
}

void TestMainWindow::terminalSuitApresEffacerEtResets_data()
{
    QTest::addColumn<QSize>("taille");
    // The terminal's former opening size: the second reset's output brings the scroll bar, whose
    // width re-wraps the boot lines after the flush (the fault seen by users).
    QTest::newRow("524x265") << QSize(524, 265);
    QTest::newRow("disposition 1280x800") << QSize();
}

// The real sequence: output, "Effacer", two resets of the board; the view stays at the bottom.
void TestMainWindow::terminalSuitApresEffacerEtResets()
{
    QFETCH(QSize, taille);
#ifndef FIRMWARES
    QSKIP("firmwares d'exemple non construits");
#else
    MainWindow w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.organiserComplet(QSize(1280, 800));
    auto *mdi = w.findChild<QMdiArea *>("mdiArea");
    QWidget *terminal = nullptr;
    for (QMdiSubWindow *s : mdi->subWindowList()) {
        if (s->widget()->objectName() == "FenetreTerminal")
            terminal = s->widget();
    }
    QVERIFY(terminal);
    if (taille.isValid())
        terminal->parentWidget()->resize(taille);
    auto *texte = terminal->findChild<QPlainTextEdit *>("texte");
    QScrollBar *barre = texte->verticalScrollBar();
    QPushButton *effacer = nullptr;
    for (QPushButton *b : terminal->findChildren<QPushButton *>()) {
        if (b->text() == "Effacer")
            effacer = b;
    }
    QVERIFY(effacer);
    const auto invites = [texte] { return texte->toPlainText().count("velorin:echo> "); };

    w.ouvrirFichier(QStringLiteral(FIRMWARES "/echo/firmware.bin"));
    w.findChild<QAbstractButton *>("boutonPower")->click();
    QTRY_COMPARE_WITH_TIMEOUT(invites(), 1, 10000);
    QTest::mouseClick(effacer, Qt::LeftButton);
    QCOMPARE(texte->toPlainText(), QString());
    auto *reset = w.findChild<QPushButton *>("reset");
    for (int n = 1; n <= 2; ++n) {
        QTest::mousePress(reset, Qt::LeftButton);
        QTest::mouseRelease(reset, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(invites(), n, 10000);
        // The last flush and its layout.
        QTRY_VERIFY2_WITH_TIMEOUT(barre->value() == barre->maximum(),
                                  qPrintable(QStringLiteral("reset %1: %2 / %3").arg(n).arg(barre->value()).arg(barre->maximum())),
                                  2000);
    }
    QVERIFY(barre->maximum() > 0);
    // What the user types is echoed, and still followed.
    texte->setFocus();
    QTest::keyClicks(texte, "bonjour");
    QTest::keyClick(texte, Qt::Key_Return);
    QTRY_COMPARE_WITH_TIMEOUT(invites(), 3, 10000);
    QTest::qWait(100);
    QCOMPARE(barre->value(), barre->maximum());
    w.modele().shutdownEsp32();
#endif
}

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
