// SPDX-License-Identifier: GPL-3.0-or-later
#include "fenetreterminal.h"

#include "esp32backend.h"
#include "modele.h"
#include "terminaledit.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Bytes shown per flush under a flood (a 921 600-baud line brings under 3 KiB per 30 ms flush):
// the rest waits for the next turn of the event loop.
constexpr qsizetype octetsParVidage = 8 * 1024;
// Longest line kept in one block: text received without a line feed goes on in a new block past
// it, as a terminal wraps, so that an insertion lays out at most this many characters and the
// 5000-block cap bounds the document.
constexpr qsizetype longueurLigneMax = 256;

} // namespace

FenetreTerminal::FenetreTerminal(Modele *modele, QWidget *parent)
    : QFrame(parent)
    , modele(modele)
    , texte(new TerminalEdit(this))
    , finLigne(new QComboBox(this))
    , affichage(new QComboBox(this))
    , decodeur(QStringDecoder::Utf8)
    , timerRecu(new QTimer(this))
    , format(formatParDefaut())
{
    setObjectName(QStringLiteral("FenetreTerminal"));
    setWindowTitle(QStringLiteral("Terminal"));
    setWindowIcon(QIcon(QStringLiteral(":/images/icone_terminal.png")));
    resize(640, 360);
    texte->setObjectName(QStringLiteral("texte"));
    finLigne->setObjectName(QStringLiteral("finLigne"));
    affichage->setObjectName(QStringLiteral("affichage"));

    finLigne->addItem(QStringLiteral("LF (\\n)"), QByteArray("\n"));
    finLigne->addItem(QStringLiteral("CR (\\r)"), QByteArray("\r"));
    finLigne->addItem(QStringLiteral("CR+LF (\\r\\n)"), QByteArray("\r\n"));
    finLigne->addItem(QStringLiteral("Aucune"), QByteArray());
    finLigne->setToolTip(QStringLiteral("Caractères envoyés quand on appuie sur Entrée"));

    affichage->addItem(QStringLiteral("Texte brut"), 0);
    affichage->addItem(QStringLiteral("Séquences ANSI interprétées"), 1);
    affichage->setToolTip(QStringLiteral("Mode d'affichage des séquences d'échappement reçues"));

    auto *boutonEffacer = new QPushButton(QStringLiteral("Effacer"), this);
    texte->setToolTip(
        QStringLiteral("Liaison série UART0 : les caractères tapés ici sont envoyés à l'ESP32"));

    auto *ligne = new QHBoxLayout;
    ligne->addWidget(new QLabel(QStringLiteral("Entrée envoie :"), this));
    ligne->addWidget(finLigne);
    ligne->addWidget(affichage);
    ligne->addStretch();
    ligne->addWidget(boutonEffacer);

    auto *colonne = new QVBoxLayout(this);
    colonne->addLayout(ligne);
    colonne->addWidget(texte);

    timerRecu->setSingleShot(true);
    timerRecu->setInterval(30);

    connect(timerRecu, &QTimer::timeout, this, &FenetreTerminal::viderRecu);
    connect(texte, &TerminalEdit::caracteresSaisis, this, &FenetreTerminal::envoyer);
    connect(texte, &TerminalEdit::entreeAppuyee, this, &FenetreTerminal::envoyerEntree);
    connect(boutonEffacer, &QPushButton::clicked, this, &FenetreTerminal::effacer);
    connect(affichage, &QComboBox::currentIndexChanged, this,
            [this](int index) { modeAffichage = affichage->itemData(index).toInt(); });
    if (modele && modele->backend)
        connect(modele->backend, &Esp32Backend::uartTxBytes, this, &FenetreTerminal::octetsRecus);

    // The wrapped height of new text is known only once laid out, possibly after the flush: follow
    // the bottom on every range change unless the user has scrolled up.
    QScrollBar *barre = texte->verticalScrollBar();
    connect(barre, &QScrollBar::rangeChanged, this, [this, barre](int, int maximum) {
        const bool enBas = barre->value() >= maxiVu - 2;
        maxiVu = maximum;
        if (!enBas)
            return;
        barre->setValue(maximum);
        // A scroll bar that appears re-wraps the text once more, after this change: follow it too.
        QMetaObject::invokeMethod(
            barre, [barre] { barre->setValue(barre->maximum()); }, Qt::QueuedConnection);
    });
}

