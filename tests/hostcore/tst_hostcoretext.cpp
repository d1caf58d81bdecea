// SPDX-License-Identifier: GPL-3.0-or-later
// Text formatting of the host Arduino core: Serial.print/println/printf,
// String conversions and members, timed Stream reads.
#include <QtTest>

#include <functional>

#include "Arduino.h"
#include "fakeruntime.h"

using Action = std::function<void()>;
using Probe = std::function<String()>;
Q_DECLARE_METATYPE(Action)
Q_DECLARE_METATYPE(Probe)

class TestHostCoreText : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        fake::reset();
        Serial.begin(115200);
        Serial2.begin(115200);
    }

    void serialPrint_data();
    void serialPrint();
    void stringValue_data();
    void stringValue();
    void streamReads();
};

void TestHostCoreText::serialPrint_data()
{
    QTest::addColumn<Action>("action");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("int") << Action([] { Serial.print(42); }) << QByteArray("42");
    QTest::newRow("negative int") << Action([] { Serial.print(-42); }) << QByteArray("-42");
    QTest::newRow("hex") << Action([] { Serial.print(255, HEX); }) << QByteArray("FF");
    QTest::newRow("oct") << Action([] { Serial.print(255, OCT); }) << QByteArray("377");
    QTest::newRow("bin") << Action([] { Serial.print(5, BIN); }) << QByteArray("101");
    QTest::newRow("negative hex is 32-bit") << Action([] { Serial.print(-1, HEX); }) << QByteArray("FFFFFFFF");
    QTest::newRow("negative long bin") << Action([] { Serial.print(-2L, BIN); })
                                       << QByteArray("11111111111111111111111111111110");
    QTest::newRow("byte is a number") << Action([] { Serial.print(uint8_t(65)); }) << QByteArray("65");
    QTest::newRow("char is a character") << Action([] { Serial.print('A'); }) << QByteArray("A");
    QTest::newRow("base 0 writes the byte") << Action([] { Serial.print(66, 0); }) << QByteArray("B");
    QTest::newRow("unsigned long max") << Action([] { Serial.print(4294967295UL); }) << QByteArray("4294967295");
    QTest::newRow("long long min") << Action([] { Serial.print(INT64_MIN); })
                                   << QByteArray("-9223372036854775808");
    QTest::newRow("unsigned long long hex") << Action([] { Serial.print(0x123456789ABCULL, HEX); })
                                            << QByteArray("123456789ABC");
    QTest::newRow("zero hex") << Action([] { Serial.print(0u, HEX); }) << QByteArray("0");
    QTest::newRow("float two digits") << Action([] { Serial.print(3.14159); }) << QByteArray("3.14");
    QTest::newRow("float four digits") << Action([] { Serial.print(3.14159, 4); }) << QByteArray("3.1416");
    QTest::newRow("float rounds up") << Action([] { Serial.print(2.5, 0); }) << QByteArray("3");
    QTest::newRow("float carry") << Action([] { Serial.print(9.999, 2); }) << QByteArray("10.00");
    QTest::newRow("negative float") << Action([] { Serial.print(-0.5f, 1); }) << QByteArray("-0.5");
    QTest::newRow("float overflow") << Action([] { Serial.print(1e10); }) << QByteArray("ovf");
    QTest::newRow("nan") << Action([] { Serial.print(NAN); }) << QByteArray("nan");
    QTest::newRow("inf") << Action([] { Serial.print(-INFINITY); }) << QByteArray("inf");
    QTest::newRow("println int") << Action([] { Serial.println(7); }) << QByteArray("7\r\n");
    QTest::newRow("println empty") << Action([] { Serial.println(); }) << QByteArray("\r\n");
    QTest::newRow("println hex") << Action([] { Serial.println(171, HEX); }) << QByteArray("AB\r\n");
    QTest::newRow("println float") << Action([] { Serial.println(1.5f, 3); }) << QByteArray("1.500\r\n");
    QTest::newRow("String") << Action([] { Serial.print(String("abc")); }) << QByteArray("abc");
    QTest::newRow("printf") << Action([] { Serial.printf("%d-%s-%.1f", 3, "x", 2.25); }) << QByteArray("3-x-2.2");
    QTest::newRow("printf long") << Action([] { Serial.printf("%0200d", 1); })
                                 << QByteArray(199, '0') + QByteArray("1");
    QTest::newRow("write buffer") << Action([] { Serial.write("ab\0c", 4); }) << QByteArray("ab\0c", 4);
    QTest::newRow("Serial2 is another uart") << Action([] { Serial2.print("x"); }) << QByteArray();
}

void TestHostCoreText::serialPrint()
{
    QFETCH(Action, action);
    QFETCH(QByteArray, expected);
    action();
    const std::string &out = fake::board().uartOut[0];
    QCOMPARE(QByteArray(out.data(), int(out.size())), expected);
}

