// SPDX-License-Identifier: GPL-3.0-or-later
// The examples of Debian's Arduino IDE package (fetched at test time, never kept in the
// repository), built unmodified for the simulated board and run headless for a few seconds
// of board time: each ends as on an ESP32 Dev Module and prints what its comments and the
// board give. One row per example.

#include "lanceurcroquis.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTest>

namespace {

// What an example does on the board, and what the simulated board does not do yet.
struct Ligne
{
    QString exemple;       // folder under examples/
    int code = 0;          // velorin-cli's exit code: 0 runs to the time limit, 4 does not compile
    QStringList motifs;    // lines the serial output holds, in order (regular expressions)
    QByteArray debut;      // or the first bytes of the serial output
    QString scenario;      // steps that drive the run (scenarios/), else a plain run
    QString issueManque;   // the missing behaviour that changes the outcome today
    QString sortieManque;  // the missing behaviour that changes the output today
    QString note;          // why the example cannot build for an ESP32
};

// An example that does not build for an ESP32 board either.
Ligne horsCarte(const char *exemple, const QString &raison)
{
    Ligne l;
    l.exemple = QString::fromUtf8(exemple);
    l.code = 4;
    l.note = raison;
    return l;
}

const QString kBoucleVide = QStringLiteral(
    "une boucle vide while(true); finit en « ne rend pas la main » (le temps de la carte doit avancer)");
const QString kPasDeA1 = QStringLiteral("A1/A2 n'existent pas sur l'ESP32 Dev Module : ne compile pas sur la carte non plus");
const QString kPasDUsb = QStringLiteral("Keyboard.h/Mouse.h : l'ESP32 n'a pas d'USB natif, ne compile pas sur la carte");

QStringList tableAscii()
{
    QStringList lignes { QStringLiteral("^ASCII Table ~ Character Map$") };
    for (int c = 33; c <= 126; ++c) {
        lignes << QStringLiteral("^%1, dec: %2, hex: %3, oct: %4, bin: %5$")
                      .arg(QRegularExpression::escape(QString(QChar(c))))
                      .arg(c)
                      .arg(QString::number(c, 16).toUpper())
                      .arg(QString::number(c, 8))
                      .arg(QString::number(c, 2));
    }
    return lignes;
}

// Note on, note off, from note 0x1E, 0x45 velocity: the first three notes.
QByteArray debutMidi()
{
    QByteArray octets;
    for (char note = 0x1E; note < 0x21; ++note)
        octets += QByteArray("\x90") + note + '\x45' + QByteArray("\x90") + note + '\0';
    return octets;
}

QStringList motifs(std::initializer_list<const char *> l)
{
    QStringList r;
    for (const char *m : l)
        r << QString::fromUtf8(m);
    return r;
}

const QList<Ligne> &table()
{
    static const QList<Ligne> lignes {
        { "01.Basics/AnalogReadSerial", 0, motifs({ "^\\d+$", "^\\d+$", "^\\d+$" }) },
        { "01.Basics/BareMinimum", 0 },
        { "01.Basics/Blink", 0, {}, {}, "clignote_led2.yaml" },
        { "01.Basics/DigitalReadSerial", 0, motifs({ "^[01]$", "^[01]$" }) },
        { "01.Basics/Fade", 0 },
        { "01.Basics/ReadAnalogVoltage", 0, motifs({ "^\\d+\\.\\d\\d$", "^\\d+\\.\\d\\d$" }) },
        { "02.Digital/BlinkWithoutDelay", 0, {}, {}, "clignote_led2.yaml" },
        { "02.Digital/Button", 0 },
        { "02.Digital/Debounce", 0 },
        { "02.Digital/DigitalInputPullup", 0, motifs({ "^[01]$", "^[01]$" }) },
        { "02.Digital/StateChangeDetection", 0 },
        { "02.Digital/toneKeyboard", 0 },
        { "02.Digital/toneMelody", 0 },
        { "02.Digital/toneMultiple", 0 },
        { "02.Digital/tonePitchFollower", 0, motifs({ "^\\d+$", "^\\d+$" }) },
        { "03.Analog/AnalogInOutSerial", 0, motifs({ "^sensor = \\d+\\t output = \\d+$" }) },
        { "03.Analog/AnalogInput", 0 },
        { "03.Analog/AnalogWriteMega", 0 },
        { "03.Analog/Calibration", 0 },
        { "03.Analog/Fading", 0 },
        { "03.Analog/Smoothing", 0, motifs({ "^\\d+$", "^\\d+$" }) },
        { "04.Communication/ASCIITable", 0, tableAscii(), {}, {}, kBoucleVide },
        { "04.Communication/Dimmer", 0 },
        { "04.Communication/Graph", 0, motifs({ "^\\d+$", "^\\d+$" }) },
        { "04.Communication/Midi", 0, {}, debutMidi() },
        { "04.Communication/MultiSerial", 0 },
        { "04.Communication/PhysicalPixel", 0, {}, {}, "pixel_physique.yaml" },
        { "04.Communication/ReadASCIIString", 0, motifs({ "^F5EBE1$" }), {}, "chaine_ascii.yaml" },
        { "04.Communication/SerialCallResponse", 0, {}, "AAAA" },
        horsCarte("04.Communication/SerialCallResponseASCII", kPasDeA1),
        { "04.Communication/SerialEvent", 0, motifs({ "^bonjour$" }), {}, "evenement_serie.yaml",
          QStringLiteral("serialEvent() n'est jamais appelée après loop()"),
          QStringLiteral("serialEvent() n'est jamais appelée après loop()") },
        { "04.Communication/SerialPassthrough", 0 },
        horsCarte("04.Communication/VirtualColorMixer", kPasDeA1),
        { "05.Control/Arrays", 0 },
        { "05.Control/ForLoopIteration", 0 },
        { "05.Control/IfStatementConditional", 0, motifs({ "^\\d+$", "^\\d+$" }) },
        { "05.Control/WhileStatementConditional", 0 },
        { "05.Control/switchCase", 0, motifs({ "^dark$", "^dark$" }) },
        { "05.Control/switchCase2", 0, {}, {}, "switch_serie.yaml" },
        horsCarte("06.Sensors/ADXL3xx", kPasDeA1),
        { "06.Sensors/Knock", 0 },
        { "06.Sensors/Memsic2125", 0, motifs({ "^-4000\\t-4000$" }) },
        { "06.Sensors/Ping", 0, motifs({ "^0in, 0cm$", "^0in, 0cm$" }) },
        horsCarte("07.Display/RowColumnScanning", kPasDeA1),
        { "07.Display/barGraph", 0 },
        { "08.Strings/CharacterAnalysis", 0,
          motifs({ "^send any byte and I'll tell you everything I can about it$",
                   "^You sent me: 'a'  ASCII Value: 97$", "^it's alphanumeric$", "^it's alphabetic$",
                   "^it's ASCII$", "^it's a printable character that's not whitespace$", "^it's lower case$",
                   "^it's printable$", "^it's a valid hexadecimaldigit \\(i\\.e\\. 0 - 9, a - F, or A - F\\)$",
                   "^Give me another byte:$" }),
          {}, "caractere.yaml" },
        { "08.Strings/StringAdditionOperator", 0,
          motifs({ "^Adding Strings together \\(concatenation\\):$", "^You added 123$", "^You added 123456789$",
                   "^You added A$", "^You added abc$", "^You added this string$", "^Sensor value: \\d+$",
                   "^millis\\(\\) value: \\d+$" }),
          {}, {}, kBoucleVide },
        { "08.Strings/StringAppendOperator", 0,
          motifs({ "^Appending to a String:$", "^Sensor $", "^Sensor value$", "^Sensor value for input $",
                   "^Sensor value for input A$", "^Sensor value for input A0$", "^Sensor value for input A0: $",
                   "^Sensor value for input A0: \\d+$", "^changing the Strings' values$",
                   "^A long integer: 123456789$", "^The millis\\(\\): \\d+$" }),
          {}, {}, kBoucleVide },
        { "08.Strings/StringCaseChanges", 0,
          motifs({ "^String case changes:$", "^<html><head><body>$", "^<HTML><HEAD><BODY>$", "^</BODY></HTML>$",
                   "^</body></html>$" }),
          {}, {}, kBoucleVide },
        { "08.Strings/StringCharacters", 0,
          motifs({ "^String charAt\\(\\) and setCharAt\\(\\):$", "^SensorReading: 456$",
                   "^Most significant digit of the sensor reading is: 4$", "^SensorReading= 456$" }),
          {}, {}, kBoucleVide },
        { "08.Strings/StringComparisonOperators", 0,
          motifs({ "^Comparing Strings:$", "^StringOne == \"this\"$", "^this =! that$", "^This =! this$",
                   "^This does not equal this$", "^This equals \\(ignoring case\\) this$", "^1 = 1$", "^2 >= 1$",
                   "^Brown < Charles$", "^Brown > Adams$", "^Brown <= Browne$", "^Brown >= Brow$",
                   "^Cucumber comes before Cucuracha$" }) },
        { "08.Strings/StringConstructors", 0,
          motifs({ "^String Constructors:$", "^Hello String$", "^a$", "^This is a string$",
                   "^This is a string with more$", "^13$", "^\\d+$", "^2d$", "^11111111$", "^\\d+$", "^5\\.698$",
                   "^5\\.70$" }),
          {}, {}, kBoucleVide },
        { "08.Strings/StringIndexOf", 0,
          motifs({ "^String indexOf\\(\\) and lastIndexOf\\(\\)  functions:$",
                   "^The index of > in the string <HTML><HEAD><BODY> is 5$",
                   "^The index of  the second > in the string <HTML><HEAD><BODY> is 11$",
                   "^The index of the body tag in the string <HTML><HEAD><BODY> is 12$",
                   "^The index of the second list tag in the string <UL><LI>item<LI>item<LI>item</UL> is 12$",
                   "^The index of the last < in the string <UL><LI>item<LI>item<LI>item</UL> is 28$",
                   "^The index of the last list tag in the string <UL><LI>item<LI>item<LI>item</UL> is 20$",
                   "^The index of the second to last paragraph tag <p>Lorem ipsum dolor sit amet</p><p>Ipsem</p>"
                   "<p>Quod</p> is 33$" }),
          {}, {}, kBoucleVide },
        { "08.Strings/StringLength", 0,
          motifs({ "^String  length\\(\\):$", "^bonjour$", "^7$", "^That's a perfectly acceptable text message$" }),
          {}, "longueur.yaml" },
        { "08.Strings/StringLengthTrim", 0,
          motifs({ "^String length\\(\\) and trim\\(\\):$", "^Hello!       <--- end of string\\. Length: 13$",
                   "^Hello!<--- end of trimmed string\\. Length: 6$" }),
          {}, {}, kBoucleVide },
        { "08.Strings/StringReplace", 0,
          motifs({ "^String replace:$", "^<html><head><body>$", "^Original string: <html><head><body>$",
                   "^Modified string: </html></head></body>$", "^normal: bookkeeper$", "^l33tspeak: b00kk33p3r$" }),
          {}, {}, kBoucleVide },
        { "08.Strings/StringStartsWithEndsWith", 0,
          motifs({ "^String startsWith\\(\\) and endsWith\\(\\):$", "^HTTP/1\\.1 200 OK$",
                   "^Server's using http version 1\\.1$", "^Got an OK from the server$",
                   "^sensor = \\d+\\. This reading is (not )?divisible by ten$" }),
          {}, {}, kBoucleVide },
        { "08.Strings/StringSubstring", 0,
          motifs({ "^String  substring\\(\\):$", "^Content-Type: text/html$", "^It's an html file$",
                   "^It's a text-based file$" }),
          {}, {}, kBoucleVide },
        { "08.Strings/StringToInt", 0, motifs({ "^String toInt\\(\\):$", "^Value:42$", "^String: 42$" }), {},
          "entier.yaml" },
        horsCarte("09.USB/Keyboard/KeyboardLogout", kPasDUsb),
        horsCarte("09.USB/Keyboard/KeyboardMessage", kPasDUsb),
        horsCarte("09.USB/Keyboard/KeyboardReprogram", kPasDUsb),
        horsCarte("09.USB/Keyboard/KeyboardSerial", kPasDUsb),
        horsCarte("09.USB/KeyboardAndMouseControl", kPasDUsb),
        horsCarte("09.USB/Mouse/ButtonMouseControl", kPasDUsb),
        horsCarte("09.USB/Mouse/JoystickMouseControl", kPasDUsb),
        { "10.StarterKit_BasicKit/p02_SpaceshipInterface", 0 },
        { "10.StarterKit_BasicKit/p03_LoveOMeter", 0,
          motifs({ "^sensor Value: \\d+, Volts: \\d+\\.\\d\\d, degrees C: -?\\d+\\.\\d\\d$" }) },
        horsCarte("10.StarterKit_BasicKit/p04_ColorMixingLamp", kPasDeA1),
        horsCarte("10.StarterKit_BasicKit/p05_ServoMoodIndicator", QStringLiteral("Servo.h ne fait pas partie du noyau ESP32")),
        { "10.StarterKit_BasicKit/p06_LightTheremin", 0 },
        { "10.StarterKit_BasicKit/p07_Keyboard", 0, motifs({ "^\\d+$", "^\\d+$" }) },
        { "10.StarterKit_BasicKit/p08_DigitalHourglass", 0 },
        { "10.StarterKit_BasicKit/p09_MotorizedPinwheel", 0 },
        { "10.StarterKit_BasicKit/p10_Zoetrope", 0 },
        horsCarte("10.StarterKit_BasicKit/p11_CrystalBall", QStringLiteral("LiquidCrystal.h : bibliothèque de l'IDE, absente du noyau")),
        horsCarte("10.StarterKit_BasicKit/p12_KnockLock", QStringLiteral("Servo.h ne fait pas partie du noyau ESP32")),
        horsCarte("10.StarterKit_BasicKit/p13_TouchSensorLamp", QStringLiteral("CapacitiveSensor.h : bibliothèque tierce")),
        { "10.StarterKit_BasicKit/p14_TweakTheArduinoLogo", 0 },
        { "10.StarterKit_BasicKit/p15_HackingButtons", 0 },
        { "11.ArduinoISP/ArduinoISP", 0 },
    };
    return lignes;
}

} // namespace