void FenetreTerminal::octetRecu(int uartId, char c)
{
    if (uartId != 0)
        return;
    recu.append(c);
    if (!timerRecu->isActive())
        timerRecu->start();
}

void FenetreTerminal::octetsRecus(int uartId, const QByteArray &octets)
{
    if (uartId != 0 || octets.isEmpty())
        return;
    recu.append(octets);
    if (!timerRecu->isActive())
        timerRecu->start();
}

void FenetreTerminal::viderRecu()
{
    // Under a flood the display takes a bounded slice per flush and the rest at the next turn of
    // the event loop, so that one flush never freezes the interface.
    QByteArray octets;
    if (recu.size() > octetsParVidage) {
        octets = recu.left(octetsParVidage);
        recu.remove(0, octetsParVidage);
    } else {
        octets = std::exchange(recu, QByteArray());
    }
    timerRecu->setInterval(30);

    // One edit block per flush: the layout, the line cap and the scroll bar are updated once.
    QScrollBar *barre = texte->verticalScrollBar();
    const bool enBas = barre->value() >= barre->maximum() - 2;
    QTextCursor lot(texte->document());
    lot.beginEditBlock();
    for (const char c : octets) {
        switch (etatEchappement) {
        case 0:
            if (c == '\x1b')
                etatEchappement = 1;
            else if (c != '\r')
                enAttente.append(c);
            break;
        case 1:
            if (c == '[') {
                etatEchappement = 2;
                parametres.clear();
            } else {
                etatEchappement = 0;
            }
            break;
        default:
            if ((c >= '0' && c <= '9') || c == ';') {
                parametres.append(c);
                break;
            }
            if (c == 'm' && modeAffichage == 1) {
                vidageTexte();
                appliqueSgr();
            }
            etatEchappement = 0;
            break;
        }
    }
    vidageTexte();
    retireLignesEnTrop();
    lot.endEditBlock();
    if (enBas)
        barre->setValue(barre->maximum());
    if (!recu.isEmpty())
        timerRecu->start(0);
}

void FenetreTerminal::retireLignesEnTrop()
{
    // The text area's own cap walks the cursor over every block it drops, laying each one out;
    // cut the oldest blocks in one selection instead, so that the cap finds nothing left to do.
    QTextDocument *document = texte->document();
    const int enTrop = document->blockCount() - texte->maximumBlockCount();
    if (texte->maximumBlockCount() <= 0 || enTrop <= 0)
        return;
    QTextCursor coupe(document);
    coupe.setPosition(document->findBlockByNumber(enTrop).position(), QTextCursor::KeepAnchor);
    // The first remaining line keeps its own character format.
    const QTextCharFormat formatLigne = document->findBlockByNumber(enTrop).charFormat();
    coupe.removeSelectedText();
    coupe.setBlockCharFormat(formatLigne);
}

void FenetreTerminal::vidageTexte()
{
    if (enAttente.isEmpty())
        return;
    const QString decode = decodeur.decode(enAttente);
    enAttente.clear();

    QString sortie;
    sortie.reserve(decode.size());
    for (const QChar ch : decode) {
        if (ch != QChar(0x08)) {
            sortie.append(ch);
            continue;
        }
        if (!sortie.isEmpty()) {
            // A backspace never joins two lines.
            if (sortie.back() == QLatin1Char('\n'))
                continue;
            // Drop a whole surrogate pair, never half of one.
            const bool paire = sortie.size() >= 2 && sortie.back().isLowSurrogate()
                               && sortie.at(sortie.size() - 2).isHighSurrogate();
            sortie.chop(paire ? 2 : 1);
        } else {
            QTextCursor curseur(texte->document());
            curseur.movePosition(QTextCursor::End);
            if (curseur.positionInBlock() > 0)
                curseur.deletePreviousChar();
        }
    }
    if (!sortie.isEmpty())
        ajouteTexte(sortie);
}

