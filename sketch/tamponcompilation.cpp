// SPDX-License-Identifier: GPL-3.0-or-later
#include "tamponcompilation.h"

#include "croquis.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {

const QByteArray kEntete = "velorin-croquis 2\n";
const QByteArray kFinFichiers = "--\n";

QByteArray contenu(const QString &f)
{
    QFile fichier(f);
    if (!fichier.open(QIODevice::ReadOnly))
        return "absent";
    return QCryptographicHash::hash(fichier.readAll(), QCryptographicHash::Sha1).toHex();
}

QByteArray dateEtTaille(const QString &f)
{
    const QFileInfo info(f);
    if (!info.exists())
        return "absent";
    return QByteArray::number(info.size()) + ':'
        + QByteArray::number(info.lastModified().toMSecsSinceEpoch());
}

// One line per file: "c DIGEST PATH" for the sketch's files, "d SIZE:DATE PATH" for the others.
QByteArray lignesFichiers(const QString &dossierCroquis, const QStringList &lus)
{
    QByteArray t;
    for (const QString &f : croquis::fichiers(dossierCroquis))
        t += "c " + contenu(f) + ' ' + f.toUtf8() + '\n';
    for (const QString &f : lus)
        t += "d " + dateEtTaille(f) + ' ' + f.toUtf8() + '\n';
    return t;
}

} // namespace

QString TamponCompilation::chemin(const QString &sortie)
{
    return sortie + QStringLiteral("/.velorin-empreinte");
}

bool TamponCompilation::lis(const QString &sortie, const QString &dossierCroquis, const QByteArray &cle,
                            TamponCompilation &tampon)
{
    QFile f(chemin(sortie));
    if (!f.open(QIODevice::ReadOnly) || f.readLine() != kEntete || f.readLine().trimmed() != cle)
        return false;
    tampon.cle = cle;
    tampon.reussi = f.readLine().trimmed() == "reussi";
    QByteArray fichiers;
    tampon.lus.clear();
    while (!f.atEnd()) {
        const QByteArray l = f.readLine();
        if (l == kFinFichiers)
            break;
        fichiers += l;
        if (l.startsWith("d ")) {
            const int espace = l.indexOf(' ', 2);
            tampon.lus << QString::fromUtf8(l.mid(espace + 1).chopped(1));
        }
    }
    tampon.journal = QString::fromUtf8(f.readAll());
    if (tampon.reussi && !QFileInfo::exists(sortie + QStringLiteral("/firmware.bin")))
        return false;
    return fichiers == lignesFichiers(dossierCroquis, tampon.lus);
}

bool TamponCompilation::ecris(const QString &sortie, const QString &dossierCroquis) const
{
    QSaveFile f(chemin(sortie));
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.write(kEntete + cle + '\n' + (reussi ? "reussi\n" : "echec\n"));
    f.write(lignesFichiers(dossierCroquis, lus));
    f.write(kFinFichiers);
    f.write(journal.toUtf8());
    return f.commit();
}

QStringList TamponCompilation::dependances(const QStringList &fichiersD)
{
    QStringList liste;
    for (const QString &d : fichiersD) {
        QFile f(d);
        if (!f.open(QIODevice::ReadOnly))
            continue;
        // "cible: a.h b\ c.h \<newline> d.h": names after the first ": ", spaces escaped.
        QByteArray t = f.readAll();
        t.replace("\\\n", " ");
        const int deb = t.indexOf(": ");
        if (deb < 0)
            continue;
        QByteArray nom;
        const auto ajoute = [&] {
            const QString chemin = QDir::cleanPath(QString::fromUtf8(nom));
            if (!nom.isEmpty() && !liste.contains(chemin))
                liste << chemin;
            nom.clear();
        };
        for (qsizetype i = deb + 2; i < t.size(); ++i) {
            const char c = t.at(i);
            if (c == '\\' && i + 1 < t.size() && t.at(i + 1) == ' ') {
                nom += ' ';
                ++i;
            } else if (c == '$' && i + 1 < t.size() && t.at(i + 1) == '$') {
                nom += '$';
                ++i;
            } else if (c == ' ' || c == '\n' || c == '\t') {
                ajoute();
            } else {
                nom += c;
            }
        }
        ajoute();
    }
    return liste;
}
