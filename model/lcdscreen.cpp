#include "lcdscreen.h"

LcdScreen::LcdScreen(QObject *parent)
    : QObject(parent)
{
    for (auto &colonne : caracteres)
        for (int &c : colonne)
            c = 32;
}

void LcdScreen::ecrisCellule(int x, int y, int c)
{
    if (caracteres[x][y] == c)
        return;
    caracteres[x][y] = c;
    emit modifie(x, y, c);
}

void LcdScreen::allume()
{
    actif = true;
    emit setOpacity(contraste / 255.0);
    for (int x = 0; x < 16; ++x) {
        ecrisCellule(x, 1, 32);
        ecrisCellule(x, 0, 255);  // an uninitialised controller shows full blocks on the top row
    }
    emit setBacklightColor(255, 255, 255, 255);
}

void LcdScreen::eteint()
{
    curseur = 0;
    actif = false;
    emit setOpacity(0.0);
    for (int x = 0; x < 16; ++x) {
        ecrisCellule(x, 0, 32);
        ecrisCellule(x, 1, 32);
    }
    emit setBacklightColor(255, 255, 255, 0);
}

void LcdScreen::setContraste(int c)
{
    contraste = c & 0xFF;
    emit setOpacity(actif ? contraste / 255.0 : 0.0);
}

void LcdScreen::ecrisLcd(bool data, quint8 octet)
{
    if (!actif)
        return;

    if (data) {
        const int a = curseur;
        const int colonne = a % 64;  // sign of a: negative addresses never show
        if (a >= -63 && a <= 127 && colonne >= 0 && colonne <= 15)
            ecrisCellule(colonne, a / 64, octet);
        curseur = (a + 1) % 128;
        return;
    }

    if (octet & 0x80) {
        curseur = octet & 0x7F;  // set display data address
    } else if (octet & 0x40) {
        // set character generator address: not modelled
    } else if (octet & 0x20) {
        // function set
    } else if (octet & 0x10) {
        if (!(octet & 0x08))  // cursor shift; a display shift is not modelled
            curseur += (octet & 0x04) ? 1 : -1;
    } else if (octet & 0x08) {
        // display on/off control
    } else if (octet & 0x04) {
        // entry mode set: the cursor always moves right
    } else if (octet & 0x02) {
        curseur = 0;  // return home
    } else if (octet & 0x01) {
        for (int x = 0; x < 16; ++x) {
            ecrisCellule(x, 0, 32);
            ecrisCellule(x, 1, 32);
        }
        curseur = 0;
    }
}
