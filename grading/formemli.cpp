// SPDX-License-Identifier: GPL-3.0-or-later
#include "formemli.h"

#include <cmath>

namespace {

constexpr double nsParS = 1e9;

bool constante(const FormeMli &f, int &niveau)
{
    if (f.rapport <= 0.0 || f.frequence <= 0.0) {
        niveau = f.rapport >= 1.0 ? 1 : 0;
        return true;
    }
    if (f.rapport >= 1.0) {
        niveau = 1;
        return true;
    }
    return false;
}

// "50", "12,5": a French decimal without trailing zeros.
QString decimal(double v)
{
    QString t = QString::number(std::round(v * 100.0) / 100.0, 'f', 2);
    while (t.endsWith(QLatin1Char('0')))
        t.chop(1);
    if (t.endsWith(QLatin1Char('.')))
        t.chop(1);
    return t.replace(QLatin1Char('.'), QLatin1Char(','));
}

} // namespace

int FormeMli::niveau(qint64 tNs) const
{
    int n = 0;
    if (constante(*this, n))
        return n;
    const double periodes = double(tNs - origineNs) * frequence / nsParS;
    const double phase = periodes - std::floor(periodes);
    return phase < rapport ? 1 : 0;
}

qint64 FormeMli::prochainInstant(int n, qint64 depuisNs) const
{
    int constant = 0;
    if (constante(*this, constant))
        return constant == n ? depuisNs : -1;
    if (niveau(depuisNs) == n)
        return depuisNs;
    // The wave rises at each period's start and falls at its duty's share.
    const double periodeNs = nsParS / frequence;
    const double periodes = double(depuisNs - origineNs) / periodeNs;
    const double debut = std::floor(periodes);
    const double fronts = n == 1 ? debut + 1.0 : debut + rapport;
    return qMax(depuisNs, origineNs + qint64(std::ceil(fronts * periodeNs)));
}

QString FormeMli::texte(int gpio) const
{
    const QString f = frequence >= 1000.0 ? QStringLiteral("%1 kHz").arg(decimal(frequence / 1000.0))
                                          : QStringLiteral("%1 Hz").arg(decimal(frequence));
    return QStringLiteral("IO%1 en MLI %2 % à %3").arg(gpio).arg(decimal(rapport * 100.0), f);
}
