// SPDX-License-Identifier: GPL-3.0-or-later
#include "disposition.h"

#include <QStringList>

#include <algorithm>

QRect Disposition::fenetrePrincipale(const QRect &disponible, const QMargins &cadre)
{
    return disponible.marginsRemoved(cadre);
}

Disposition::Places Disposition::tuile(const QSize &zone, const Besoins &b)
{
    const int w = zone.width();
    const int h = zone.height();
    Places p;

    // Left column: the board at its size, the terminal on the height left.
    const int gauche = std::min(b.carte.width(), w / 2);
    const int hautCarte = std::min(b.carte.height(), std::max(0, h - b.terminal.height()));
    p.carte = QRect(0, 0, gauche, hautCarte);
    p.terminal = QRect(0, hautCarte, gauche, h - hautCarte);

    // Right: the robot on the whole height (its jack plug sits at the bottom of its view), the
    // track beside it.
    const int droite = w - gauche;
    const int plancher = std::min(largeurMinZorvel, droite / 2);
    const int largeurZorvel
        = std::clamp(droite - b.piste.width(), plancher, std::max(plancher, b.zorvel.width()));
    p.zorvel = QRect(gauche, 0, largeurZorvel, h);
    const QRect colonne(gauche + largeurZorvel, 0, droite - largeurZorvel, h);

    // The oscilloscopes under the track at their minimum height, or left closed.
    p.oscillosTuiles = colonne.width() >= b.oscillos.width() && h - b.oscillos.height() >= hauteurMinPiste;
    if (p.oscillosTuiles) {
        p.piste = QRect(colonne.topLeft(), QSize(colonne.width(), h - b.oscillos.height()));
        p.oscillos = QRect(colonne.left(), p.piste.bottom() + 1, colonne.width(), b.oscillos.height());
    } else {
        p.piste = colonne;
        const QSize taille = b.oscillos.boundedTo(zone);
        p.oscillos = QRect(QPoint(w - taille.width(), h - taille.height()), taille);
    }
    return p;
}

QRect Disposition::ramene(const QRect &r, const QRect &cadre)
{
    if (!r.isValid() || !cadre.isValid())
        return r;
    QRect q(r.topLeft(), r.size().boundedTo(cadre.size()));
    q.moveLeft(std::clamp(q.left(), cadre.left(), cadre.right() + 1 - q.width()));
    q.moveTop(std::clamp(q.top(), cadre.top(), cadre.bottom() + 1 - q.height()));
    return q;
}

QString Disposition::texte(const QRect &r)
{
    return QStringLiteral("%1,%2,%3,%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

QRect Disposition::rectangle(const QString &texte)
{
    const QStringList champs = texte.split(QLatin1Char(','));
    if (champs.size() != 4)
        return QRect();
    int v[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        v[i] = champs.at(i).trimmed().toInt(&ok);
        if (!ok)
            return QRect();
    }
    return QRect(v[0], v[1], v[2], v[3]);
}
