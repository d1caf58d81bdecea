#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>

#include <mutex>

// Events of the emulation thread waiting for the thread that emits them, in arrival order, with
// fewer entries than events: of several levels of one pin only the last is kept, at the place of
// the last (levels of different pins stay in the order of their last change), and bytes in a row
// on one UART form one block. Directions are kept as they come. Thread-safe.
class FileEvenements
{
public:
    enum class Type : quint8 { Niveau, Direction, Uart };
    struct Evenement
    {
        Type type;
        int numero;           // emulator pin, or UART
        bool valeur = false;  // level or output
        QByteArray octets;    // Uart
    };

    // True when the queue was empty: the caller then posts one delivery.
    bool niveau(int broche, bool niveau);
    bool direction(int broche, bool sortie);
    bool octet(int uart, char octet);
    // Everything queued so far, in order; the queue is empty afterwards.
    QList<Evenement> prend();
    void vide();

private:
    bool ajoute(Evenement &&e);

    std::mutex verrou;
    QList<Evenement> file;
    QList<bool> retire;           // per entry: replaced by a later level of its pin
    QHash<int, qsizetype> niveaux; // pin -> index of its pending level
    qsizetype retires = 0;
};
