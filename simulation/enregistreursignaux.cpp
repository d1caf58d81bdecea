#include "enregistreursignaux.h"

#include "bouclesimulation.h"
#include "captircnx.h"
#include "esp32backend.h"
#include "grovelcdrgb.h"
#include "modele.h"
#include "moteurcnx.h"
#include "vcdwriter.h"

#include <QFileInfo>

namespace {
constexpr int gpioPotentiometre = 25;
}

EnregistreurSignaux::EnregistreurSignaux(Modele *m, std::function<qint64()> h, QObject *parent)
    : QObject(parent)
    , modele(m)
    , horloge(std::move(h))
{ }

EnregistreurSignaux::~EnregistreurSignaux()
{
    ferme();
}

qint64 EnregistreurSignaux::maintenant() const
{
    return horloge ? horloge() : 0;
}

void EnregistreurSignaux::suis(BoucleSimulation *boucle)
{
    connect(boucle, &BoucleSimulation::pasPhysique, this, &EnregistreurSignaux::echantillonne);
}

bool EnregistreurSignaux::ouvre(const QString &fichier, QString *erreur, bool logiqueSeule)
{
    ferme();
    auto w = std::make_unique<VcdWriter>();
    if (!w->open(fichier)) {
        if (erreur)
            *erreur = QStringLiteral("impossible d'ecrire les signaux dans %1: %2")
                          .arg(fichier, w->errorString());
        return false;
    }
    auto t = std::make_unique<BoardTrace>(*w, logiqueSeule);
    if (!w->start()) {
        if (erreur)
            *erreur = QStringLiteral("impossible d'ecrire les signaux dans %1: %2")
                          .arg(fichier, w->errorString());
        return false;
    }
    writer = std::move(w);
    trace = std::move(t);
    nom = fichier;

    // The board's events are queued to this thread in the order they happened; in simulated
    // time they are delivered at the loop's stop that follows them and stamped with it.
    Esp32Backend *b = modele->backend;
    liens.append(connect(b, &Esp32Backend::gpioChanged, this, [this](int broche, bool niveau) {
        if (trace)
            trace->gpioLevel(maintenant(), broche - 1, niveau);
    }));
    liens.append(connect(b, &Esp32Backend::gpioDirectionChanged, this, [this](int broche, bool sortie) {
        if (trace)
            trace->gpioDirection(maintenant(), broche - 1, sortie);
    }));
    liens.append(connect(b, &Esp32Backend::uartTx, this, [this](int uart, char octet) {
        if (trace && uart == 0)
            trace->uartByte(maintenant(), true, quint8(octet));
    }));
    if (modele->groveLcd) {
        liens.append(connect(
            modele->groveLcd, &GroveLcdRgb::octetEcrit, this,
            [this](int adresse, int octet) {
                if (trace)
                    trace->i2cByte(maintenant(), adresse, quint8(octet));
            },
            Qt::QueuedConnection));
    }
    echantillonne(maintenant());
    return true;
}

bool EnregistreurSignaux::ferme(QString *erreur)
{
    for (const QMetaObject::Connection &c : std::as_const(liens))
        disconnect(c);
    liens.clear();
    if (!writer)
        return true;
    trace.reset();
    const bool ok = writer->close(maintenant());
    if (!ok && erreur)
        *erreur
            = QStringLiteral("ecriture des signaux incomplete dans %1: %2").arg(nom, writer->errorString());
    writer.reset();
    return ok;
}

void EnregistreurSignaux::octetsRecus(const QByteArray &octets)
{
    if (!trace)
        return;
    const qint64 t = maintenant();
    for (char c : octets)
        trace->uartByte(t, false, quint8(c));
}

void EnregistreurSignaux::echantillonne(qint64 tNs)
{
    if (!trace)
        return;
    const Modele &m = *modele;

    // LEDC outputs: duty and frequency per pin; a pin out of the map has none.
    QMap<int, int> carte;
    if (m.alimente && m.backend)
        carte = m.backend->ledcPinMap();
    for (int g : BoardTrace::ledcGpios()) {
        const int c = carte.value(g, -1);
        const float duty = c >= 0 ? m.backend->ledcDuty(c) : -1.0f;
        if (duty < 0.0f)
            trace->ledc(tNs, g, 0.0, 0.0);
        else
            trace->ledc(tNs, g, qBound(0.0, duty / 100.0, 1.0), m.backend->ledcFrequency(c));
    }

    // Analog inputs as the model last pushed them.
    QMap<int, double> mv;
    if (m.alimente) {
        mv.insert(gpioPotentiometre, m.potMv);
        for (const CaptIrCNX *s : m.captIr) {
            if (s->pin >= 0 && s->pin < Modele::nombreBroches && Modele::tableBroches[s->pin].canal >= 0
                && s->dernierMv >= 0)
                mv.insert(Modele::tableBroches[s->pin].gpio, s->dernierMv);
        }
        if (m.pontPin >= 0 && m.pontPin < Modele::nombreBroches && m.dernierMvPont >= 0)
            mv.insert(Modele::tableBroches[m.pontPin].gpio, m.dernierMvPont);
    }
    for (int g : BoardTrace::analogGpios())
        trace->analog(tNs, g, mv.value(g, 0.0));

    // Inputs the model drives: push buttons, jack, limit switch, sensors' comparators. The
    // board reports its outputs itself.
    if (m.alimente) {
        static constexpr int gpioBP[3] = { 14, 12, 15 };
        for (int n = 0; n < 3; ++n)
            trace->gpioLevel(tNs, gpioBP[n], m.niveauBP[n]);
        const auto broche = [&](int i, bool niveau) {
            if (i >= 0 && i < Modele::nombreBroches)
                trace->gpioLevel(tNs, Modele::tableBroches[i].gpio, niveau);
        };
        broche(m.jackPin, m.jack.vSortie > 1.65);
        broche(m.fdcPin, m.fdc.vSortie > 1.65);
        for (const CaptIrCNX *c : m.captIr) {
            if (c->dernierNiveau >= 0)
                broche(c->pin, c->dernierNiveau != 0);
        }
    }

    trace->robot(tNs, m.xm, m.ym, m.theta * 57.29577951308232, m.moteurG->vitesse, m.moteurD->vitesse,
                 m.moteurG->courant, m.moteurD->courant);
}