class TestExemplesArduino : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void exemple_data();
    void exemple();
    void cleanupTestCase();

private:
    QHash<QString, Issue> issues;
    QStringList bilan;
};

void TestExemplesArduino::initTestCase()
{
    QVERIFY2(QFile::exists(QStringLiteral(EXEMPLES_IDE "/01.Basics/Blink/Blink.ino")),
             "exemples de l'IDE absents : le montage reference_exemples_ide a echoue");
    LanceurCroquis lanceur(QStringLiteral(CACHE_CROQUIS));
    QStringList croquis;
    QList<Course> courses;
    for (const Ligne &l : table()) {
        const QString dossier = QStringLiteral(EXEMPLES_IDE "/") + l.exemple;
        croquis << dossier;
        Course c { l.exemple, dossier, QStringLiteral("3s"), {} };
        if (!l.scenario.isEmpty())
            c.options << QStringLiteral("--scenario") << QStringLiteral(SCENARIOS "/") + l.scenario;
        courses << c;
    }
    QElapsedTimer chrono;
    chrono.start();
    const QByteArray compilation = lanceur.compile(croquis, 2);
    qInfo("%s", compilation.split('\n').first().constData());
    const qint64 compilationMs = chrono.restart();
    issues = lanceur.execute(courses, 2);
    qInfo("compilation %.1f s, executions %.1f s (murales)", compilationMs / 1000.0, chrono.elapsed() / 1000.0);
}

