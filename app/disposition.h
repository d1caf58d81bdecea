// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QMargins>
#include <QRect>
#include <QSize>
#include <QString>

// Where the main window and its five sub-windows go: pure geometry, no widget.
// Sizes are frame sizes [px], sub-window decorations included; sub-window places are in the
// coordinates of the MDI area.
class Disposition
{
public:
    // What each sub-window needs: the board its whole size (its controls do not shrink), the
    // track the width of its tools on one line (they wrap below it), the others their minimum.
    struct Besoins
    {
        QSize carte;
        QSize oscillos;
        QSize terminal;
        QSize zorvel;
        QSize piste;
    };

    struct Places
    {
        QRect carte;
        QRect oscillos;
        QRect terminal;
        QRect zorvel;
        QRect piste;
        // False when the oscilloscopes have no room of their own: they are left closed, and
        // `oscillos` is where they open, over the track's lower right.
        bool oscillosTuiles = true;
    };

    // The main window's client geometry whose frame (title bar and borders, `cadre`) fills the
    // screen's available area.
    static QRect fenetrePrincipale(const QRect &disponible, const QMargins &cadre);

    // The board top left with the terminal under it; right of them the robot on the whole
    // height, the track beside it and the oscilloscopes under the track when the track keeps
    // hauteurMinPiste. The robot gets its minimum width as long as the track keeps the width of
    // its tools, down to largeurMinZorvel. No two tiled windows overlap and the whole area is
    // used.
    static Places tuile(const QSize &zone, const Besoins &besoins);
    static constexpr int largeurMinZorvel = 430; // [px] its tabs scroll; top view and jack whole
    static constexpr int hauteurMinPiste = 360; // [px] tools, a view of the track, the run panel

    // A remembered rectangle brought back inside `cadre`: no larger, moved in if it sticks out.
    static QRect ramene(const QRect &r, const QRect &cadre);

    // "x,y,w,h" and back; an invalid rectangle for text that is not four integers.
    static QString texte(const QRect &r);
    static QRect rectangle(const QString &texte);
};
