#include "portion.h"

#include "xmlopensavedata.h"

#include <QBrush>
#include <QGraphicsPathItem>
#include <QGraphicsPolygonItem>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QPainterPath>
#include <QPen>
#include <QPixmap>
#include <QPolygonF>

#include <algorithm>
#include <cmath>

namespace {

constexpr double pi = 3.14159265358979323846;
constexpr double degParRad = 180.0 / pi;
constexpr double largeurPiste = xMaxPiste - xMinPiste;

// One editable argument as the editor shows it.
struct Arg
{
    const char *nom;
    double min;
    double max;
    const char *unite;
    int decimales;
};

constexpr Arg argX { "x", xMinPiste, xMaxPiste, " mm", 0 };
constexpr Arg argY { "y", yMinPiste, yMaxPiste, " mm", 0 };
constexpr Arg argAngle { "angle", -360, 360, "\u00b0", 1 };
constexpr Arg argLongueur { "longueur", 0, 10000, " mm", 0 };
constexpr Arg argLongueurPiste { "longueur", 0, largeurPiste, " mm", 0 };
constexpr Arg argLargeurPiste { "largeur", 0, largeurPiste, " mm", 0 };
constexpr Arg argRayon { "rayon", 0, largeurPiste, " mm", 0 };

constexpr Arg argsRepere[] = { argX, argY, argAngle };
constexpr Arg argsDroite[] = { argLongueur };
constexpr Arg argsCourbe[] = { argRayon, argAngle };
constexpr Arg argsObstacle[] = { argLongueurPiste, argLargeurPiste };
constexpr Arg argsAveugle[] = { argLongueur };
constexpr Arg argsMarqueur[] = { argLongueur };

template<std::size_t N> const Arg *trouveArg(const Arg (&args)[N], int i)
{
    return i >= 0 && i < int(N) ? &args[i] : nullptr;
}

template<std::size_t N> QString nom(const Arg (&args)[N], int i)
{
    const Arg *a = trouveArg(args, i);
    return a ? QString::fromUtf8(a->nom) : QStringLiteral("rien");
}

template<std::size_t N> double mini(const Arg (&args)[N], int i)
{
    const Arg *a = trouveArg(args, i);
    return a ? a->min : 0;
}

template<std::size_t N> double maxi(const Arg (&args)[N], int i)
{
    const Arg *a = trouveArg(args, i);
    return a ? a->max : 0;
}

template<std::size_t N> QString unite(const Arg (&args)[N], int i)
{
    const Arg *a = trouveArg(args, i);
    return a ? QString::fromUtf8(a->unite) : QString();
}

template<std::size_t N> int decimales(const Arg (&args)[N], int i)
{
    const Arg *a = trouveArg(args, i);
    return a ? a->decimales : 1;
}

// Creates the item of type T in slot on first use.
template<class T> T *assure(QGraphicsItem *&slot)
{
    if (!slot)
        slot = new T;
    return static_cast<T *>(slot);
}

QDomElement element(QDomDocument &doc, QDomNode &parent, const char *nom, int numero)
{
    return XMLOpenSaveData::addNumberedElement(doc, parent, QString::fromLatin1(nom), numero);
}

void valeur(QDomDocument &doc, QDomElement &e, const char *nom, double v)
{
    XMLOpenSaveData::addDoubleElement(doc, e, QString::fromLatin1(nom), v, 'g', 6);
}

} // namespace

// Portion

Portion::Portion(int numero, Portion *precedent)
    : numero(numero)
    , precedent(precedent)
{ }

Portion::~Portion()
{
    if (scene) {
        if (item)
            scene->removeItem(item);
        if (itemFocus)
            scene->removeItem(itemFocus);
        scene = nullptr;
    }
    delete item;
    delete itemFocus;
}

double Portion::xFin() const
{
    return x;
}

double Portion::yFin() const
{
    return y;
}

double Portion::thetaFin() const
{
    return theta;
}

double Portion::distanceScotch(double, double) const
{
    return -1;
}

bool Portion::estDansObstacle(double, double) const
{
    return false;
}

int Portion::nbArgs() const
{
    return 0;
}

QString Portion::nomArg(int) const
{
    return QString();
}

double Portion::valeurArg(int) const
{
    return 0;
}

double Portion::maxArg(int) const
{
    return 0;
}

double Portion::minArg(int) const
{
    return 0;
}

void Portion::modifArg(int, double) { }

QString Portion::uniteArg(int) const
{
    return QString();
}

int Portion::decimalesArg(int) const
{
    return 1;
}

void Portion::dessine()
{
    graphiqueCree = true;
}

