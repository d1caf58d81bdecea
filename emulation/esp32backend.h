// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QMap>
#include <QMutex>
#include <QObject>
#include <QString>

#include "fileevenements.h"

#include <atomic>

class QThread;
class PeripheriqueI2c;
class SourceFlash;

// Loads the ESP32 emulator library, runs it on the thread "QEMU-ESP32" and turns its callbacks into
// signals; also prepares the flash image the emulator boots from. One instance per process.
class Esp32Backend : public QObject
{
    Q_OBJECT

public:
    explicit Esp32Backend(QObject *parent = nullptr);
    ~Esp32Backend() override;

    // applicationDirPath + "/3rdparty/qemu/lib/libqemu-xtensa" + platform suffix.
    static QString cheminBibliothequeParDefaut();
    // Whether the library at `chemin` runs each firmware in a box (the optional entry point
    // velorin_box_available): Oui, Non (this machine cannot make one: firmwares run behind
    // the system call filter alone), Inconnu (a library without it, or none).
    enum class Boite { Oui, Non, Inconnu };
    static Boite boite(const QString &chemin = cheminBibliothequeParDefaut());
    // The same for the library this backend loaded.
    Boite boiteChargee() const;
    // The per-process temporary flash file ("velorin_flash_<pid>.bin" in the temporary folder).
    static QString cheminFlashTemporaire();
    // Deletes the flash files of this user's processes that are gone (crashed or killed); done
    // once per process by the first construction. Returns how many were deleted.
    static int supprimerFlashsOrphelines();

    bool loadLibrary(const QString &path);
    void start();
    void resume();
    // What brought the reset about, as the boot text reports it: the reset button (an
    // external reset) or power coming back after a power cycle (a power-on reset).
    enum class CauseReset { Bouton, MiseSousTension };
    void reset(CauseReset cause = CauseReset::Bouton);
    void pause();
    // Final; blocks up to 6 s (5 s for the emulator to stop, then forced termination).
    void shutdown();

    // pin: emulator pin number, GPIO + 1.
    void setPin(int pin, bool level);
    void setAnalogPin(int channel, int millivolts);
    void uartReceive(int uartId, const QByteArray &bytes);

    // GPIO number -> LEDC channel 0..15.
    QMap<int, int> ledcPinMap() const;
    // Percent, -1.0 when not available.
    float ledcDuty(int channel) const;
    // Hertz, 0 when not available.
    quint32 ledcFrequency(int channel) const;

    // The library's pin and UART callbacks (emulation thread, or runUntil's caller) queue their
    // events here; this object's thread emits them, a pin's levels coalesced (see FileEvenements).
    void enfile(FileEvenements::Type type, int numero, int valeur);
    // For recordings: while on (counted), every pin and UART event is also emitted uncoalesced
    // through the *At signals with the simulated instant it happened at (-1 when the library
    // gives none). Interface thread.
    void setHorodatage(bool oui);

    // True from the end of qemu_init until the emulation thread ends.
    bool isInitialised() const;

    // Libraries that offer it (the stand-in does) hand the firmware's standard output and
    // error over as their own channel (firmwareOutput) instead of sharing the process's.
    // Before start(); false when the library does not offer it.
    bool setFirmwareOutputChannel(bool on);
    // The library's output callback (emulation thread, or runUntil's caller).
    void recoitSortieFirmware(const char *donnees, int taille);

    // Simulated time, offered by libraries that export it (the stand-in does): the
    // guest's clock then moves only through runUntil, and the library callbacks run on
    // the thread that calls runUntil (their signals are queued as usual).
    bool simulatedTimeAvailable() const;
    // Before start(); false when not available or too late.
    bool enableSimulatedTime();
    // Lets the guest run up to horizonNs (ns since start) and waits until it got there and
    // every callback of the interval returned: 0; 1 when it did not within wallTimeoutMs
    // (stopped for good); 2 when it crashed on the way; -1 when not available or not ready;
    // 3 when it is not there yet after the wait slice (setWaitSlice) or while a debugger holds it
    // (see setDebugPort): the guest keeps what was granted, ask again; the wall timeout counts
    // from the call that granted the time.
    int runUntil(qint64 horizonNs, int wallTimeoutMs);
    // Libraries that offer it (the stand-in does): one runUntil call waits at most ms of wall time
    // for the guest (0: up to its timeout). False when not available.
    bool setWaitSlice(int ms);
    // ns, -1 when not available.
    qint64 simulatedNow() const;
    // In simulated time, with libraries that tell it: the instant [ns] the running firmware
    // last called loop() (setup() when it never did) and its longest round so far; false
    // (both -1) when unknown.
    bool appelsLoop(qint64 &appelNs, qint64 &plusLongTourNs) const;
    // Before start(): the firmware starts stopped under a debug server that waits for a
    // debugger on localhost:port (0: none). No watchdog stops it while it is held.
    void setDebugPort(int port) { debugPort = port; }

