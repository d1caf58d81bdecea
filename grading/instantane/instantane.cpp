// SPDX-License-Identifier: GPL-3.0-or-later
#include "instantane.h"

#include "fenetrecartemicro.h"
#include "modele.h"
#include "portion.h"
#include "zorvelitem.h"

#include <QApplication>
#include <QCheckBox>
#include <QDial>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QSaveFile>
#include <QSignalBlocker>

namespace {
constexpr int hauteurPiste = 600; // px of the track's picture
}

Instantane::Instantane(Modele *m, bool avecRobot)
    : modele(m)
    , scene(QRectF(xMinPiste, yMinPiste, xMaxPiste - xMinPiste, yMaxPiste - yMinPiste))
{
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return;
    carte = std::make_unique<FenetreCarteMicro>(modele);
    carte->avertissement = [](QWidget *, const QString &) {
    };
    carte->resize(carte->sizeHint());
    // As the track window draws it: gray around, blue board, the segments, the robot on top.
    scene.setBackgroundBrush(Qt::gray);
    scene.addRect(scene.sceneRect(), Qt::NoPen, QBrush(Qt::blue));
    modele->piste.ajouteAScene(&scene);
    modele->piste.noFocus();
    if (!avecRobot)
        return;
    robot = new ZorvelItem(QPixmap(QStringLiteral(":/images/move_zorvel.png")), xMaxPiste, xMinPiste,
                           yMaxPiste, yMinPiste);
    robot->setOffset(-32, -32);
    robot->setScale(3.75); // 64 px over 240 mm
    robot->setZValue(1);
    scene.addItem(robot);
    robot->deplacement(modele->xm, modele->ym, modele->theta);
    QObject::connect(modele, &Modele::deplaceZorvel, robot, &ZorvelItem::deplacement);
}

Instantane::~Instantane() = default;

bool Instantane::ecris(const QString &fichier, QString *erreur, ScenarioStep::Part partie)
{
    if (!carte) {
        if (erreur)
            *erreur = QStringLiteral("instantanes indisponibles (pas d'application graphique)");
        return false;
    }
    // The panel's controls show the model's state; nothing is sent back to the model.
    if (auto *b = carte->findChild<QCheckBox *>(QStringLiteral("boutonPower"))) {
        const QSignalBlocker bloque(b);
        b->setChecked(modele->alimente);
    }
    if (auto *b = carte->findChild<QCheckBox *>(QStringLiteral("ledPower"))) {
        const QSignalBlocker bloque(b);
        b->setChecked(modele->alimente);
    }
    if (auto *d = carte->findChild<QDial *>(QStringLiteral("an0Dial"))) {
        const QSignalBlocker bloque(d);
        d->setValue(modele->potMv);
    }
    if (auto *d = carte->findChild<QDoubleSpinBox *>(QStringLiteral("an0SpinBox"))) {
        const QSignalBlocker bloque(d);
        d->setValue(modele->potMv / 1000.0);
    }
    carte->actualise();
    using Part = ScenarioStep::Part;
    QWidget *lcd = carte->findChild<QWidget *>(QStringLiteral("lcd"));
    const QPixmap panneau = partie == Part::Track ? QPixmap()
        : partie == Part::Lcd && lcd             ? lcd->grab()
                                                 : carte->grab();
    if (partie == Part::Lcd || partie == Part::Board) {
        if (panneau.save(fichier, "PNG"))
            return true;
        if (erreur)
            *erreur = QStringLiteral("impossible d'ecrire l'image %1").arg(fichier);
        return false;
    }
    // The part of the track that holds its segments and the robot, with a margin.
    QRectF zone = scene.itemsBoundingRect().adjusted(-200, -200, 200, 200) & scene.sceneRect();
    QRectF tout;
    for (QGraphicsItem *i : scene.items()) {
        if (i->zValue() >= 0 && i->type() != QGraphicsRectItem::Type)
            tout |= i->sceneBoundingRect();
    }
    if (!tout.isEmpty())
        zone = tout.adjusted(-200, -200, 200, 200) & scene.sceneRect();
    const int largeurPiste = qMax(1, int(hauteurPiste * zone.width() / qMax(1.0, zone.height())));
    QImage image(panneau.width() + largeurPiste, qMax(panneau.height(), hauteurPiste), QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter p(&image);
        p.drawPixmap(0, 0, panneau);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        scene.render(&p, QRectF(panneau.width(), 0, largeurPiste, hauteurPiste), zone);
    }
    // Written beside the target, renamed over it once complete.
    const QFileInfo cible(fichier);
    QSaveFile f(fichier);
    if ((cible.exists() && !cible.isFile()) || !f.open(QIODevice::WriteOnly) || !image.save(&f, "PNG")
        || !f.commit()) {
        if (erreur)
            *erreur = QStringLiteral("impossible d'ecrire l'image %1").arg(fichier);
        return false;
    }
    return true;
}