void TestHostCoreText::stringValue_data()
{
    QTest::addColumn<Probe>("probe");
    QTest::addColumn<QString>("expected");

    QTest::newRow("from int") << Probe([] { return String(123); }) << "123";
    QTest::newRow("from negative int") << Probe([] { return String(-45); }) << "-45";
    QTest::newRow("hex is lower case") << Probe([] { return String(255, HEX); }) << "ff";
    QTest::newRow("negative hex") << Probe([] { return String(-1, HEX); }) << "ffffffff";
    QTest::newRow("bin") << Probe([] { return String(5u, BIN); }) << "101";
    QTest::newRow("unsigned long") << Probe([] { return String(4000000000UL); }) << "4000000000";
    QTest::newRow("double") << Probe([] { return String(3.14159); }) << "3.14";
    QTest::newRow("float decimals") << Probe([] { return String(-0.25f, 3); }) << "-0.250";
    QTest::newRow("float padded to decimals + 2") << Probe([] { return String(7.0, 0); }) << " 7";
    QTest::newRow("char") << Probe([] { return String('z'); }) << "z";
    QTest::newRow("sum of types") << Probe([] { return String("a") + 1 + 'b' + 2.5 + 7UL; }) << "a1b2.507";
    QTest::newRow("text plus String") << Probe([] { return "x" + String("y"); }) << "xy";
    QTest::newRow("append") << Probe([] { String s("v="); s += 12; s += "mV"; s.concat('!'); return s; })
                            << "v=12mV!";
    QTest::newRow("length") << Probe([] { return String(String("hello").length()); }) << "5";
    QTest::newRow("charAt") << Probe([] { return String(String("hello").charAt(1)); }) << "e";
    QTest::newRow("charAt past end") << Probe([] { return String(int(String("hi").charAt(9))); }) << "0";
    QTest::newRow("indexOf char") << Probe([] { return String(String("hello").indexOf('l')); }) << "2";
    QTest::newRow("indexOf from") << Probe([] { return String(String("hello").indexOf('l', 3)); }) << "3";
    QTest::newRow("indexOf text") << Probe([] { return String(String("hello").indexOf("lo")); }) << "3";
    QTest::newRow("indexOf missing") << Probe([] { return String(String("hello").indexOf('z')); }) << "-1";
    QTest::newRow("lastIndexOf") << Probe([] { return String(String("hello").lastIndexOf('l')); }) << "3";
    QTest::newRow("substring range") << Probe([] { return String("hello").substring(1, 3); }) << "el";
    QTest::newRow("substring from") << Probe([] { return String("hello").substring(3); }) << "lo";
    QTest::newRow("substring swapped") << Probe([] { return String("hello").substring(3, 1); }) << "el";
    QTest::newRow("substring past end") << Probe([] { return String("hello").substring(9); }) << "";
    QTest::newRow("substring end clipped") << Probe([] { return String("hello").substring(2, 99); }) << "llo";
    QTest::newRow("trim") << Probe([] { String s(" \t a b \r\n"); s.trim(); return s; }) << "a b";
    QTest::newRow("trim blank") << Probe([] { String s("   "); s.trim(); return s; }) << "";
    QTest::newRow("toUpperCase") << Probe([] { String s("Ab1é"); s.toUpperCase(); return s; }) << "AB1é";
    QTest::newRow("toLowerCase") << Probe([] { String s("AbC"); s.toLowerCase(); return s; }) << "abc";
    QTest::newRow("toInt") << Probe([] { return String(String("42abc").toInt()); }) << "42";
    QTest::newRow("toInt negative") << Probe([] { return String(String(" -17").toInt()); }) << "-17";
    QTest::newRow("toInt not a number") << Probe([] { return String(String("abc").toInt()); }) << "0";
    QTest::newRow("toFloat") << Probe([] { return String(String("3.5V").toFloat(), 2); }) << "3.50";
    QTest::newRow("replace text") << Probe([] { String s("hello"); s.replace("l", "LL"); return s; })
                                  << "heLLLLo";
    QTest::newRow("replace char") << Probe([] { String s("a.b.c"); s.replace('.', ','); return s; }) << "a,b,c";
    QTest::newRow("remove") << Probe([] { String s("hello"); s.remove(1, 2); return s; }) << "hlo";
    QTest::newRow("remove tail") << Probe([] { String s("hello"); s.remove(2); return s; }) << "he";
    QTest::newRow("equals") << Probe([] { return String(String("ab") == "ab"); }) << "1";
    QTest::newRow("equalsIgnoreCase") << Probe([] { return String(String("aB").equalsIgnoreCase("Ab")); }) << "1";
    QTest::newRow("order") << Probe([] { return String(String("abc") < String("abd")); }) << "1";
    QTest::newRow("startsWith") << Probe([] { return String(String("hello").startsWith("he")); }) << "1";
    QTest::newRow("endsWith longer") << Probe([] { return String(String("lo").endsWith("hello")); }) << "0";
    QTest::newRow("toCharArray truncates") << Probe([] {
        char buffer[4];
        String("hello").toCharArray(buffer, sizeof buffer);
        return String(buffer);
    }) << "hel";
}

void TestHostCoreText::stringValue()
{
    QFETCH(Probe, probe);
    QFETCH(QString, expected);
    QCOMPARE(QString::fromUtf8(probe().c_str()), expected);
}

void TestHostCoreText::streamReads()
{
    fake::board().uartIn[0] = "abc\ndef";
    Serial.setTimeout(50);
    QCOMPARE(Serial.available(), 7);
    QCOMPARE(Serial.peek(), int('a'));
    QCOMPARE(QString(Serial.readStringUntil('\n').c_str()), QString("abc"));

    const uint64_t before = fake::board().now;
    QCOMPARE(QString(Serial.readString().c_str()), QString("def"));
    const uint64_t waited = fake::board().now - before;
    QVERIFY(waited >= 50000 && waited < 60000);  // ends on the timeout, not before
    QCOMPARE(Serial.read(), -1);

    fake::board().uartIn[0] = "x: -12, 3.75;";
    QCOMPARE(Serial.parseInt(), -12L);
    QCOMPARE(Serial.parseFloat(), 3.75f);
}

QTEST_APPLESS_MAIN(TestHostCoreText)
#include "tst_hostcoretext.moc"
