// SPDX-License-Identifier: GPL-3.0-or-later
#include "console.h"

#include <QList>

#include <cstdio>

namespace {

const QByteArray commande = "velorin-cli";

QByteArray hex(uchar o)
{
    static const char chiffres[] = "0123456789abcdef";
    return QByteArray("\\x") + chiffres[o >> 4] + chiffres[o & 15];
}

// Characters a terminal obeys or that reorder what it shows.
bool cache(char32_t c)
{
    return (c < 0x20 && c != '\n' && c != '\t') || (c >= 0x7f && c < 0xa0) || c == 0x2028 || c == 0x2029
        || (c >= 0x202a && c <= 0x202e) || (c >= 0x2066 && c <= 0x2069) || c == 0x200e || c == 0x200f;
}

QByteArray echappe(char32_t c)
{
    if (c < 0x80)
        return hex(uchar(c));
    return QStringLiteral("\\u%1").arg(uint(c), 4, 16, QLatin1Char('0')).toLatin1();
}

// Length of the UTF-8 sequence a lead byte starts, 0 when it starts none.
int longueur(uchar o)
{
    return o < 0x80 ? 1 : (o & 0xe0) == 0xc0 && o >= 0xc2 ? 2 : (o & 0xf0) == 0xe0 ? 3 : (o & 0xf8) == 0xf0 && o <= 0xf4 ? 4 : 0;
}

} // namespace

namespace Console {

void erreur(const QString &message)
{
    const QByteArray ligne = QStringLiteral("velorin-cli: %1\n").arg(visible(message)).toLocal8Bit();
    std::fwrite(ligne.constData(), 1, size_t(ligne.size()), stderr);
    std::fflush(stderr);
}

void sortie(const QByteArray &octets)
{
    std::fwrite(octets.constData(), 1, size_t(octets.size()), stdout);
}

void sortieFirmware(const QByteArray &ligne)
{
    const QByteArray marquee = "[sortie du firmware] " + visible(ligne) + '\n';
    std::fwrite(marquee.constData(), 1, size_t(marquee.size()), stderr);
    std::fflush(stderr);
}

QByteArray nombre(double v, int decimales)
{
    return QByteArray::number(v, 'f', decimales);
}

QString visible(const QString &texte)
{
    QString t;
    t.reserve(texte.size());
    for (const char32_t c : texte.toUcs4()) {
        if (cache(c))
            t += QString::fromLatin1(echappe(c));
        else
            t += QString::fromUcs4(&c, 1);
    }
    return t;
}

QByteArray visible(const QByteArray &octets)
{
    TexteSerie t(false);
    QByteArray v;
    for (const char o : octets)
        v += t.ajoute(o);
    return v + t.fin();
}

QByteArray TexteSerie::caractere()
{
    // Overlong forms, surrogates and code points beyond Unicode decode to nothing valid.
    const QString c = QString::fromUtf8(sequence);
    const QList<uint> points = c.toUcs4();
    QByteArray v;
    if (points.size() != 1 || c.contains(QChar::ReplacementCharacter)) {
        for (const char b : std::as_const(sequence))
            v += hex(uchar(b));
    } else {
        v = cache(points.first()) ? echappe(points.first()) : sequence;
    }
    sequence.clear();
    return v;
}

QByteArray TexteSerie::place(const QByteArray &morceau)
{
    ouverte = true;
    if (!enDebut || !marqueCommande)
        return morceau;
    debut += morceau;
    if (commande.startsWith(debut))
        return QByteArray();
    const QByteArray v = debut.startsWith(commande) ? "[série] " + debut : debut;
    debut.clear();
    enDebut = false;
    return v;
}

QByteArray TexteSerie::finLigne()
{
    const QByteArray v = (debut.startsWith(commande) ? "[série] " + debut : debut) + '\n';
    debut.clear();
    enDebut = true;
    ouverte = false;
    return v;
}

QByteArray TexteSerie::ajoute(char octet)
{
    const uchar o = uchar(octet);
    QByteArray v;
    if (retour) {
        retour = false;
        if (octet != '\n')
            v += place("\\r");
    }
    if (!sequence.isEmpty()) {
        if ((o & 0xc0) == 0x80) {
            sequence += octet;
            if (sequence.size() < longueur(uchar(sequence[0])))
                return v;
            return v + place(caractere());
        }
        // A character cut short: its bytes as they are.
        QByteArray octets;
        for (const char b : std::as_const(sequence))
            octets += hex(uchar(b));
        sequence.clear();
        v += place(octets);
    }
    if (octet == '\r') {
        retour = true; // dropped before a line feed
        return v;
    }
    if (octet == '\n')
        return v + finLigne();
    const int n = longueur(o);
    if (n == 0)
        return v + place(hex(o));
    if (n > 1) {
        sequence += octet;
        return v;
    }
    return v + place(cache(o) ? echappe(o) : QByteArray(1, octet));
}

QByteArray TexteSerie::fin()
{
    QByteArray v;
    for (const char b : std::as_const(sequence))
        v += hex(uchar(b));
    sequence.clear();
    if (retour)
        v += "\\r";
    retour = false;
    if (!v.isEmpty())
        v = place(v);
    v = (debut.startsWith(commande) ? "[série] " + debut : debut) + v;
    ouverte = ouverte || !v.isEmpty();
    debut.clear();
    return v;
}

} // namespace Console
