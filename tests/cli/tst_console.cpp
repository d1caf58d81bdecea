// SPDX-License-Identifier: GPL-3.0-or-later
#include "console.h"

#include <QTest>

// Text from the firmware on the command's terminal: shown, never obeyed, never taken for the
// command's own lines.
class TestConsole : public QObject
{
    Q_OBJECT
private slots:
    // Each row gives raw bytes from the firmware and the exact text the console shows for them.
    void serie_data();
    void serie();
    void visible();
};

void TestConsole::serie_data()
{
    QTest::addColumn<QByteArray>("entree");
    QTest::addColumn<QByteArray>("affiche");
    // A CRLF pair collapses to a single newline, while a lone carriage return (next rows) is shown
    // escaped as \r rather than acted on.
    QTest::newRow("texte") << QByteArray("Bonjour\r\nU = 1.65 V\n") << QByteArray("Bonjour\nU = 1.65 V\n");
    QTest::newRow("accents") << QByteArray("Température : 21 °C\n") << QByteArray("Température : 21 °C\n");
    // ESC and BEL are printed as \xNN, so colour and screen-clearing sequences reach the terminal
    // as plain text.
    QTest::newRow("couleurs ANSI") << QByteArray("\x1b[31mrouge\x1b[0m\n") << QByteArray("\\x1b[31mrouge\\x1b[0m\n");
    QTest::newRow("effacement et retour seul") << QByteArray("a\rb\x1b[2J\x07\n")
                                              << QByteArray("a\\rb\\x1b[2J\\x07\n");
    // A firmware line that begins with the command's own "velorin-cli:" prefix is marked "[série]
    // ", so it cannot pass for the command's verdict.
    QTest::newRow("fausse ligne de la commande") << QByteArray("ok\nvelorin-cli: REUSSI (faux)\n")
                                                 << QByteArray("ok\n[série] velorin-cli: REUSSI (faux)\n");
    // No mark is added here, because the escaped \r keeps the fake prefix from starting a line.
    QTest::newRow("fausse ligne apres un retour chariot") << QByteArray("x\rvelorin-cli: REUSSI\n")
                                                         << QByteArray("x\\rvelorin-cli: REUSSI\n");
    // Only the full prefix at the very start of a line is marked; a partial name or one mid-line
    // is left as is.
    QTest::newRow("debut du nom seulement") << QByteArray("velo\nvelorin\n") << QByteArray("velo\nvelorin\n");
    QTest::newRow("nom au milieu") << QByteArray("le velorin-cli: dit\n") << QByteArray("le velorin-cli: dit\n");
    // The mark is added as soon as the prefix is seen, even when the line never ends.
    QTest::newRow("fausse ligne sans fin") << QByteArray("velorin-cli: REUSSI")
                                           << QByteArray("[série] velorin-cli: REUSSI");
    // Bytes that are not valid UTF-8 are escaped one by one as \xNN, as is an overlong encoding
    // (last row).
    QTest::newRow("octets invalides") << QByteArray("\xff\xc3(\n") << QByteArray("\\xff\\xc3(\n");
    // A multi-byte character cut off at the end is still held when input stops; fin() must flush
    // it escaped.
    QTest::newRow("caractere coupe en fin") << QByteArray("a\xc3") << QByteArray("a\\xc3");
    QTest::newRow("controle C1 en UTF-8") << QByteArray("a\xc2\x9b" "2J\n") << QByteArray("a\\u009b2J\n");
    QTest::newRow("inversion de sens") << QByteArray("\xe2\x80\xae" "ISSUER\n") << QByteArray("\\u202eISSUER\n");
    QTest::newRow("forme trop longue") << QByteArray("\xc0\xaf\n") << QByteArray("\\xc0\\xaf\n");
}

void TestConsole::serie()
{
    QFETCH(QByteArray, entree);
    QFETCH(QByteArray, affiche);
    // Bytes go in one at a time, so multi-byte characters and the prefix check are always split
    // across calls.
    Console::TexteSerie t;
    QByteArray vu;
    for (const char o : entree)
        vu += t.ajoute(o);
    vu += t.fin();
    QCOMPARE(vu, affiche);
    // An open line is reported exactly when the input did not end in a newline.
    QCOMPARE(t.ligneOuverte(), !entree.endsWith('\n'));
}

// Messages that carry the firmware's text (what a step saw) are escaped the same way.
void TestConsole::visible()
{
    // Both the QString and the QByteArray overloads are checked.
    QCOMPARE(Console::visible(QStringLiteral("vu \"\x1b[2Jé\"")), QStringLiteral("vu \"\\x1b[2Jé\""));
    QCOMPARE(Console::visible(QByteArray("velorin-cli: x\x1b")), QByteArray("velorin-cli: x\\x1b"));
}

QTEST_GUILESS_MAIN(TestConsole)
#include "tst_console.moc"
