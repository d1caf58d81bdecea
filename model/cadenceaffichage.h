// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QTimer>
#include <QtGlobal>

#include <functional>

// Spaces a window's redraws: changes of the model are only noted (demande), and the window
// redraws from the model's present state when `redessine` comes, at most once per period
// (`periodeMs` unless set) of wall time however fast the simulation runs. Interface thread only.
class CadenceAffichage : public QObject
{
    Q_OBJECT
public:
    static constexpr int periodeMs = 33; // 30 redraws per wall second at most

    // horloge: wall clock [ns], monotonic (tests); steady_clock by default.
    explicit CadenceAffichage(QObject *parent = nullptr, std::function<qint64()> horloge = {});

    // Figures a reader only glances at (text fields) may come less often [ms].
    void setPeriode(int ms) { periode = ms; }
    // Something shown changed: one redraw comes, as soon as the period since the last allows.
    void demande();
    bool enAttente() const { return minuterie.isActive(); }
    // Redraws now, pending or not (a snapshot, where no event loop runs the timer).
    void immediat();

signals:
    void redessine();

private:
    void echeance();

    std::function<qint64()> horloge;
    QTimer minuterie;
    int periode = periodeMs;
    qint64 dernierNs = 0;
    bool dejaRedessine = false;
};
