// SPDX-License-Identifier: GPL-3.0-or-later
#include "esp32backend.h"
#include "fenetrecartemicro.h"
#include "ledalpha.h"
#include "modele.h"
#include "parametres.h"

#include <QApplication>
#include <QCheckBox>
#include <QDial>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QGraphicsView>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>

// The board panel through its widgets and slots; dialogs replaced by recorders.
class TestFenetreCarteMicro : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cadranEtSpinBox();
    void saisieAuClavier();
    void imageXtensaRefusee();
    void potentiometreBorne_data();
    void potentiometreBorne();
    void verrouBP2();
    void alimentationSansFirmware();
    void chargementReussi();
    void refusEchappe();
    void rechargement();
    void cheminEnTexteSimple_data();
    void cheminEnTexteSimple();
    void rechargementIni_data();
    void rechargementIni();
    void fermetureCache();
    void refusAvantChargement_data();
    void refusAvantChargement();
    void molettePotentiometre_data();
    void molettePotentiometre();
    void bullesOpaques();
    void actualiseSansBoucle();

private:
    template<typename T>
    T *w(const char *nom) { return fenetre->findChild<T *>(QString::fromLatin1(nom)); }
    QString image(const QString &nom);

    QTemporaryDir dossier;
    Modele *modele = nullptr;
    FenetreCarteMicro *fenetre = nullptr;
    QStringList avertissements;
    QString choix;
};

void TestFenetreCarteMicro::initTestCase()
{
    QVERIFY(dossier.isValid());
    definirDossierIni(dossier.path());
}

void TestFenetreCarteMicro::init()
{
    QFile::remove(fichierIni());
    modele = new Modele(QStringLiteral("/nonexistent/libqemu-xtensa.so"));
    fenetre = new FenetreCarteMicro(modele);
    avertissements.clear();
    choix.clear();
    fenetre->avertissement = [this](QWidget *, const QString &texte) { avertissements << texte; };
    fenetre->choixFirmware = [this](QWidget *, const QString &) { return choix; };
}

void TestFenetreCarteMicro::cleanup()
{
    delete fenetre;
    delete modele;
}

QString TestFenetreCarteMicro::image(const QString &nom)
{
    const QString chemin = dossier.filePath(nom);
    QFile f(chemin);
    if (f.open(QIODevice::WriteOnly))
        f.write(QByteArray(2 * 1024 * 1024, '\xff'));
    return chemin;
}

void TestFenetreCarteMicro::cadranEtSpinBox()
{
    w<QDial>("an0Dial")->setValue(1234);
    QCOMPARE(w<QDoubleSpinBox>("an0SpinBox")->value(), 1.234);
    QCOMPARE(modele->potMv, 1234);
    w<QDoubleSpinBox>("an0SpinBox")->setValue(2.5);
    QCOMPARE(w<QDial>("an0Dial")->value(), 2500);
    QCOMPARE(modele->potMv, 2500);
}

void TestFenetreCarteMicro::saisieAuClavier()
{
    auto *spin = w<QDoubleSpinBox>("an0SpinBox");
    fenetre->show();
    QVERIFY(QTest::qWaitForWindowActive(fenetre));
    spin->setFocus();
    spin->selectAll();
    QTest::keyClicks(spin, QStringLiteral("2") + spin->locale().decimalPoint() + QStringLiteral("5"));
    // Nothing applied, nothing rewritten while typing.
    QCOMPARE(modele->potMv, 0);
    QVERIFY(spin->text().startsWith(QStringLiteral("2") + spin->locale().decimalPoint() + QStringLiteral("5")));
    QTest::keyClick(spin, Qt::Key_Return);
    QCOMPARE(spin->value(), 2.5);
    QCOMPARE(w<QDial>("an0Dial")->value(), 2500);
    QCOMPARE(modele->potMv, 2500);

    // Leaving the field applies too.
    spin->selectAll();
    QTest::keyClicks(spin, QStringLiteral("1"));
    QCOMPARE(modele->potMv, 2500);
    w<QDial>("contraste")->setFocus();
    QCOMPARE(modele->potMv, 1000);
}

