// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "cadenceaffichage.h"

#include <QColor>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QObject>
#include <QPixmap>

class LcdScreen;

// Picture of the 16x2 dot-matrix LCD: one glyph per cell, the contrast as the glyphs' opacity and
// the RGB backlight as the scene's background. The scene is 288 x 64, a cell 18 x 32.
// Changes are noted and drawn at the display's pace (CadenceAffichage), the last state each time.
class LcdScreenView : public QObject
{
    Q_OBJECT
public:
    explicit LcdScreenView(LcdScreen *ecran, QObject *parent = nullptr);

    QGraphicsScene *scene() { return &plan; }
    // Draws what was noted now, without waiting for the display's pace.
    void actualise();

public slots:
    void setOpacity(double cd);
    // Out-of-range cells or codes are ignored.
    void modifie(int x, int y, int c);
    void setBacklightColor(int r, int g, int b, int alpha);

private:
    void dessine();

    LcdScreen *ecran;  // not owned, may be null
    QGraphicsScene plan;
    QPixmap glyphes[256];
    QGraphicsPixmapItem cellules[32];  // cell (x, y) is item 2x + y; destroyed before the scene
    CadenceAffichage affichage;
    // Noted, to draw: the code of each cell, the glyphs' opacity, the backlight.
    int codes[32];
    double opacite = 0.0;
    QColor fond;
    bool fondNote = false;
    // Drawn.
    int codesMontres[32];
    double opaciteMontree = 0.0;
};
