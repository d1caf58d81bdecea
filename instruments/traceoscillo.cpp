// SPDX-License-Identifier: GPL-3.0-or-later
#include "traceoscillo.h"

#include <QChart>
#include <QChartView>
#include <QLineSeries>
#include <QList>
#include <QPointF>
#include <QValueAxis>

#include <cmath>

namespace {

constexpr double tensionHaute = 3.3;

struct Graduation
{
    double intervalle;
    const char *format;
};

// Tick interval for an axis span, in display units.
Graduation graduationPour(double etendue)
{
    static const struct { double seuil; double intervalle; } entieres[] = {
        {800, 200}, {400, 100}, {200, 50}, {80, 20}, {40, 10}, {20, 5}, {8, 2}, {4, 1}};
    for (const auto &g : entieres) {
        if (etendue > g.seuil)
            return {g.intervalle, "%.0f"};
    }
    if (etendue > 2)
        return {0.5, "%.1f"};
    if (etendue > 0.8)
        return {0.2, "%.1f"};
    return {0.1, "%.1f"};
}

} // namespace

void TraceOscillo::initialise(QChartView *vue)
{
    source = nullptr;
    chart = new QChart;
    chart->setTheme(QChart::ChartThemeDark);
    chart->setBackgroundRoundness(0);
    // The view hands its previous chart (its default one, or ours) back to us.
    QChart *ancien = vue->chart();
    vue->setChart(chart);
    if (ancien != chart)
        delete ancien;
    vue->setRenderHint(QPainter::Antialiasing);
    chart->setMargins(QMargins(0, 0, 0, 0));

    decalage = 1;
    unite = 1;

    serie = new QLineSeries;
    chart->addSeries(serie);
    chart->legend()->hide();

    axeY = new QValueAxis;
    axeY->setTickType(QValueAxis::TicksDynamic);
    axeY->setTickAnchor(0);
    axeY->setTickInterval(1);
    axeY->setLabelFormat(QStringLiteral("%.0f"));
    axeY->setRange(-0.1, 3.5);
    axeY->setTitleText(QStringLiteral("Volts"));
    chart->addAxis(axeY, Qt::AlignLeft);
    serie->attachAxis(axeY);

    axeX = new QValueAxis;
    axeX->setTickType(QValueAxis::TicksDynamic);
    axeX->setTickAnchor(0);
    axeX->setTickInterval(1);
    axeX->setLabelFormat(QStringLiteral("%.0f"));
    axeX->setRange(-0.1, 5.1);
    axeX->setTitleText(QStringLiteral("s"));
    chart->addAxis(axeX, Qt::AlignBottom);
    // A graticule that stays visible on the dark screen, as on a bench oscilloscope.
    const QPen grille(QColor(110, 110, 110), 1, Qt::DotLine);
    axeX->setGridLinePen(grille);
    axeY->setGridLinePen(grille);
    serie->attachAxis(axeX);

    setBaseTemps(29);
}

void TraceOscillo::setBaseTemps(int b)
{
    periodeTicks = int(std::exp(0.085619911 * b));

    const double periode = periodeTicks / ticksParSeconde;
    const double fenetre = nbEchantillons * periode;
    QString titre;
    if (fenetre < 0.001) {
        unite = 1000000;
        titre = QString(QChar(0x03BC)) + QLatin1Char('s');
    } else if (fenetre < 1) {
        unite = 1000;
        titre = QStringLiteral("ms");
    } else {
        unite = 1;
        titre = QStringLiteral("s");
    }

    for (int i = 0; i < nbEchantillons; ++i)
        temps[i] = (i - decalage) * periode * unite;

    if (axeX) {
        const Graduation g = graduationPour(temps.back() - temps.front());
        axeX->setLabelFormat(QString::fromLatin1(g.format));
        axeX->setTickInterval(g.intervalle);
        axeX->setRange(temps.front(), temps.back());
        axeX->setTitleText(titre);
    }
    rafraichit();
}

double TraceOscillo::niveau(int i, double rapport, double frequence) const
{
    if (rapport <= 0.001)
        return 0.0;
    if (rapport >= 0.999)
        return tensionHaute;
    const qint64 ticks = qint64(i - decalage) * periodeTicks;
    const double phase = ticks / ticksParSeconde * frequence;
    return phase - std::floor(phase) < rapport ? tensionHaute : 0.0;
}

void TraceOscillo::rafraichit()
{
    if (!serie)
        return;
    double rapport = 0;
    double frequence = 1000;
    if (source)
        source(rapport, frequence);

    QList<QPointF> points;
    points.reserve(2 * nbEchantillons);
    double precedent = niveau(0, rapport, frequence);
    points.append(QPointF(temps[0], precedent));
    for (int i = 1; i < nbEchantillons; ++i) {
        const double v = niveau(i, rapport, frequence);
        if (v != precedent) {
            points.append(QPointF(temps[i], precedent));
            points.append(QPointF(temps[i], v));
            precedent = v;
        }
    }
    points.append(QPointF(temps[nbEchantillons - 1], precedent));
    if (points != serie->points()) // the same trace again would still redraw the whole chart
        serie->replace(points);
}