void TestFenetreCarteMicro::imageXtensaRefusee()
{
    choix = image("esp32.bin");
    w<QPushButton>("pushButtonOuvrir")->click();
    w<QCheckBox>("boutonPower")->setChecked(true);
    QVERIFY(modele->alimente);

    // The stand-in's boot text for an ESP32 image, as it arrives on UART0.
    const QByteArray texte = "ets Jun  8 2016 00:22:57\r\n\r\nrst:0x1 (POWERON_RESET),boot:0x13\r\n"
                             "\r\n*** Image ESP32 (Xtensa) trouvee a 0x10000.\r\n"
                             "*** Pour executer une image ESP32, placez la bibliotheque d'emulation ESP32\r\n"
                             "*** La carte reste a l'arret.\r\n";
    for (const char c : texte)
        emit modele->backend->uartTx(1, c); // another UART is not watched
    QVERIFY(avertissements.isEmpty());
    for (const char c : texte)
        emit modele->backend->uartTx(0, c);
    QCOMPARE(avertissements.size(), 1);
    QVERIFY(avertissements.first().contains(QStringLiteral("image ESP32 (Xtensa)")));
    QVERIFY(avertissements.first().contains(QStringLiteral("La carte reste à l'arrêt.")));
    QVERIFY(!w<QCheckBox>("boutonPower")->isChecked());
    QVERIFY(!w<QCheckBox>("ledPower")->isChecked());
    QVERIFY(!modele->alimente);

    // Ordinary output says nothing.
    w<QCheckBox>("boutonPower")->setChecked(true);
    for (const char c : QByteArray("Image ESP32 (Xtensa) ? non.\r\nBonjour\r\n"))
        emit modele->backend->uartTx(0, c);
    QCOMPARE(avertissements.size(), 1);
    QVERIFY(w<QCheckBox>("ledPower")->isChecked());
}

void TestFenetreCarteMicro::potentiometreBorne_data()
{
    QTest::addColumn<double>("depart");
    QTest::addColumn<bool>("plus");
    QTest::addColumn<double>("attendu");
    QTest::newRow("plus au maximum") << 3.3 << true << 3.3;
    QTest::newRow("moins a zero") << 0.0 << false << 0.0;
    QTest::newRow("plus") << 1.0 << true << 1.008;  // 10 steps of 0.000806, 3 decimals shown
    QTest::newRow("moins") << 1.0 << false << 0.992;
}

void TestFenetreCarteMicro::potentiometreBorne()
{
    QFETCH(double, depart);
    QFETCH(bool, plus);
    QFETCH(double, attendu);
    w<QDoubleSpinBox>("an0SpinBox")->setValue(depart);
    if (plus)
        fenetre->potPlus();
    else
        fenetre->potMoins();
    QCOMPARE(w<QDoubleSpinBox>("an0SpinBox")->value(), attendu);
}

void TestFenetreCarteMicro::verrouBP2()
{
    auto *verrou = w<QCheckBox>("checkBoxMaintienBP1");
    auto *bp1 = w<QPushButton>("bp1");
    fenetre->show();
    QTest::mouseClick(verrou, Qt::LeftButton, {}, verrou->rect().center());
    QVERIFY(verrou->isChecked());
    QVERIFY(!bp1->isEnabled());
    QVERIFY(modele->niveauBP[1]);
    QTest::mouseClick(bp1, Qt::LeftButton);  // disabled: nothing happens
    QVERIFY(modele->niveauBP[1]);
    QTest::mouseClick(verrou, Qt::LeftButton, {}, verrou->rect().center());
    QVERIFY(bp1->isEnabled());
    QVERIFY(!modele->niveauBP[1]);
}

void TestFenetreCarteMicro::alimentationSansFirmware()
{
    w<QCheckBox>("boutonPower")->setChecked(true);
    QVERIFY(!w<QCheckBox>("boutonPower")->isChecked());
    QVERIFY(!w<QCheckBox>("ledPower")->isChecked());
    QVERIFY(!modele->alimente);
    QCOMPARE(avertissements, QStringList {"Veuillez d'abord charger un firmware (.bin) avec le bouton Ouvrir."});
}

