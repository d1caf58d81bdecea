// SPDX-License-Identifier: GPL-3.0-or-later
#include "lcdscreenview.h"

#include "hd44780rom.h"
#include "lcdscreen.h"

#include <QPainter>

namespace {
constexpr int LargeurCellule = 18;
constexpr int HauteurCellule = 32;

// 5 x 7 dots of 2 x 3 pixels with a grey shadow on the right and below; unlit dots at 15 %.
QPixmap dessineGlyphe(const char (&motif)[7][6])
{
    QPixmap pixmap(LargeurCellule, HauteurCellule);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    const QColor ombre(64, 64, 64);
    for (int r = 0; r < 7; ++r) {
        for (int c = 0; c < 5; ++c) {
            const int x0 = 3 * c;
            const int y0 = 4 * r;
            p.setOpacity(motif[r][c] == ' ' ? 0.15 : 1.0);
            p.fillRect(x0, y0, 2, 3, Qt::black);
            p.fillRect(x0 + 2, y0, 1, 3, ombre);
            p.fillRect(x0, y0 + 3, 3, 1, ombre);
        }
    }
    return pixmap;
}
}

LcdScreenView::LcdScreenView(LcdScreen *ecran_, QObject *parent)
    : QObject(parent)
    , ecran(ecran_)
{
    plan.setSceneRect(0, 0, 16 * LargeurCellule, 2 * HauteurCellule);
    for (int code = 0; code < 256; ++code)
        glyphes[code] = dessineGlyphe(hd44780Rom[code]);

    for (int x = 0; x < 16; ++x) {
        for (int y = 0; y < 2; ++y) {
            QGraphicsPixmapItem &item = cellules[2 * x + y];
            const int code = (ecran ? ecran->caracteres[x][y] : 32) & 0xFF;
            codes[2 * x + y] = code;
            codesMontres[2 * x + y] = code;
            item.setPixmap(glyphes[code]);
            item.setPos(x * LargeurCellule, y * HauteurCellule);
            item.setOpacity(0.0);
            plan.addItem(&item);
        }
    }

    connect(&affichage, &CadenceAffichage::redessine, this, &LcdScreenView::dessine);
    if (ecran) {
        connect(ecran, &LcdScreen::modifie, this, &LcdScreenView::modifie);
        connect(ecran, &LcdScreen::setOpacity, this, &LcdScreenView::setOpacity);
        connect(ecran, &LcdScreen::setBacklightColor, this, &LcdScreenView::setBacklightColor);
    }
}

void LcdScreenView::setOpacity(double cd)
{
    opacite = cd;
    affichage.demande();
}

void LcdScreenView::modifie(int x, int y, int c)
{
    if (x < 0 || x > 15 || y < 0 || y > 1 || c < 0 || c > 255)
        return;
    codes[2 * x + y] = c;
    affichage.demande();
}

void LcdScreenView::setBacklightColor(int r, int g, int b, int alpha)
{
    fond = QColor(r, g, b, alpha);
    fondNote = true;
    affichage.demande();
}

void LcdScreenView::actualise()
{
    affichage.immediat();
}

void LcdScreenView::dessine()
{
    for (int i = 0; i < 32; ++i) {
        if (codes[i] != codesMontres[i]) {
            codesMontres[i] = codes[i];
            cellules[i].setPixmap(glyphes[codes[i]]);
        }
    }
    if (opacite != opaciteMontree) {
        opaciteMontree = opacite;
        for (QGraphicsPixmapItem &item : cellules)
            item.setOpacity(opacite);
    }
    if (fondNote) {
        fondNote = false;
        plan.setBackgroundBrush(fond);
        plan.setSceneRect(0, 0, 16 * LargeurCellule, 2 * HauteurCellule);
    }
}
