#include "esp32backend.h"
#include "fenetrecartemicro.h"
#include "modele.h"
#include "parametres.h"

#include <QCheckBox>
#include <QDial>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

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
    QVERIFY(texte.startsWith("Firmware ESP32 refuse. Utilisez firmware.bin / <b>firmware.factory.bin</b> d'un"));
    QVERIFY(texte.contains("16 Mo.<br><br>Taille firmware invalide (5242880 octets)."));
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

QTEST_MAIN(TestFenetreCarteMicro)
#include "tst_fenetrecartemicro.moc"