void TestFenetreCarteMicro::chargementReussi()
{
    QSignalSpy refresh(fenetre, &FenetreCarteMicro::refreshEnabled);
    choix = image("carte.bin");
    w<QPushButton>("pushButtonOuvrir")->click();
    QCOMPARE(w<QLabel>("fichier")->text(), choix);
    QVERIFY(w<QPushButton>("pushButtonRefresh")->isEnabled());
    QCOMPARE(dernierFirmware(), choix);
    w<QPushButton>("pushButtonOuvrir")->click();
    QCOMPARE(refresh.size(), 2);
    QVERIFY(refresh.at(1).at(0).toBool());
    QVERIFY(avertissements.isEmpty());

    // Powered from the panel even without an emulator library; switch and LED follow.
    w<QCheckBox>("boutonPower")->setChecked(true);
    QVERIFY(modele->alimente);
    QVERIFY(w<QCheckBox>("ledPower")->isChecked());
    emit modele->batterieVide();
    QVERIFY(!w<QCheckBox>("boutonPower")->isChecked());
    QVERIFY(!w<QCheckBox>("ledPower")->isChecked());
    QVERIFY(!modele->alimente);
}

void TestFenetreCarteMicro::refusEchappe()
{
    const QString bon = image("bon.bin");
    fenetre->chargerFirmware(bon);
    // A refusal whose backend message holds HTML specials and a line break.
    QFile gros(dossier.filePath("a<b>&c.bin"));
    QVERIFY(gros.open(QIODevice::WriteOnly));
    gros.write(QByteArray(5 * 1024 * 1024, '\0'));
    gros.close();
    choix = gros.fileName();
    w<QPushButton>("pushButtonOuvrir")->click();
    QCOMPARE(avertissements.size(), 1);
    const QString texte = avertissements.first();
    QVERIFY(
        texte.startsWith("Firmware ESP32 refusé. Ouvrez firmware.bin / <b>firmware.factory.bin</b> d'un"));
    QVERIFY(texte.contains("(.ino).<br><br>Taille firmware invalide (5242880 octets)."));
    QVERIFY(!texte.contains('\n'));
    // Previous firmware kept.
    QCOMPARE(w<QLabel>("fichier")->text(), bon);
    QCOMPARE(dernierFirmware(), bon);

    // The backend's message is shown literally.
    avertissements.clear();
    choix = dossier.filePath("x<y>&z.bin");
    w<QPushButton>("pushButtonOuvrir")->click();
    QVERIFY(avertissements.first().endsWith("<br><br>Firmware introuvable: " + choix.toHtmlEscaped()));
    QVERIFY(avertissements.first().contains("x&lt;y&gt;&amp;z.bin"));
}

void TestFenetreCarteMicro::rechargement()
{
    w<QPushButton>("pushButtonRefresh")->click();  // nothing loaded: nothing happens
    QVERIFY(avertissements.isEmpty());
    const QString chemin = image("recharge.bin");
    fenetre->chargerFirmware(chemin);
    sauverDernierFirmware(QString());
    w<QPushButton>("pushButtonRefresh")->click();
    QCOMPARE(dernierFirmware(), chemin);
    QFile::remove(chemin);
    w<QPushButton>("pushButtonRefresh")->click();
    QCOMPARE(avertissements, QStringList {"Firmware introuvable: " + chemin});
}

// A firmware path holding markup is shown as typed in the file label and in the reload warning.
void TestFenetreCarteMicro::cheminEnTexteSimple_data()
{
    QTest::addColumn<QString>("nom");
    QTest::newRow("italique") << "x<i>y & z.bin";
    QTest::newRow("entites") << "a &lt;b&gt; &amp; c.bin";
}

void TestFenetreCarteMicro::cheminEnTexteSimple()
{
    QFETCH(QString, nom);
    const QString chemin = image(nom);
    fenetre->chargerFirmware(chemin);
    auto *etiquette = w<QLabel>("fichier");
    QCOMPARE(etiquette->text(), chemin);
    // Drawn exactly as when forced to plain text.
    const QImage affiche = etiquette->grab().toImage();
    etiquette->setTextFormat(Qt::PlainText);
    QCOMPARE(affiche, etiquette->grab().toImage());

    QFile::remove(chemin);
    w<QPushButton>("pushButtonRefresh")->click();
    // The box renders rich text: the path arrives escaped.
    QCOMPARE(avertissements, QStringList{("Firmware introuvable: " + chemin).toHtmlEscaped()});
}

