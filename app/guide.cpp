// SPDX-License-Identifier: GPL-3.0-or-later
#include "guide.h"

#include <QDialogButtonBox>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace {

const char *const kPage = R"(
<h2>Guide de démarrage</h2>

<h3>1. Un firmware pour la carte</h3>
<p>Compilez votre croquis Arduino pour la carte simulée :
<code>velorin-firmware MON_CROQUIS</code> écrit <code>MON_CROQUIS/build/firmware.bin</code>.
Ouvrez ce <b>firmware.bin</b> avec le bouton <i>Choisir un fichier</i> du panneau de la carte
(ou <i>Fichier &gt; Ouvrir un programme</i>, Ctrl+O). Les autres fichiers du dossier de build
(<code>bootloader.bin</code>, <code>partitions.bin</code>, <code>boot_app0.bin</code>) ne sont
pas votre programme. Un build PlatformIO s'ouvre de même (<code>.pio/build/.../firmware.bin</code>).</p>

<h3>2. La carte</h3>
<p>L'interrupteur met la carte sous tension ; <b>RESET</b> la redémarre. Les boutons
<b>BP1</b>, <b>BP2</b>, <b>BP3</b> s'appuient à la souris ou au clavier (touches 0, 1, 2) ; le
cadenas sous chacun le garde appuyé. Le potentiomètre <b>POT</b> se tourne à la souris, à la
molette (10 mV par cran, 100 mV avec Maj) ou avec + et -. Les nombres se tapent avec une
virgule ou un point.</p>

<h3>3. Une course du robot</h3>
<p>Ouvrez le robot (<i>Fenêtres &gt; Zorvelle</i>, fichier <code>.zvl</code>) et la piste
(<i>Fenêtres &gt; Piste</i>). <i>Simulation &gt; Nouveau départ</i> (Ctrl+N, ou le bouton de la
fenêtre de la piste) pose le robot sur le premier repère, met le jack, redémarre la carte et
remet le panneau de course à zéro. <i>Tirer le jack</i> (ou la touche J) le fait partir. Le
panneau sous la piste donne le temps, la distance, l'écart à la ligne et l'arrivée ; la touche F
appuie sur le fin de course. La vue de la piste suit le robot tant que vous ne la déplacez pas
ailleurs.</p>
<p>Les oscilloscopes (<i>Fenêtres &gt; Oscilloscopes</i>, Alt+O) montrent les sorties des LED et
des moteurs ; sur un petit écran, ils ne sont pas ouverts au départ. <i>Fenêtres &gt; Disposition
par défaut</i> range toutes les fenêtres à la taille de l'écran.</p>

<h3>4. Les vitesses</h3>
<p><i>Simulation</i> règle la vitesse de x0.1 à x10, ou <b>Maximum</b> : aussi vite que
l'ordinateur le permet. La barre d'état donne le temps simulé et la vitesse atteinte ; Espace
met en pause.</p>

<h3>5. Les enregistrements</h3>
<p><i>Fichier &gt; Enregistrer les signaux...</i> enregistre dans un fichier VCD (à ouvrir avec
GTKWave ou PulseView) les broches, les PWM, les entrées analogiques, les octets série et I2C et
la course du robot, à partir de l'instant où l'enregistrement commence ; le même menu l'arrête.</p>

<h3>6. En ligne de commande (pour les professeurs)</h3>
<p><code>velorin-cli firmware.bin --robot suiveur.zvl --pull-jack 500ms --timeout 150s</code>
fait la même course sans fenêtre, en temps simulé. <code>velorin-cli --scenario exo.yaml
eleves/*/firmware.bin --csv notes.csv</code> note un dossier de firmwares avec un scénario.
<code>velorin-cli --help</code> donne toutes les options.</p>

<h3>Brochage de la carte</h3>
<table border="1" cellspacing="0" cellpadding="3">
<tr><th>Élément</th><th>Broche</th><th>Niveaux</th></tr>
<tr><td>BP1 (jaune)</td><td>IO14</td><td>1 appuyé, 0 relâché</td></tr>
<tr><td>BP2 (vert)</td><td>IO12</td><td>1 appuyé, 0 relâché</td></tr>
<tr><td>BP3 (bleu)</td><td>IO15</td><td>1 appuyé, 0 relâché</td></tr>
<tr><td>LED1 (verte)</td><td>IO4</td><td>allumée à 1 (ou selon la PWM)</td></tr>
<tr><td>LED2 (jaune)</td><td>IO2</td><td>allumée à 1 (ou selon la PWM)</td></tr>
<tr><td>Potentiomètre POT</td><td>IO25 (ADC2 canal 8)</td><td>0 à 3,3 V</td></tr>
<tr><td>Écran LCD 16x2 (Grove RGB)</td><td>I2C : SDA IO21, SCL IO22</td><td>caractères à 0x3E, rétroéclairage à 0x62 (0x30 sur les modules récents)</td></tr>
</table>

<h3>Connecteur du robot</h3>
<table border="1" cellspacing="0" cellpadding="3">
<tr><th>Élément</th><th>Broche</th><th>Remarque</th></tr>
<tr><td>Moteur gauche</td><td>IO26</td><td>PWM (LEDC) vers le hacheur</td></tr>
<tr><td>Moteur droit</td><td>IO27</td><td>PWM (LEDC) vers le hacheur</td></tr>
<tr><td>Capteurs de ligne</td><td>au choix parmi IO33, IO32, IO16, IO35, IO17, IO18, IO19, IO34, IO39, IO36, IO13, IO23</td><td>jusqu'à 12 ; exemple <code>suiveur.zvl</code> : IO32, IO33, IO35, IO34 de gauche à droite (analogiques)</td></tr>
<tr><td>Jack</td><td>exemple : IO23</td><td>contact avec rappel au niveau haut : 0 tant que le jack est mis</td></tr>
<tr><td>Fin de course</td><td>exemple : IO16</td><td>contact avec rappel au niveau haut : 0 quand il est appuyé</td></tr>
<tr><td>Pont diviseur de la batterie</td><td>exemple : IO36</td><td>tension de la batterie divisée, en analogique</td></tr>
</table>
<p>Les broches du connecteur se choisissent dans la fenêtre du robot.</p>
)";

} // namespace

Guide::Guide(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("Guide"));
    setWindowTitle(tr("Guide de démarrage"));
    resize(720, 640);
    auto *pile = new QVBoxLayout(this);
    auto *page = new QTextBrowser(this);
    page->setObjectName(QStringLiteral("page"));
    page->setOpenExternalLinks(true);
    page->setHtml(texte());
    pile->addWidget(page);
    auto *boutons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(boutons, &QDialogButtonBox::rejected, this, &QDialog::hide);
    pile->addWidget(boutons);
}

QString Guide::texte()
{
    return QString::fromUtf8(kPage);
}
