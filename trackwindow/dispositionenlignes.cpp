// SPDX-License-Identifier: GPL-3.0-or-later
#include "dispositionenlignes.h"

#include <QBoxLayout>
#include <QWidget>

DispositionEnLignes::DispositionEnLignes(QWidget *parent, int h, int v)
    : QLayout(parent)
    , espaceH(h)
    , espaceV(v)
{ }

DispositionEnLignes::~DispositionEnLignes()
{
    while (QLayoutItem *item = takeAt(0))
        delete item;
}

DispositionEnLignes *DispositionEnLignes::remplace(QBoxLayout *rangee)
{
    auto *lignes = new DispositionEnLignes(nullptr, qMax(0, rangee->spacing()), 4);
    lignes->setContentsMargins(rangee->contentsMargins());
    QList<QWidget *> widgets;
    while (QLayoutItem *item = rangee->takeAt(0)) {
        if (item->widget())
            widgets << item->widget();
        delete item;
    }
    QWidget *porteur = rangee->parentWidget();
    if (porteur && porteur->layout() == rangee) {
        delete rangee;
        porteur->setLayout(lignes);
    } else if (auto *parent = qobject_cast<QBoxLayout *>(rangee->parent())) {
        const int index = parent->indexOf(rangee);
        parent->removeItem(rangee);
        delete rangee;
        parent->insertLayout(index, lignes);
    }
    for (QWidget *w : std::as_const(widgets))
        lignes->addWidget(w);
    return lignes;
}

void DispositionEnLignes::addItem(QLayoutItem *item)
{
    items.append(item);
}

int DispositionEnLignes::count() const
{
    return int(items.size());
}

QLayoutItem *DispositionEnLignes::itemAt(int index) const
{
    return items.value(index);
}

QLayoutItem *DispositionEnLignes::takeAt(int index)
{
    return index >= 0 && index < items.size() ? items.takeAt(index) : nullptr;
}

Qt::Orientations DispositionEnLignes::expandingDirections() const
{
    return {};
}

bool DispositionEnLignes::hasHeightForWidth() const
{
    return true;
}

int DispositionEnLignes::heightForWidth(int largeur) const
{
    return place(QRect(0, 0, largeur, 0), false);
}

QSize DispositionEnLignes::minimumSize() const
{
    QSize taille;
    for (const QLayoutItem *item : items) {
        if (!item->isEmpty())
            taille = taille.expandedTo(item->minimumSize());
    }
    const QMargins m = contentsMargins();
    return taille + QSize(m.left() + m.right(), m.top() + m.bottom());
}

QSize DispositionEnLignes::sizeHint() const
{
    // All on one line.
    int largeur = 0;
    int hauteur = 0;
    for (const QLayoutItem *item : items) {
        if (item->isEmpty() || item->sizeHint().isEmpty())
            continue;
        largeur += (largeur > 0 ? espaceH : 0) + item->sizeHint().width();
        hauteur = qMax(hauteur, item->sizeHint().height());
    }
    const QMargins m = contentsMargins();
    return QSize(largeur + m.left() + m.right(), hauteur + m.top() + m.bottom());
}

void DispositionEnLignes::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    place(rect, true);
}

int DispositionEnLignes::place(const QRect &zone, bool applique) const
{
    const QRect utile = zone.marginsRemoved(contentsMargins());
    struct Place
    {
        QLayoutItem *item;
        QPoint coin; // top left, y from the top of its line
        QSize taille;
        int ligne;
    };
    QList<Place> places;
    QList<int> hauteurs; // of each line
    int x = utile.x();
    for (QLayoutItem *item : items) {
        if (item->isEmpty() || item->sizeHint().isEmpty()) // hidden, or a group of hidden widgets
            continue;
        const QSize t = item->sizeHint().boundedTo(QSize(utile.width(), QWIDGETSIZE_MAX));
        if (hauteurs.isEmpty() || (x > utile.x() && x + t.width() > utile.right() + 1)) {
            hauteurs.append(0);
            x = utile.x();
        }
        places.append({ item, QPoint(x, 0), t, int(hauteurs.size()) - 1 });
        hauteurs.last() = qMax(hauteurs.last(), t.height());
        x += t.width() + espaceH;
    }
    QList<int> hauts; // top of each line
    int y = utile.y();
    for (const int h : std::as_const(hauteurs)) {
        hauts.append(y);
        y += h + espaceV;
    }
    if (applique) {
        // Each item centred in the height of its line.
        for (const Place &p : std::as_const(places)) {
            const int haut = hauts.at(p.ligne) + (hauteurs.at(p.ligne) - p.taille.height()) / 2;
            p.item->setGeometry(QRect(QPoint(p.coin.x(), haut), p.taille));
        }
    }
    const int bas = hauteurs.isEmpty() ? utile.y() : y - espaceV;
    return bas - zone.y() + contentsMargins().bottom();
}