void Portion::majPosition()
{
    if (!fixe) {
        if (precedent) {
            x = precedent->xFin();
            y = precedent->yFin();
            theta = precedent->thetaFin();
        } else {
            x = 0;
            y = 0;
            theta = 0;
        }
    }
    cosTheta = std::cos(theta);
    sinTheta = std::sin(theta);
    if (!graphiqueCree)
        dessine();
    else
        place();
}

void Portion::place()
{
    for (QGraphicsItem *i : { item, itemFocus }) {
        if (i) {
            i->setRotation(-theta * degParRad);
            i->setPos(x, -y);
        }
    }
}

void Portion::ajouteAScene(QGraphicsScene *s)
{
    dessine();
    for (QGraphicsItem *i : { item, itemFocus }) {
        if (i && i->scene() != s)
            s->addItem(i);
    }
    scene = s;
}

void Portion::finitDessin()
{
    if (auto *i = static_cast<QAbstractGraphicsShapeItem *>(item)) {
        i->setPen(Qt::NoPen);
        i->setZValue(0);
        i->setVisible(true);
    }
    if (auto *f = static_cast<QAbstractGraphicsShapeItem *>(itemFocus)) {
        f->setBrush(Qt::red);
        f->setPen(Qt::NoPen);
        f->setZValue(2);
        f->setVisible(focus);
    }
    place();
    graphiqueCree = true;
}

void Portion::oublieScene()
{
    item = nullptr;
    itemFocus = nullptr;
    scene = nullptr;
    graphiqueCree = false;
}

// PortionRepere

PortionRepere::PortionRepere(int numero, Portion *precedent)
    : Portion(numero, precedent)
{
    fixe = true;
    dessine();
}

void PortionRepere::sauve(QDomDocument &doc, QDomNode &parent) const
{
    QDomElement e = element(doc, parent, "repere", numero);
    valeur(doc, e, "x", x);
    valeur(doc, e, "y", y);
    valeur(doc, e, "theta", theta * degParRad);
}

QString PortionRepere::nomArg(int i) const
{
    return nom(argsRepere, i);
}

double PortionRepere::valeurArg(int i) const
{
    switch (i) {
    case 0:
        return x;
    case 1:
        return y;
    case 2:
        return theta * degParRad;
    default:
        return 0;
    }
}

double PortionRepere::maxArg(int i) const
{
    return maxi(argsRepere, i);
}

double PortionRepere::minArg(int i) const
{
    return mini(argsRepere, i);
}

void PortionRepere::modifArg(int i, double val)
{
    if (i == 0)
        x = val;
    else if (i == 1)
        y = val;
    else if (i == 2)
        theta = val / degParRad;
    dessine();
}

QString PortionRepere::uniteArg(int i) const
{
    return unite(argsRepere, i);
}

int PortionRepere::decimalesArg(int i) const
{
    return decimales(argsRepere, i);
}

void PortionRepere::dessine()
{
    if (!itemFocus) {
        // An arrow along the heading, notched at the start point.
        const QPolygonF fleche { { 0, 0 }, { -100, 100 }, { 200, 0 }, { -100, -100 }, { 0, 0 } };
        itemFocus = new QGraphicsPolygonItem(fleche);
    }
    finitDessin();
}

// PortionLigneDroite

PortionLigneDroite::PortionLigneDroite(int numero, Portion *precedent)
    : Portion(numero, precedent)
{ }

double PortionLigneDroite::xFin() const
{
    return x + longueur * std::cos(theta);
}

double PortionLigneDroite::yFin() const
{
    return y + longueur * std::sin(theta);
}

void PortionLigneDroite::sauve(QDomDocument &doc, QDomNode &parent) const
{
    QDomElement e = element(doc, parent, "droite", numero);
    valeur(doc, e, "longueur", longueur);
    valeur(doc, e, "largeur", largeur);
}

double PortionLigneDroite::distanceScotch(double px, double py) const
{
    const double u = coordU(px, py);
    if (u < 0 || u > longueur)
        return -1;
    return std::fabs(coordV(px, py));
}

QString PortionLigneDroite::nomArg(int i) const
{
    return nom(argsDroite, i);
}

double PortionLigneDroite::valeurArg(int i) const
{
    return i == 0 ? longueur : 0;
}

double PortionLigneDroite::maxArg(int i) const
{
    return maxi(argsDroite, i);
}

double PortionLigneDroite::minArg(int i) const
{
    return mini(argsDroite, i);
}

void PortionLigneDroite::modifArg(int i, double val)
{
    if (i == 0)
        longueur = val;
    dessine();
}

QString PortionLigneDroite::uniteArg(int i) const
{
    return unite(argsDroite, i);
}

int PortionLigneDroite::decimalesArg(int i) const
{
    return decimales(argsDroite, i);
}