void TestFenetreCarteMicro::rechargementIni_data()
{
    QTest::addColumn<int>("cas");
    QTest::newRow("fichier present") << 0;
    QTest::newRow("fichier disparu") << 1;
    QTest::newRow("cle absente") << 2;
    QTest::newRow("fichier refuse") << 3;
}

void TestFenetreCarteMicro::rechargementIni()
{
    QFETCH(int, cas);
    QString chemin = image("ini.bin");
    if (cas == 1)
        QFile::remove(chemin);
    if (cas == 3) {
        QFile f(chemin);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(5 * 1024 * 1024, '\0'));
    }
    if (cas != 2)
        sauverDernierFirmware(chemin);
    QSignalSpy refresh(fenetre, &FenetreCarteMicro::refreshEnabled);
    fenetre->rechargerFirmwareIni();
    const bool ok = cas == 0;
    QCOMPARE(w<QLabel>("fichier")->text(), ok ? chemin : QString());
    QCOMPARE(w<QPushButton>("pushButtonRefresh")->isEnabled(), ok);
    QCOMPARE(refresh.size(), ok ? 1 : 0);
    QVERIFY(avertissements.isEmpty());
    QCOMPARE(dernierFirmware(), cas == 2 ? QString() : chemin);
}

void TestFenetreCarteMicro::fermetureCache()
{
    QSignalSpy cache(fenetre, &FenetreCarteMicro::estCache);
    fenetre->show();
    fenetre->close();
    QVERIFY(fenetre->isHidden());
    QCOMPARE(cache.size(), 1);
    QVERIFY(cache.first().first().toBool());
}

void TestFenetreCarteMicro::refusAvantChargement_data()
{
    QTest::addColumn<QString>("nom");
    QTest::addColumn<QByteArray>("contenu");
    QTest::addColumn<QString>("message"); // empty: accepted
    const QByteArray hote = QByteArray("VHFW") + QByteArray(60, '\0');
    const QByteArray esp32 = QByteArray(1, '\xe9') + QByteArray(63, '\0');
    const QByteArray table = QByteArray("\xaa\x50\x01\x02", 4) + QByteArray(60, '\xff');
    QTest::newRow("table des partitions")
        << "partitions.bin" << table << "« partitions.bin » est la table des partitions";
    QTest::newRow("chargeur de demarrage")
        << "bootloader.bin" << esp32 << "« bootloader.bin » est le chargeur";
    QTest::newRow("donnees OTA") << "boot_app0.bin" << QByteArray(8192, '\xff')
                                 << "« boot_app0.bin » choisit";
    QTest::newRow("texte") << "notes.bin" << QByteArray("int main() {}\n")
                           << "« notes.bin » n'est pas un firmware";
    QTest::newRow("usine sans chargeur")
        << "firmware.factory.bin" << QByteArray(0x2000, '\0') << "n'est pas un firmware";
    QTest::newRow("firmware hote") << "firmware.bin" << hote << "";
    QTest::newRow("application ESP32") << "firmware.bin" << esp32 << "";
}

// Files of a build folder that are not the program, and files that are no firmware, are
// refused before the board is touched, with what to open instead.
void TestFenetreCarteMicro::refusAvantChargement()
{
    QFETCH(QString, nom);
    QFETCH(QByteArray, contenu);
    QFETCH(QString, message);
    QDir(dossier.path()).mkpath("build");
    const QString chemin = dossier.filePath("build/" + nom);
    QFile f(chemin);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(contenu);
    f.close();
    const bool accepte = message.isEmpty();
    fenetre->chargerFirmware(chemin);
    if (accepte) {
        // Past the check: only the image builder may still say no (no bootloader here).
        QVERIFY(avertissements.isEmpty() || avertissements.first().startsWith("Firmware ESP32 refusé"));
        return;
    }
    QCOMPARE(avertissements.size(), 1);
    const QString texte = avertissements.first();
    QVERIFY2(texte.contains(message.toHtmlEscaped()), qPrintable(texte));
    QVERIFY(texte.contains("firmware.bin"));
    QVERIFY(texte.contains("croquis"));
    QCOMPARE(w<QLabel>("fichier")->text(), QString());
    QVERIFY(modele->derniereErreur.isEmpty());
}

