// SPDX-License-Identifier: GPL-3.0-or-later
// The examples of Debian's Arduino IDE package (fetched at test time, never kept in the
// repository), built unmodified for the simulated board and run headless for a few seconds
// of board time: each ends as on an ESP32 Dev Module and prints what its comments and the
// board give. One row per example.

#include "lanceurcroquis.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTest>

namespace {

// What an example does on the board, and what the simulated board does not do yet.
struct Ligne
{
    QString exemple;       // folder under examples/
    int code = 0;          // velorin-cli's exit code: 0 runs to the time limit, 4 does not compile
    QStringList motifs;    // lines the serial output holds, in order (regular expressions)
    QByteArray octets;     // or bytes the serial output holds
    QString scenario;      // steps that drive the run (scenarios/), else a plain run
    QString issueManque;   // the missing behaviour that changes the outcome today
    QString sortieManque;  // the missing behaviour that changes the output today
    QString note;          // why the example cannot build for an ESP32
    QString duree = QStringLiteral("3s"); // board time
};

Ligne ex(const char *exemple, const QStringList &motifs = {}, const char *scenario = nullptr,
         const QString &issueManque = {}, const QString &sortieManque = {})
{
    Ligne l;
    l.exemple = QString::fromUtf8(exemple);
    l.motifs = motifs;
    l.scenario = QString::fromUtf8(scenario);
    l.issueManque = issueManque;
    l.sortieManque = sortieManque;
    return l;
}

Ligne exDebut(const char *exemple, const QByteArray &debut)
{
    Ligne l = ex(exemple);
    l.octets = debut;
    return l;
}

// A row that needs more board time (9600 baud: about 1 ms a character).
Ligne dureeDe(Ligne l, const char *duree)
{
    l.duree = QString::fromUtf8(duree);
    return l;
}

// An example that does not build for an ESP32 board either.
Ligne horsCarte(const char *exemple, const QString &raison)
{
    Ligne l;
    l.exemple = QString::fromUtf8(exemple);
    l.code = 4;
    l.note = raison;
    return l;
}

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
        ex("01.Basics/AnalogReadSerial", motifs({ "^\\d+$", "^\\d+$", "^\\d+$" })),
        ex("01.Basics/BareMinimum"),
        ex("01.Basics/Blink", {}, "clignote_led2.yaml"),
        ex("01.Basics/DigitalReadSerial", motifs({ "^[01]$", "^[01]$" })),
        ex("01.Basics/Fade"),
        ex("01.Basics/ReadAnalogVoltage", motifs({ "^\\d+\\.\\d\\d$", "^\\d+\\.\\d\\d$" })),
        ex("02.Digital/BlinkWithoutDelay", {}, "clignote_led2.yaml"),
        ex("02.Digital/Button"),
        ex("02.Digital/Debounce"),
        ex("02.Digital/DigitalInputPullup", motifs({ "^[01]$", "^[01]$" })),
        ex("02.Digital/StateChangeDetection"),
        ex("02.Digital/toneKeyboard"),
        ex("02.Digital/toneMelody"),
        ex("02.Digital/toneMultiple"),
        ex("02.Digital/tonePitchFollower", motifs({ "^\\d+$", "^\\d+$" })),
        ex("03.Analog/AnalogInOutSerial", motifs({ "^sensor = \\d+\\t output = \\d+$" })),
        ex("03.Analog/AnalogInput"),
        ex("03.Analog/AnalogWriteMega"),
        ex("03.Analog/Calibration"),
        ex("03.Analog/Fading"),
        ex("03.Analog/Smoothing", motifs({ "^\\d+$", "^\\d+$" })),
        dureeDe(ex("04.Communication/ASCIITable", tableAscii()), "6s"),
        ex("04.Communication/Dimmer"),
        ex("04.Communication/Graph", motifs({ "^\\d+$", "^\\d+$" })),
        exDebut("04.Communication/Midi", debutMidi()),
        ex("04.Communication/MultiSerial"),
        ex("04.Communication/PhysicalPixel", {}, "pixel_physique.yaml"),
        ex("04.Communication/ReadASCIIString", motifs({ "^F5EBE1$" }), "chaine_ascii.yaml"),
        exDebut("04.Communication/SerialCallResponse", "AAAA"),
        horsCarte("04.Communication/SerialCallResponseASCII", kPasDeA1),
        ex("04.Communication/SerialEvent", motifs({ "^bonjour$" }), "evenement_serie.yaml"),
        ex("04.Communication/SerialPassthrough"),
        horsCarte("04.Communication/VirtualColorMixer", kPasDeA1),
        ex("05.Control/Arrays"),
        ex("05.Control/ForLoopIteration"),
        ex("05.Control/IfStatementConditional", motifs({ "^\\d+$", "^\\d+$" })),
        ex("05.Control/WhileStatementConditional"),
        ex("05.Control/switchCase", motifs({ "^dark$", "^dark$" })),
        ex("05.Control/switchCase2", {}, "switch_serie.yaml"),
        horsCarte("06.Sensors/ADXL3xx", kPasDeA1),
        ex("06.Sensors/Knock"),
        ex("06.Sensors/Memsic2125", motifs({ "^-4000\\t-4000$" })),
        ex("06.Sensors/Ping", motifs({ "^0in, 0cm$", "^0in, 0cm$" })),
        horsCarte("07.Display/RowColumnScanning", kPasDeA1),
        ex("07.Display/barGraph"),
        ex("08.Strings/CharacterAnalysis", motifs({ "^send any byte and I'll tell you everything I can about it$",
                   "^You sent me: 'a'  ASCII Value: 97$", "^it's alphanumeric$", "^it's alphabetic$",
                   "^it's ASCII$", "^it's a printable character that's not whitespace$", "^it's lower case$",
                   "^it's printable$", "^it's a valid hexadecimaldigit \\(i\\.e\\. 0 - 9, a - F, or A - F\\)$",
                   "^Give me another byte:$" }), "caractere.yaml"),
        ex("08.Strings/StringAdditionOperator", motifs({ "^Adding Strings together \\(concatenation\\):$", "^You added 123$", "^You added 123456789$",
                   "^You added A$", "^You added abc$", "^You added this string$", "^Sensor value: \\d+$",
                   "^millis\\(\\) value: \\d+$" })),
        ex("08.Strings/StringAppendOperator", motifs({ "^Appending to a String:$", "^Sensor $", "^Sensor value$", "^Sensor value for input $",
                   "^Sensor value for input A$", "^Sensor value for input A0$", "^Sensor value for input A0: $",
                   "^Sensor value for input A0: \\d+$", "^changing the Strings' values$",
                   "^A long integer: 123456789$", "^The millis\\(\\): \\d+$" })),
        ex("08.Strings/StringCaseChanges", motifs({ "^String case changes:$", "^<html><head><body>$", "^<HTML><HEAD><BODY>$", "^</BODY></HTML>$",
                   "^</body></html>$" })),
        ex("08.Strings/StringCharacters", motifs({ "^String charAt\\(\\) and setCharAt\\(\\):$", "^SensorReading: 456$",
                   "^Most significant digit of the sensor reading is: 4$", "^SensorReading= 456$" })),
        ex("08.Strings/StringComparisonOperators", motifs({ "^Comparing Strings:$", "^StringOne == \"this\"$", "^this =! that$", "^This =! this$",
                   "^This does not equal this$", "^This equals \\(ignoring case\\) this$", "^1 = 1$", "^2 >= 1$",
                   "^Brown < Charles$", "^Brown > Adams$", "^Brown <= Browne$", "^Brown >= Brow$",
                   "^Cucumber comes before Cucuracha$" })),
        ex("08.Strings/StringConstructors", motifs({ "^String Constructors:$", "^Hello String$", "^a$", "^This is a string$",
                   "^This is a string with more$", "^13$", "^\\d+$", "^2d$", "^11111111$", "^\\d+$", "^5\\.698$",
                   "^5\\.70$" })),
        ex("08.Strings/StringIndexOf", motifs({ "^String indexOf\\(\\) and lastIndexOf\\(\\)  functions:$",
                   "^The index of > in the string <HTML><HEAD><BODY> is 5$",
                   "^The index of  the second > in the string <HTML><HEAD><BODY> is 11$",
                   "^The index of the body tag in the string <HTML><HEAD><BODY> is 12$",
                   "^The index of the second list tag in the string <UL><LI>item<LI>item<LI>item</UL> is 12$",
                   "^The index of the last < in the string <UL><LI>item<LI>item<LI>item</UL> is 28$",
                   "^The index of the last list tag in the string <UL><LI>item<LI>item<LI>item</UL> is 20$",
                   "^The index of the second to last paragraph tag <p>Lorem ipsum dolor sit amet</p><p>Ipsem</p>"
                   "<p>Quod</p> is 33$" })),
        ex("08.Strings/StringLength", motifs({ "^String  length\\(\\):$", "^bonjour$", "^7$", "^That's a perfectly acceptable text message$" }), "longueur.yaml"),
        ex("08.Strings/StringLengthTrim", motifs({ "^String length\\(\\) and trim\\(\\):$", "^Hello!       <--- end of string\\. Length: 13$",
                   "^Hello!<--- end of trimmed string\\. Length: 6$" })),
        ex("08.Strings/StringReplace", motifs({ "^String replace:$", "^<html><head><body>$", "^Original string: <html><head><body>$",
                   "^Modified string: </html></head></body>$", "^normal: bookkeeper$", "^l33tspeak: b00kk33p3r$" })),
        ex("08.Strings/StringStartsWithEndsWith", motifs({ "^String startsWith\\(\\) and endsWith\\(\\):$", "^HTTP/1\\.1 200 OK$",
                   "^Server's using http version 1\\.1$", "^Got an OK from the server$",
                   "^sensor = \\d+\\. This reading is (not )?divisible by ten$" })),
        ex("08.Strings/StringSubstring", motifs({ "^String  substring\\(\\):$", "^Content-Type: text/html$", "^It's an html file$",
                   "^It's a text-based file$" })),
        ex("08.Strings/StringToInt", motifs({ "^String toInt\\(\\):$", "^Value:42$", "^String: 42$" }), "entier.yaml"),
        horsCarte("09.USB/Keyboard/KeyboardLogout", kPasDUsb),
        horsCarte("09.USB/Keyboard/KeyboardMessage", kPasDUsb),
        horsCarte("09.USB/Keyboard/KeyboardReprogram", kPasDUsb),
        horsCarte("09.USB/Keyboard/KeyboardSerial", kPasDUsb),
        horsCarte("09.USB/KeyboardAndMouseControl", kPasDUsb),
        horsCarte("09.USB/Mouse/ButtonMouseControl", kPasDUsb),
        horsCarte("09.USB/Mouse/JoystickMouseControl", kPasDUsb),
        ex("10.StarterKit_BasicKit/p02_SpaceshipInterface"),
        ex("10.StarterKit_BasicKit/p03_LoveOMeter", motifs({ "^sensor Value: \\d+, Volts: \\d+\\.\\d\\d, degrees C: -?\\d+\\.\\d\\d$" })),
        horsCarte("10.StarterKit_BasicKit/p04_ColorMixingLamp", kPasDeA1),
        horsCarte("10.StarterKit_BasicKit/p05_ServoMoodIndicator", QStringLiteral("Servo.h ne fait pas partie du noyau ESP32")),
        ex("10.StarterKit_BasicKit/p06_LightTheremin"),
        ex("10.StarterKit_BasicKit/p07_Keyboard", motifs({ "^\\d+$", "^\\d+$" })),
        ex("10.StarterKit_BasicKit/p08_DigitalHourglass"),
        ex("10.StarterKit_BasicKit/p09_MotorizedPinwheel"),
        ex("10.StarterKit_BasicKit/p10_Zoetrope"),
        horsCarte("10.StarterKit_BasicKit/p11_CrystalBall", QStringLiteral("LiquidCrystal.h : bibliothèque de l'IDE, absente du noyau")),
        horsCarte("10.StarterKit_BasicKit/p12_KnockLock", QStringLiteral("Servo.h ne fait pas partie du noyau ESP32")),
        horsCarte("10.StarterKit_BasicKit/p13_TouchSensorLamp", QStringLiteral("CapacitiveSensor.h : bibliothèque tierce")),
        ex("10.StarterKit_BasicKit/p14_TweakTheArduinoLogo"),
        ex("10.StarterKit_BasicKit/p15_HackingButtons"),
        ex("11.ArduinoISP/ArduinoISP"),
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
        if (l.code != 4)
            croquis << dossier;
        Course c { l.exemple, dossier, l.duree, {} };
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
    const bool sortieConforme = l.octets.isEmpty() ? LanceurCroquis::lignesDansLOrdre(sortie, l.motifs, &manque)
                                                   : sortie.contains(l.octets);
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