void PortionLigneDroite::dessine()
{
    const QRectF r(0, -largeur / 2, longueur, largeur);
    auto *bande = assure<QGraphicsRectItem>(item);
    bande->setRect(r);
    bande->setBrush(Qt::white);
    assure<QGraphicsRectItem>(itemFocus)->setRect(r);
    finitDessin();
}

// PortionLigneCourbe

PortionLigneCourbe::PortionLigneCourbe(int numero, Portion *precedent)
    : Portion(numero, precedent)
    , angle(pi / 2)
{ }

double PortionLigneCourbe::xFin() const
{
    if (angle > 0)
        return x + rayon * (std::sin(theta + angle) - std::sin(theta));
    return x + rayon * (std::sin(theta) - std::sin(theta + angle));
}

double PortionLigneCourbe::yFin() const
{
    if (angle > 0)
        return y + rayon * (std::cos(theta) - std::cos(theta + angle));
    return y + rayon * (std::cos(theta + angle) - std::cos(theta));
}

double PortionLigneCourbe::thetaFin() const
{
    return theta + angle;
}

void PortionLigneCourbe::sauve(QDomDocument &doc, QDomNode &parent) const
{
    QDomElement e = element(doc, parent, "courbe", numero);
    valeur(doc, e, "rayon", rayon);
    valeur(doc, e, "largeur", largeur);
    valeur(doc, e, "angle", angle * degParRad);
}

double PortionLigneCourbe::distanceScotch(double px, double py) const
{
    const double u = coordU(px, py);
    double v = coordV(px, py);
    const double balayage = std::fabs(angle);
    if (angle < 0)
        v = -v; // a right turn mirrored onto a left turn
    const double d = v - rayon;
    double m = std::atan2(u, -d);
    if (m < 0)
        m += pi;
    if (m > balayage)
        return -1;
    const double s = rayon * std::sin(m);
    const double c = rayon * std::cos(m);
    const double r1 = std::hypot(u - s, d + c);
    if (balayage >= m + pi) {
        // Beyond half a turn the point also faces the arc at m + pi.
        const double r2 = std::hypot(u + s, d - c);
        return std::min(r1, r2);
    }
    return r1;
}

QString PortionLigneCourbe::nomArg(int i) const
{
    return nom(argsCourbe, i);
}

double PortionLigneCourbe::valeurArg(int i) const
{
    switch (i) {
    case 0:
        return rayon;
    case 1:
        return angle * degParRad;
    default:
        return 0;
    }
}

double PortionLigneCourbe::maxArg(int i) const
{
    return maxi(argsCourbe, i);
}

double PortionLigneCourbe::minArg(int i) const
{
    return mini(argsCourbe, i);
}

void PortionLigneCourbe::modifArg(int i, double val)
{
    if (i == 0)
        rayon = val;
    else if (i == 1)
        angle = val / degParRad;
    dessine();
}

QString PortionLigneCourbe::uniteArg(int i) const
{
    return unite(argsCourbe, i);
}

int PortionLigneCourbe::decimalesArg(int i) const
{
    return decimales(argsCourbe, i);
}

void PortionLigneCourbe::dessine()
{
    // Ring sector between the radii R - W/2 and R + W/2 around the turn centre.
    const double R = rayon;
    const double W = largeur;
    const double A = angle * degParRad;
    QPainterPath chemin;
    chemin.moveTo(0, W / 2);
    if (A >= 0) {
        chemin.arcTo(QRectF(W / 2 - R, W / 2 - 2 * R, 2 * R - W, 2 * R - W), -90, A);
        chemin.arcTo(QRectF(-R - W / 2, -2 * R - W / 2, 2 * R + W, 2 * R + W), A - 90, -A);
    } else {
        chemin.arcTo(QRectF(W / 2 - R, W / 2, 2 * R - W, 2 * R - W), 90, A);
        chemin.arcTo(QRectF(-R - W / 2, -W / 2, 2 * R + W, 2 * R + W), 90 + A, -A);
    }
    auto *bande = assure<QGraphicsPathItem>(item);
    bande->setPath(chemin);
    bande->setBrush(Qt::white);
    assure<QGraphicsPathItem>(itemFocus)->setPath(chemin);
    finitDessin();
}

// PortionObstacle

PortionObstacle::PortionObstacle(int numero, Portion *precedent)
    : Portion(numero, precedent)
{ }

void PortionObstacle::sauve(QDomDocument &doc, QDomNode &parent) const
{
    QDomElement e = element(doc, parent, "obstacle", numero);
    valeur(doc, e, "longueur", longueur);
    valeur(doc, e, "largeur", largeur);
}

bool PortionObstacle::estDansObstacle(double px, double py) const
{
    const double u = coordU(px, py);
    const double v = coordV(px, py);
    return u >= -largeur / 2 && u <= largeur / 2 && v >= -longueur / 2 && v <= longueur / 2;
}