void TestFenetreCarteMicro::molettePotentiometre_data()
{
    QTest::addColumn<QString>("cible");
    QTest::addColumn<int>("angle");
    QTest::addColumn<bool>("majuscule");
    QTest::addColumn<int>("attenduMv");
    QTest::newRow("un cran") << "an0Dial" << 120 << false << 1010;
    QTest::newRow("trois crans vers le bas") << "an0Dial" << -360 << false << 970;
    QTest::newRow("Maj : 100 mV") << "an0Dial" << 120 << true << 1100;
    QTest::newRow("demi-cran") << "an0Dial" << 60 << false << 1000;
    QTest::newRow("sur le champ") << "an0SpinBox" << 240 << false << 1020;
    QTest::newRow("borne haute") << "an0Dial" << 120 * 40 << true << 3300;
}

void TestFenetreCarteMicro::molettePotentiometre()
{
    QFETCH(QString, cible);
    QFETCH(int, angle);
    QFETCH(bool, majuscule);
    QFETCH(int, attenduMv);
    w<QDial>("an0Dial")->setValue(1000);
    QWidget *widget = fenetre->findChild<QWidget *>(cible);
    const Qt::KeyboardModifiers mod = majuscule ? Qt::ShiftModifier : Qt::NoModifier;
    QWheelEvent roue(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, angle), Qt::NoButton, mod,
                     Qt::NoScrollPhase, false);
    QApplication::sendEvent(widget, &roue);
    QCOMPARE(w<QDial>("an0Dial")->value(), attenduMv);
    QCOMPARE(modele->potMv, attenduMv);
}

// A tool tip is a label parented to its widget: no control's style may make it transparent
// (drawn as an empty black box without a compositor). Every control says what it is.
void TestFenetreCarteMicro::bullesOpaques()
{
    for (const char *nom :
         { "ledA6", "ledA6_2", "lcd", "reset", "bp0", "an0Dial", "boutonPower", "contraste" }) {
        QWidget *controle = fenetre->findChild<QWidget *>(nom);
        QVERIFY2(controle && !controle->toolTip().isEmpty(), nom);
        QLabel bulle(controle, Qt::ToolTip);
        bulle.ensurePolished();
        QCOMPARE(bulle.palette().color(QPalette::Window).alpha(), 255);
    }
    for (const char *etiquette : { "RESET", "BP1", "BP2", "BP3", "LED1 IO4", "LED2 IO2", "POT IO25" }) {
        bool trouvee = false;
        for (const QLabel *l : fenetre->findChildren<QLabel *>())
            trouvee = trouvee || l->text() == QLatin1String(etiquette);
        QVERIFY2(trouvee, etiquette);
    }
}

// LEDs and LCD follow the model at the display's pace; a snapshot, where no event loop runs the
// pacing, draws the present state at once.
void TestFenetreCarteMicro::actualiseSansBoucle()
{
    auto *led2 = w<LedAlpha>("ledA6_2");
    auto *lcd = w<QGraphicsView>("lcd");
    QImage avant(lcd->scene()->sceneRect().size().toSize(), QImage::Format_ARGB32);
    const auto dessin = [&] {
        QImage image = avant;
        image.fill(Qt::transparent);
        QPainter p(&image);
        lcd->scene()->render(&p);
        return image;
    };
    avant = dessin();
    emit modele->led2.setCourant(0.02);
    modele->lcd.allume();
    QCOMPARE(led2->opaciteAllumee(), 0.0);
    QCOMPARE(dessin(), avant);
    fenetre->actualise();
    QCOMPARE(led2->opaciteAllumee(), 1.0);
    QVERIFY(dessin() != avant);
}

QTEST_MAIN(TestFenetreCarteMicro)
#include "tst_fenetrecartemicro.moc"