    // Builds the flash image of a firmware file into the temporary flash file (before the first start).
    bool loadFirmware(const QString &path);
    // Rewrites the running emulator's flash file in place; loadFirmware before the first start.
    bool reprogramFlash(const QString &path);
    // Whether the flash file differs from what was handed over or last written.
    bool firmwareChanged() const;
    // The image of a firmware file and its companions. `image` keeps its allocation from one call to
    // the next; the second form reads its files from `source` (files held in memory).
    bool buildFlashImage(const QString &path, QByteArray &image);
    bool buildFlashImage(const QString &path, QByteArray &image, const SourceFlash &source);
    bool placeInImage(QByteArray &image, const QString &path, qint64 offset);
    bool placeInImage(QByteArray &image, const QString &path, qint64 offset, const SourceFlash &source);

signals:
    // Of several levels of one pin queued before the interface thread gets to them, only the last
    // is emitted; levels of different pins come in the order of their last change.
    void gpioChanged(int logicalPin, bool level);
    void gpioDirectionChanged(int logicalPin, bool output);
    // Every byte, then each run of bytes again as one block (cheaper for a display).
    void uartTx(int uartId, char byte);
    void uartTxBytes(int uartId, const QByteArray &bytes);
    void gpioChangedAt(int logicalPin, bool level, qint64 ns);
    void gpioDirectionChangedAt(int logicalPin, bool output, qint64 ns);
    void uartTxAt(int uartId, char byte, qint64 ns);
    void i2cEvent(int id, int addr, int event);   // never emitted: I2C goes to i2cDevice
    void spiEvent(int id, int event);              // emulation thread
    void rmtEvent(int channel, uint config0, uint value); // emulation thread
    void started();
    void machineReady();
    void stopped();                                // emulation thread
    void error(QString message);
    // What the firmware wrote on its standard output or error, in pieces as received.
    void firmwareOutput(const QByteArray &bytes);

private slots:
    void runQemuThread();

private:
    using RegisterCallbacksFn = void (*)(void *callbacks);
    using SetPinFn = void (*)(qint32 pin, quint8 level);
    using SetApinMvFn = void (*)(qint32 channel, qint32 millivolts);
    using UartReceiveFn = void (*)(qint32 uartId, const quint8 *bytes, qint32 length);
    using GetInternalsFn = void *(*)(qint32 index);
    using VoidFn = void (*)();
    using InitFn = void (*)(qint32 argc, char **argv);
    using IntArgFn = void (*)(qint32 value);
    using LockFn = void (*)(const char *file, qint32 line);
    using SimEnableFn = int (*)();
    using SimRunUntilFn = int (*)(qint64 horizonNs, qint32 wallTimeoutMs);
    using SimNowFn = qint64 (*)();
    using SimWaitSliceFn = void (*)(qint32 ms);
    using OutputCallbackFn = void (*)(const char *data, qint32 size, void *context);
    using FirmwareOutputFn = void (*)(OutputCallbackFn callback, void *context);
    using LoopCalledFn = qint64 (*)(qint64 *longestRoundNs);

    bool resolveSymbols();
    bool requiredBound() const;
    void buildArguments();
    void freeArguments();
    void supprimerFlashTemporaire();
    static QString cheminCanonique(const QString &path);
    // Copies the NVS partition of the flash file into image, when both place it alike.
    void gardeNvs(QByteArray &image) const;
    void livreEvenements();
    void livreSortieFirmware();

    void *library = nullptr;
    QThread *qemuThread = nullptr;
    std::atomic<bool> running{false};
    std::atomic<bool> initialised{false};
    QString flashPath;
    QString drivePath;
    QDateTime driveTime;
    QString firmwareCourant;   // canonical path of the firmware written into the flash file
    char **argv = nullptr;
    qint32 argc = 0;
    bool terminaisonForcee = false;   // the emulation thread had to be killed
    int debugPort = 0;
    FileEvenements evenements;
    int horodatages = 0;

public:
    // Not owned; set by the model right after construction. Called on the emulation thread.
    PeripheriqueI2c *i2cDevice = nullptr;

private:
    RegisterCallbacksFn qemu_picsimlab_register_callbacks = nullptr;
    SetPinFn qemu_picsimlab_set_pin = nullptr;
    SetApinMvFn qemu_picsimlab_set_apin_mv = nullptr;
    UartReceiveFn qemu_picsimlab_uart_receive = nullptr;
    GetInternalsFn qemu_picsimlab_get_internals = nullptr;
    VoidFn qemu_picsimlab_flash_dump = nullptr;   // never called, must exist
    InitFn qemu_init = nullptr;
    VoidFn qemu_main_loop = nullptr;
    VoidFn qemu_cleanup = nullptr;
    IntArgFn qemu_system_reset_request = nullptr;
    IntArgFn qemu_system_shutdown_request = nullptr;
    LockFn bql_lock = nullptr;
    VoidFn bql_unlock = nullptr;
    VoidFn vm_start = nullptr;
    VoidFn qemu_system_vmstop_request_prepare = nullptr;
    IntArgFn qemu_system_vmstop_request = nullptr;
    // Optional, all three or none.
    SimEnableFn velorin_sim_enable = nullptr;
    SimRunUntilFn velorin_sim_run_until = nullptr;
    SimNowFn velorin_sim_now = nullptr;
    SimWaitSliceFn velorin_sim_wait_slice = nullptr;  // optional
    bool simulatedTime = false;
    FirmwareOutputFn velorin_firmware_output = nullptr;  // optional
    using BoxAvailableFn = int (*)();
    BoxAvailableFn velorin_box_available = nullptr;  // optional
    LoopCalledFn velorin_sim_loop_called = nullptr; // optional
    bool canalSortie = false;
    QMutex sortieMutex;
    QByteArray sortieEnAttente;  // received, not emitted yet
};