QString PortionObstacle::nomArg(int i) const
{
    return nom(argsObstacle, i);
}

double PortionObstacle::valeurArg(int i) const
{
    switch (i) {
    case 0:
        return longueur;
    case 1:
        return largeur;
    default:
        return 0;
    }
}

double PortionObstacle::maxArg(int i) const
{
    return maxi(argsObstacle, i);
}

double PortionObstacle::minArg(int i) const
{
    return mini(argsObstacle, i);
}

void PortionObstacle::modifArg(int i, double val)
{
    if (i == 0)
        longueur = val;
    else if (i == 1)
        largeur = val;
    dessine();
}

QString PortionObstacle::uniteArg(int i) const
{
    return unite(argsObstacle, i);
}

int PortionObstacle::decimalesArg(int i) const
{
    return decimales(argsObstacle, i);
}

void PortionObstacle::dessine()
{
    const QRectF r(-largeur / 2, -longueur / 2, largeur, longueur);
    auto *planche = assure<QGraphicsRectItem>(item);
    planche->setRect(r);
    planche->setBrush(QBrush(QPixmap(QStringLiteral(":/images/wood.png"))));
    assure<QGraphicsRectItem>(itemFocus)->setRect(r);
    finitDessin();
}

// PortionLigneAveugle

PortionLigneAveugle::PortionLigneAveugle(int numero, Portion *precedent)
    : Portion(numero, precedent)
{ }

double PortionLigneAveugle::xFin() const
{
    return x + longueur * std::cos(theta);
}

double PortionLigneAveugle::yFin() const
{
    return y + longueur * std::sin(theta);
}

void PortionLigneAveugle::sauve(QDomDocument &doc, QDomNode &parent) const
{
    QDomElement e = element(doc, parent, "aveugle", numero);
    valeur(doc, e, "longueur", longueur);
}

QString PortionLigneAveugle::nomArg(int i) const
{
    return nom(argsAveugle, i);
}

double PortionLigneAveugle::valeurArg(int i) const
{
    return i == 0 ? longueur : 0;
}

double PortionLigneAveugle::maxArg(int i) const
{
    return maxi(argsAveugle, i);
}

double PortionLigneAveugle::minArg(int i) const
{
    return mini(argsAveugle, i);
}

void PortionLigneAveugle::modifArg(int i, double val)
{
    if (i == 0)
        longueur = val;
    dessine();
}

QString PortionLigneAveugle::uniteArg(int i) const
{
    return unite(argsAveugle, i);
}

int PortionLigneAveugle::decimalesArg(int i) const
{
    return decimales(argsAveugle, i);
}

void PortionLigneAveugle::dessine()
{
    assure<QGraphicsRectItem>(itemFocus)->setRect(QRectF(0, -8, longueur, 16));
    finitDessin();
}

// PortionMarqueurGauche

PortionMarqueurGauche::PortionMarqueurGauche(int numero, Portion *precedent)
    : Portion(numero, precedent)
{ }

void PortionMarqueurGauche::sauve(QDomDocument &doc, QDomNode &parent) const
{
    QDomElement e = element(doc, parent, "marqueur_gauche", numero);
    valeur(doc, e, "longueur", longueur);
    valeur(doc, e, "largeur", largeur);
}

double PortionMarqueurGauche::distanceScotch(double px, double py) const
{
    const double v = coordV(px, py);
    if (v < 0 || v > longueur)
        return -1;
    return std::fabs(coordU(px, py));
}

QString PortionMarqueurGauche::nomArg(int i) const
{
    return nom(argsMarqueur, i);
}

double PortionMarqueurGauche::valeurArg(int i) const
{
    return i == 0 ? longueur : 0;
}

double PortionMarqueurGauche::maxArg(int i) const
{
    return maxi(argsMarqueur, i);
}

double PortionMarqueurGauche::minArg(int i) const
{
    return mini(argsMarqueur, i);
}

void PortionMarqueurGauche::modifArg(int i, double val)
{
    if (i == 0)
        longueur = val;
    dessine();
}

QString PortionMarqueurGauche::uniteArg(int i) const
{
    return unite(argsMarqueur, i);
}

int PortionMarqueurGauche::decimalesArg(int i) const
{
    return decimales(argsMarqueur, i);
}

void PortionMarqueurGauche::dessine()
{
    const QRectF r(-largeur / 2, -longueur, largeur, longueur);
    auto *bande = assure<QGraphicsRectItem>(item);
    bande->setRect(r);
    bande->setBrush(Qt::white);
    assure<QGraphicsRectItem>(itemFocus)->setRect(r);
    finitDessin();
}
