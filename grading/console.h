// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

// What the command prints: one-line messages on standard error, the serial output, tables
// and summaries on standard output. Text that comes from the firmware is data: its control
// characters are shown escaped, never obeyed by the terminal.
namespace Console {

// "velorin-cli: MESSAGE" on standard error.
void erreur(const QString &message);
void sortie(const QByteArray &octets);
// One line the firmware wrote on its own standard output or error: on standard error,
// marked "[sortie du firmware] ".
void sortieFirmware(const QByteArray &ligne);
// A number with a fixed count of decimals.
QByteArray nombre(double v, int decimales = 3);
// Text to show on a terminal: control characters (but line feeds and tabs), C1 controls and
// bidirectional overrides written as escapes ("\x1b", "\u202e"); invalid UTF-8 bytes as "\xHH".
QString visible(const QString &texte);
QByteArray visible(const QByteArray &octets);

// The serial output as the terminal shows it, byte by byte: escaped as visible() does (a
// carriage return before a line feed dropped), and a line that starts like the command's own
// lines ("velorin-cli") marked "[série] ", so that no firmware can print one.
class TexteSerie
{
public:
    // marque: lines that start like the command's own are marked (false: only escaped).
    explicit TexteSerie(bool marque = true)
        : marqueCommande(marque)
    { }

    // What to print for this byte (empty while a character or a line's start is incomplete).
    QByteArray ajoute(char octet);
    // What is held back, at the end of the output.
    QByteArray fin();
    // Whether the last line printed is not ended.
    bool ligneOuverte() const { return ouverte; }

private:
    QByteArray caractere(); // the pending UTF-8 sequence, escaped as needed
    // A piece of the line to print, held back while the line's start may spell the command's name.
    QByteArray place(const QByteArray &morceau);
    QByteArray finLigne();
    QByteArray debut; // the line's first bytes while they may still be "velorin-cli"
    QByteArray sequence; // an incomplete UTF-8 character
    bool marqueCommande;
    bool retour = false; // a carriage return waits for what follows it
    bool enDebut = true;
    bool ouverte = false;
};

} // namespace Console
