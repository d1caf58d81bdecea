// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QLayout>
#include <QList>

class QBoxLayout;

// Lays its items left to right at their preferred sizes and starts a new line when the width runs
// out: a row of tools that stays whole in a narrow window.
class DispositionEnLignes : public QLayout
{
public:
    explicit DispositionEnLignes(QWidget *parent = nullptr, int espaceH = 6, int espaceV = 4);
    ~DispositionEnLignes() override;

    // Puts the widgets of a row built in a form into lines in its place (its spacers dropped).
    static DispositionEnLignes *remplace(QBoxLayout *rangee);

    void addItem(QLayoutItem *item) override;
    int count() const override;
    QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;
    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int largeur) const override;
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect &rect) override;

private:
    // Places the items in `zone` (or only measures); the height used.
    int place(const QRect &zone, bool applique) const;

    QList<QLayoutItem *> items;
    int espaceH;
    int espaceV;
};