void TestExemplesArduino::exemple_data()
{
    QTest::addColumn<int>("rang");
    for (int i = 0; i < table().size(); ++i)
        QTest::newRow(qPrintable(table().at(i).exemple)) << i;
}

void TestExemplesArduino::exemple()
{
    QFETCH(int, rang);
    const Ligne &l = table().at(rang);
    const Issue r = issues.value(l.exemple);
    const QByteArray sortie = r.serie;
    QString manque;
    const bool sortieConforme = l.debut.isEmpty()
        ? LanceurCroquis::lignesDansLOrdre(sortie, l.motifs, &manque)
        : sortie.startsWith(l.debut);
    const QString remarque = !l.note.isEmpty() ? l.note : !l.issueManque.isEmpty() ? l.issueManque : l.sortieManque;
    bilan << QStringLiteral("| %1 | %2 | %3 | %4 | %5 |")
                 .arg(l.exemple, r.code == 4 ? QStringLiteral("non") : QStringLiteral("oui"))
                 .arg(r.code)
                 .arg(sortieConforme ? QStringLiteral("oui") : QStringLiteral("non"), remarque);
    const QByteArray detail = "code " + QByteArray::number(r.code) + "\n" + r.messages + "\nsortie: "
        + LanceurCroquis::fin(sortie);
    if (!l.issueManque.isEmpty())
        QEXPECT_FAIL("", qPrintable(l.issueManque), Continue);
    QVERIFY2(r.code == l.code, detail.constData());
    if (!l.sortieManque.isEmpty())
        QEXPECT_FAIL("", qPrintable(l.sortieManque), Continue);
    QVERIFY2(sortieConforme, qPrintable(QStringLiteral("ligne attendue absente : %1\n%2")
                                            .arg(manque, QString::fromUtf8(detail))));
}

void TestExemplesArduino::cleanupTestCase()
{
    QFile f(QStringLiteral(CACHE_CROQUIS "/../exemples_ide.md"));
    if (f.open(QIODevice::WriteOnly))
        f.write(("| exemple | compile | code | sortie conforme | remarque |\n|---|---|---|---|---|\n" + bilan.join('\n') + '\n')
                    .toUtf8());
}

QTEST_GUILESS_MAIN(TestExemplesArduino)
#include "tst_exemplesarduino.moc"