void FenetreTerminal::ajouteTexte(const QString &ajout)
{
    QTextCursor curseur(texte->document());
    curseur.movePosition(QTextCursor::End);
    qsizetype colonne = curseur.positionInBlock();
    QString coupe;
    coupe.reserve(ajout.size() + ajout.size() / longueurLigneMax + 1);
    for (const QChar ch : ajout) {
        if (ch == QLatin1Char('\n')) {
            colonne = 0;
        } else {
            // Never between the two halves of a surrogate pair.
            if (colonne >= longueurLigneMax && !ch.isLowSurrogate()) {
                coupe.append(QLatin1Char('\n'));
                colonne = 0;
            }
            ++colonne;
        }
        coupe.append(ch);
    }
    curseur.insertText(coupe, format);
}

void FenetreTerminal::appliqueSgr()
{
    if (parametres.isEmpty()) {
        format = QTextCharFormat();
        return;
    }
    // A format without explicit colours (after ESC [ m) is drawn black on white.
    QColor couleurTexte = format.hasProperty(QTextFormat::ForegroundBrush)
                              ? format.foreground().color() : QColor(Qt::black);
    QColor couleurFond = format.hasProperty(QTextFormat::BackgroundBrush)
                             ? format.background().color() : QColor(Qt::white);
    bool gras = format.fontWeight() == 700;

    for (const QByteArray &parametre : parametres.split(';')) {
        bool ok = false;
        const int n = parametre.toInt(&ok);
        if (!ok)
            continue;
        switch (n) {
        case 0:
            format = formatParDefaut();
            couleurTexte = Qt::black;
            couleurFond = Qt::white;
            gras = false;
            break;
        case 1: gras = true; break;
        case 22: gras = false; break;
        case 30: case 39: couleurTexte = Qt::black; break;
        case 31: couleurTexte = Qt::red; break;
        case 32: couleurTexte = Qt::green; break;
        case 33: couleurTexte = Qt::yellow; break;
        case 34: couleurTexte = Qt::blue; break;
        case 35: couleurTexte = Qt::magenta; break;
        case 36: couleurTexte = Qt::cyan; break;
        case 37: couleurTexte = Qt::white; break;
        case 40: couleurFond = Qt::black; break;
        case 41: couleurFond = Qt::red; break;
        case 42: couleurFond = Qt::green; break;
        case 43: couleurFond = Qt::yellow; break;
        case 44: couleurFond = Qt::blue; break;
        case 45: couleurFond = Qt::magenta; break;
        case 46: couleurFond = Qt::cyan; break;
        case 47: case 49: couleurFond = Qt::white; break;
        default: break;
        }
    }
    format.setForeground(QBrush(couleurTexte, Qt::SolidPattern));
    format.setBackground(QBrush(couleurFond, Qt::SolidPattern));
    format.setFontWeight(gras ? 700 : 400);
}

QTextCharFormat FenetreTerminal::formatParDefaut()
{
    QTextCharFormat f;
    f.setForeground(QBrush(Qt::black, Qt::SolidPattern));
    f.setBackground(QBrush(Qt::white, Qt::SolidPattern));
    return f;
}

void FenetreTerminal::envoyer(QByteArray octets)
{
    if (octets.isEmpty() || !modele || !modele->alimente || !modele->backend)
        return;
    modele->backend->uartReceive(0, octets);
    emit octetsEnvoyes(octets);
}

void FenetreTerminal::envoyerEntree()
{
    envoyer(finLigne->currentData().toByteArray());
}

void FenetreTerminal::effacer()
{
    texte->clear();
    format = formatParDefaut();
}

void FenetreTerminal::closeEvent(QCloseEvent *event)
{
    event->ignore();
    if (parentWidget())
        parentWidget()->hide();
    else
        hide();
    emit estCache(true);
}
