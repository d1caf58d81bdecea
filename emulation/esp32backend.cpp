// SPDX-License-Identifier: GPL-3.0-or-later
#include "esp32backend.h"
#include "chargeurdynamique.h"
#include "espdiag.h"
#include "passagefil.h"
#include "peripheriquei2c.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFileInfo>
#include <QThread>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

// Layout fixed by the emulator library, which keeps the record's address for the rest of the process.
struct PicsimlabCallbacks
{
    void (*pinChanged)(int32_t pin, int32_t value);
    void (*pinDirectionChanged)(int32_t pin, int32_t direction);
    uint8_t (*i2cEvent)(uint8_t id, uint8_t address, uint16_t event);
    uint8_t (*spiEvent)(uint8_t id, uint16_t event);
    void (*uartTx)(uint8_t id, uint8_t value);
    const int16_t *pinMap;
    void (*rmtEvent)(uint8_t channel, uint32_t config0, uint32_t value);
};

PicsimlabCallbacks callbacks;

// Count, then the GPIO number of emulator pins 1..40.
constexpr int16_t pinMap[41] = {40,
                                0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13,
                                14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27,
                                28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39};

// The backend that receives the callbacks (they carry no context).
std::atomic<Esp32Backend *> instanceCourante{nullptr};

constexpr int ResetCauseHostSystemReset = 3;
constexpr int ResetCauseGuest = 7;
constexpr int ShutdownCauseHostUi = 5;
constexpr int RunStatePaused = 4;
constexpr int IndexGpioMatrix = 2;
constexpr int IndexLedcConfig = 4;
constexpr int IndexLedcTimers = 5;
constexpr int IndexLedcDuty = 6;
constexpr quint32 PremierSignalLedc = 71;
constexpr int CanauxLedc = 16;

void surNiveauBroche(int32_t pin, int32_t value)
{
    if (Esp32Backend *b = instanceCourante.load())
        b->enfile(FileEvenements::Type::Niveau, pin, value != 0);
}

void surDirectionBroche(int32_t pin, int32_t direction)
{
    if (Esp32Backend *b = instanceCourante.load())
        b->enfile(FileEvenements::Type::Direction, pin, direction != 0);
}

uint8_t surEvenementI2c(uint8_t id, uint8_t address, uint16_t event)
{
    Esp32Backend *b = instanceCourante.load();
    if (!b || !b->i2cDevice)
        return 0;
    return b->i2cDevice->evenementI2c(id, address, event);
}

uint8_t surEvenementSpi(uint8_t id, uint16_t event)
{
    if (Esp32Backend *b = instanceCourante.load())
        emit b->spiEvent(int(id), int(event));
    return 0;
}

void surEmissionUart(uint8_t id, uint8_t value)
{
    if (EspDiag::enabled())
        EspDiag::uartByteEmitted(id, value);
    if (Esp32Backend *b = instanceCourante.load())
        b->enfile(FileEvenements::Type::Uart, id, value);
}

void surEvenementRmt(uint8_t channel, uint32_t config0, uint32_t value)
{
    if (Esp32Backend *b = instanceCourante.load())
        emit b->rmtEvent(int(channel), uint(config0), uint(value));
}

void surSortieFirmware(const char *donnees, qint32 taille, void *)
{
    if (Esp32Backend *b = instanceCourante.load())
        b->recoitSortieFirmware(donnees, int(taille));
}

template<typename Fn>
Fn lier(void *module, const char *nom)
{
    return reinterpret_cast<Fn>(ChargeurDynamique::symbole(module, nom));
}

} // namespace

Esp32Backend::Esp32Backend(QObject *parent)
    : QObject(parent)
{
    instanceCourante.store(this);
    static std::once_flag nettoyage;
    std::call_once(nettoyage, [] { supprimerFlashsOrphelines(); });
}

Esp32Backend::~Esp32Backend()
{
    shutdown();
    bool threadArrete = true;
    if (qemuThread) {
        // The machine stopped by itself: its thread has finished or is finishing.
        threadArrete = qemuThread->wait(5000);
        if (threadArrete)
            delete qemuThread;
        qemuThread = nullptr;
    }
    supprimerFlashTemporaire();
    // A forcibly ended emulation may have left library code running: keep it mapped then.
    if (library && threadArrete && !terminaisonForcee)
        ChargeurDynamique::fermer(library);
    library = nullptr;
    freeArguments();
    Esp32Backend *moi = this;
    instanceCourante.compare_exchange_strong(moi, nullptr);
}

QString Esp32Backend::cheminBibliothequeParDefaut()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/3rdparty/qemu/lib/libqemu-xtensa")
        + ChargeurDynamique::suffixe();
}

Esp32Backend::Boite Esp32Backend::boite(const QString &chemin)
{
    QString raison;
    void *module = ChargeurDynamique::ouvrir(chemin, &raison);
    if (!module)
        return Boite::Inconnu;
    const auto disponible = reinterpret_cast<BoxAvailableFn>(ChargeurDynamique::symbole(module, "velorin_box_available"));
    // Left loaded: the run that follows loads it again and finds its probe done.
    return !disponible ? Boite::Inconnu : disponible() ? Boite::Oui : Boite::Non;
}

Esp32Backend::Boite Esp32Backend::boiteChargee() const
{
    if (!velorin_box_available)
        return Boite::Inconnu;
    return velorin_box_available() ? Boite::Oui : Boite::Non;
}

bool Esp32Backend::loadLibrary(const QString &path)
{
    if (library) {
        emit error(QStringLiteral("Bibliothèque déjà chargée"));
        return false;
    }
    QString raison;
    void *module = ChargeurDynamique::ouvrir(path, &raison);
    if (!module) {
        emit error(QStringLiteral("LoadLibrary: %1").arg(raison));
        return false;
    }
    library = module;
    EspDiag::init(library);
    return resolveSymbols();
}

bool Esp32Backend::resolveSymbols()
{
    qemu_picsimlab_register_callbacks = lier<RegisterCallbacksFn>(library, "qemu_picsimlab_register_callbacks");
    qemu_picsimlab_set_pin = lier<SetPinFn>(library, "qemu_picsimlab_set_pin");
    qemu_picsimlab_set_apin_mv = lier<SetApinMvFn>(library, "qemu_picsimlab_set_apin_mv");
    qemu_picsimlab_uart_receive = lier<UartReceiveFn>(library, "qemu_picsimlab_uart_receive");
    qemu_picsimlab_get_internals = lier<GetInternalsFn>(library, "qemu_picsimlab_get_internals");
    qemu_picsimlab_flash_dump = lier<VoidFn>(library, "qemu_picsimlab_flash_dump");
    qemu_init = lier<InitFn>(library, "qemu_init");
    qemu_main_loop = lier<VoidFn>(library, "qemu_main_loop");
    qemu_cleanup = lier<VoidFn>(library, "qemu_cleanup");
    qemu_system_reset_request = lier<IntArgFn>(library, "qemu_system_reset_request");
    qemu_system_shutdown_request = lier<IntArgFn>(library, "qemu_system_shutdown_request");
    bql_lock = lier<LockFn>(library, "bql_lock_impl");
    bql_unlock = lier<VoidFn>(library, "bql_unlock");
    if (!bql_lock || !bql_unlock) {
        // Older libraries: the pair is replaced as a whole. The lock may only exist as its _impl form.
        bql_lock = lier<LockFn>(library, "qemu_mutex_lock_iothread");
        if (!bql_lock)
            bql_lock = lier<LockFn>(library, "qemu_mutex_lock_iothread_impl");
        bql_unlock = lier<VoidFn>(library, "qemu_mutex_unlock_iothread");
    }
    vm_start = lier<VoidFn>(library, "vm_start");
    qemu_system_vmstop_request_prepare = lier<VoidFn>(library, "qemu_system_vmstop_request_prepare");
    qemu_system_vmstop_request = lier<IntArgFn>(library, "qemu_system_vmstop_request");
    velorin_sim_enable = lier<SimEnableFn>(library, "velorin_sim_enable");
    velorin_sim_run_until = lier<SimRunUntilFn>(library, "velorin_sim_run_until");
    velorin_sim_now = lier<SimNowFn>(library, "velorin_sim_now");
    if (!velorin_sim_enable || !velorin_sim_run_until || !velorin_sim_now) {
        velorin_sim_enable = nullptr;
        velorin_sim_run_until = nullptr;
        velorin_sim_now = nullptr;
    }
    velorin_sim_wait_slice
        = velorin_sim_now ? lier<SimWaitSliceFn>(library, "velorin_sim_wait_slice") : nullptr;
    velorin_firmware_output = lier<FirmwareOutputFn>(library, "velorin_firmware_output");
    velorin_box_available = lier<BoxAvailableFn>(library, "velorin_box_available");
    velorin_sim_loop_called = lier<LoopCalledFn>(library, "velorin_sim_loop_called");

    const std::pair<bool, const char *> requis[] = {
        {qemu_picsimlab_register_callbacks != nullptr, "qemu_picsimlab_register_callbacks"},
        {qemu_picsimlab_set_pin != nullptr, "qemu_picsimlab_set_pin"},
        {qemu_picsimlab_set_apin_mv != nullptr, "qemu_picsimlab_set_apin_mv"},
        {qemu_picsimlab_uart_receive != nullptr, "qemu_picsimlab_uart_receive"},
        {qemu_picsimlab_get_internals != nullptr, "qemu_picsimlab_get_internals"},
        {qemu_picsimlab_flash_dump != nullptr, "qemu_picsimlab_flash_dump"},
        {qemu_init != nullptr, "qemu_init"},
        {qemu_main_loop != nullptr, "qemu_main_loop"},
        {qemu_cleanup != nullptr, "qemu_cleanup"},
    };
    for (const auto &[present, nom] : requis) {
        if (!present) {
            emit error(QStringLiteral("Symbole manquant: %1").arg(QLatin1String(nom)));
            return false;
        }
    }

    if (!bql_lock || !bql_unlock)
        qWarning("Esp32Backend: symboles BQL absents");
    if (!qemu_system_reset_request)
        qWarning("Esp32Backend: qemu_system_reset_request absent");
    if (!qemu_system_shutdown_request)
        qWarning("Esp32Backend: qemu_system_shutdown_request absent");
    if (!vm_start)
        qWarning("Esp32Backend: vm_start absent");
    if (!qemu_system_vmstop_request_prepare || !qemu_system_vmstop_request)
        qWarning("Esp32Backend: vmstop_* absents");
    return true;
}

bool Esp32Backend::requiredBound() const
{
    return library && qemu_picsimlab_register_callbacks && qemu_picsimlab_set_pin && qemu_picsimlab_set_apin_mv
        && qemu_picsimlab_uart_receive && qemu_picsimlab_get_internals && qemu_picsimlab_flash_dump && qemu_init
        && qemu_main_loop && qemu_cleanup;
}

void Esp32Backend::start()
{
    if (running.load())
        return;
    if (!requiredBound()) {
        emit error(QStringLiteral("Bibliothèque non chargée"));
        return;
    }
    if (flashPath.isEmpty()) {
        emit error(QStringLiteral("Firmware non chargé"));
        return;
    }
    if (!drivePath.isEmpty()) {
        // The emulator cannot be initialised twice in one process.
        qWarning("Esp32Backend: emulateur deja demarre une fois, start ignore");
        return;
    }
    qputenv("QEMU_DATADIR", "pc-bios");

    callbacks.pinChanged = surNiveauBroche;
    callbacks.pinDirectionChanged = surDirectionBroche;
    callbacks.i2cEvent = surEvenementI2c;
    callbacks.spiEvent = surEvenementSpi;
    callbacks.uartTx = surEmissionUart;
    callbacks.pinMap = pinMap;
    callbacks.rmtEvent = surEvenementRmt;
    qemu_picsimlab_register_callbacks(&callbacks);
    if (velorin_firmware_output)
        velorin_firmware_output(canalSortie ? surSortieFirmware : nullptr, nullptr);

    buildArguments();
    running.exchange(true);

    // A process that exits with the emulator still running (the GUI library exits the process when
    // the display goes away) stops it in order and removes the flash file before the libraries
    // are unloaded under the emulation thread.
    static std::once_flag sortie;
    std::call_once(sortie, [] {
        std::atexit([] {
            if (Esp32Backend *b = instanceCourante.load()) {
                b->shutdown();
                b->supprimerFlashTemporaire();
            }
        });
    });

    qemuThread = QThread::create([this] { runQemuThread(); });
    qemuThread->setObjectName(QStringLiteral("QEMU-ESP32"));
    qemuThread->start(QThread::InheritPriority);
    emit started();
}

void Esp32Backend::buildArguments()
{
    freeArguments();
    drivePath = flashPath;
    driveTime = QFileInfo(drivePath).lastModified();

    // The option syntax splits on commas; a comma inside a value is written twice.
    const QString fichierOption = QString(drivePath).replace(QLatin1Char(','), QLatin1String(",,"));
    QList<QByteArray> arguments = {
        "qemu-system-xtensa",
        "-M",
        "esp32-picsimlab",
        "-L",
        (QCoreApplication::applicationDirPath() + QStringLiteral("/pc-bios")).toUtf8(),
        "-nographic",
        "-serial",
        "null",
        "-monitor",
        "null",
        "-global",
        "driver=timer.esp32.timg,property=wdt_disable,value=true",
        "-drive",
        QStringLiteral("file=%1,if=mtd,format=raw").arg(fichierOption).toUtf8(),
    };
    if (debugPort > 0)
        arguments << "-gdb" << QByteArray("tcp:127.0.0.1:") + QByteArray::number(debugPort);
    argc = qint32(arguments.size());
    argv = new char *[size_t(argc) + 1];
    for (qint32 i = 0; i < argc; ++i) {
        const QByteArray &a = arguments.at(i);
        argv[i] = new char[size_t(a.size()) + 1];
        std::memcpy(argv[i], a.constData(), size_t(a.size()) + 1);
    }
    argv[argc] = nullptr;
}

void Esp32Backend::freeArguments()
{
    if (!argv)
        return;
    for (qint32 i = 0; i < argc; ++i)
        delete[] argv[i];
    delete[] argv;
    argv = nullptr;
    argc = 0;
}

void Esp32Backend::runQemuThread()
{
    qDebug("Esp32Backend: qemu_init...");
    qemu_init(argc, argv);
    initialised.exchange(true);
    QMetaObject::invokeMethod(this, PassageFil([this] { emit machineReady(); }), Qt::QueuedConnection);
    EspDiag::mark(QStringLiteral("qemu_init fini"));
    EspDiag::startSampling();

    qDebug("Esp32Backend: qemu_main_loop...");
    qemu_main_loop();
    EspDiag::mark(QStringLiteral("runQemu : main-loop SORTI"));

    qDebug("Esp32Backend: qemu_cleanup...");
    EspDiag::stopSampling();
    qemu_cleanup();
    EspDiag::mark(QStringLiteral("runQemu : cleanup fini"));

    initialised.exchange(false);
    running.exchange(false);
    emit stopped();
}

void Esp32Backend::resume()
{
    if (!running.load())
        return;
    if (!vm_start) {
        qWarning("Esp32Backend: vm_start indisponible, resume ignore");
        return;
    }
    EspDiag::mark(QStringLiteral("resume VM"));
    qDebug("Esp32Backend: resume VM");
    vm_start();
}

void Esp32Backend::reset(CauseReset cause)
{
    if (!running.load())
        return;
    if (!qemu_system_reset_request) {
        qWarning("Esp32Backend: pas de fonction reset");
        return;
    }
    EspDiag::mark(QStringLiteral("reset VM (boot qemu)"));
    if (cause == CauseReset::MiseSousTension) {
        qDebug("Esp32Backend: reset VM (sans BQL, cause HOST_QMP_SYSTEM_RESET)");
        qemu_system_reset_request(ResetCauseHostSystemReset);
    } else {
        qDebug("Esp32Backend: reset VM (sans BQL, cause GUEST_RESET)");
        qemu_system_reset_request(ResetCauseGuest);
    }
}

void Esp32Backend::pause()
{
    if (!running.load())
        return;
    if (!qemu_system_vmstop_request_prepare || !qemu_system_vmstop_request) {
        qWarning("Esp32Backend: vmstop_* indisponibles, pause ignoree");
        return;
    }
    EspDiag::mark(QStringLiteral("pause VM"));
    qDebug("Esp32Backend: pause VM (vmstop_request)");
    qemu_system_vmstop_request_prepare();
    qemu_system_vmstop_request(RunStatePaused);
}

void Esp32Backend::shutdown()
{
    if (!running.load())
        return;
    qDebug("Esp32Backend: shutdown (arret definitif)");
    EspDiag::mark(QStringLiteral("backend shutdown : debut"));
    if (qemu_system_shutdown_request) {
        qemu_system_shutdown_request(ShutdownCauseHostUi);
        EspDiag::mark(QStringLiteral("backend : shutdown demande a QEMU"));
    }
    if (qemuThread) {
        bool arrete = qemuThread->wait(5000);
        if (arrete) {
            EspDiag::mark(QStringLiteral("backend : wait(5000) ok, thread QEMU arret"));
        } else {
            EspDiag::mark(QStringLiteral("backend : wait(5000) TIMEOUT -> terminate"));
            qWarning("Esp32Backend: QEMU ne repond pas, terminate force");
            terminaisonForcee = true;
            qemuThread->terminate();
            arrete = qemuThread->wait(1000);
            EspDiag::mark(QStringLiteral("backend : terminate + wait(1000) fait"));
            // The emulator was cut short: nothing may call into it any more.
            initialised.exchange(false);
        }
        // Destroying a thread that still runs would abort the process: leave it alone then.
        if (arrete)
            delete qemuThread;
        else
            qWarning("Esp32Backend: thread QEMU toujours actif apres terminate, abandonne");
        qemuThread = nullptr;
    }
    EspDiag::stopSampling();
    running.exchange(false);
    EspDiag::mark(QStringLiteral("backend shutdown : fin"));
}

void Esp32Backend::setPin(int pin, bool level)
{
    if (!qemu_picsimlab_set_pin || !initialised.load())
        return;
    if (bql_lock)
        bql_lock(__FILE__, __LINE__);
    qemu_picsimlab_set_pin(pin, level ? 1 : 0);
    if (bql_unlock)
        bql_unlock();
}

void Esp32Backend::setAnalogPin(int channel, int millivolts)
{
    if (!qemu_picsimlab_set_apin_mv || !initialised.load())
        return;
    qemu_picsimlab_set_apin_mv(channel, millivolts);
}

void Esp32Backend::uartReceive(int uartId, const QByteArray &bytes)
{
    if (!qemu_picsimlab_uart_receive || !initialised.load())
        return;
    const char *donnees = bytes.isEmpty() ? "" : bytes.constData();
    qemu_picsimlab_uart_receive(uartId, reinterpret_cast<const quint8 *>(donnees), qint32(bytes.size()));
}

QMap<int, int> Esp32Backend::ledcPinMap() const
{
    QMap<int, int> carte;
    if (!qemu_picsimlab_get_internals || !initialised.load())
        return carte;
    const auto *signaux = static_cast<const quint32 *>(qemu_picsimlab_get_internals(IndexGpioMatrix));
    if (!signaux)
        return carte;
    for (int gpio = 0; gpio < 40; ++gpio) {
        // The emulator's live tables change under us: each word is read once, atomically.
        const quint32 canal = __atomic_load_n(&signaux[gpio], __ATOMIC_RELAXED) - PremierSignalLedc;   // wraps below 71
        if (canal < quint32(CanauxLedc))
            carte.insert(gpio, int(canal));
    }
    return carte;
}

float Esp32Backend::ledcDuty(int channel) const
{
    if (!qemu_picsimlab_get_internals || !initialised.load())
        return -1.0f;
    const auto *rapports = static_cast<const float *>(qemu_picsimlab_get_internals(IndexLedcDuty));
    if (!rapports || unsigned(channel) >= unsigned(CanauxLedc))
        return -1.0f;
    float rapport;
    __atomic_load(&rapports[channel], &rapport, __ATOMIC_RELAXED);
    return rapport;
}

quint32 Esp32Backend::ledcFrequency(int channel) const
{
    if (!qemu_picsimlab_get_internals || !initialised.load())
        return 0;
    const auto *config = static_cast<const quint32 *>(qemu_picsimlab_get_internals(IndexLedcConfig));
    const auto *timers = static_cast<const quint32 *>(qemu_picsimlab_get_internals(IndexLedcTimers));
    if (unsigned(channel) >= unsigned(CanauxLedc) || !config || !timers)
        return 0;
    const quint32 timer = (__atomic_load_n(&config[channel], __ATOMIC_RELAXED) & 3u) + (channel > 7 ? 4u : 0u);
    return __atomic_load_n(&timers[timer], __ATOMIC_RELAXED);
}

void Esp32Backend::enfile(FileEvenements::Type type, int numero, int valeur)
{
    // In simulated time the callbacks run inside runUntil, where the library gives each event's instant.
    const qint64 ns = evenements.journalActif() && simulatedTime ? velorin_sim_now() : -1;
    bool premier = false;
    switch (type) {
    case FileEvenements::Type::Niveau: premier = evenements.niveau(numero, valeur != 0, ns); break;
    case FileEvenements::Type::Direction: premier = evenements.direction(numero, valeur != 0, ns); break;
    case FileEvenements::Type::Uart: premier = evenements.octet(numero, char(valeur), ns); break;
    }
    // One delivery per batch: what arrives before it runs goes with it.
    if (premier)
        QMetaObject::invokeMethod(this, PassageFil([this] { livreEvenements(); }), Qt::QueuedConnection);
}

void Esp32Backend::setHorodatage(bool oui)
{
    horodatages = std::max(0, horodatages + (oui ? 1 : -1));
    evenements.setJournal(horodatages > 0);
}

bool Esp32Backend::setFirmwareOutputChannel(bool on)
{
    if (running.load() || (on && !velorin_firmware_output))
        return false;
    canalSortie = on;
    return true;
}

void Esp32Backend::recoitSortieFirmware(const char *donnees, int taille)
{
    if (!donnees || taille <= 0)
        return;
    bool premier;
    {
        QMutexLocker verrou(&sortieMutex);
        premier = sortieEnAttente.isEmpty();
        sortieEnAttente.append(donnees, taille);
    }
    // One delivery per batch, as for the events.
    if (premier)
        QMetaObject::invokeMethod(this, PassageFil([this] { livreSortieFirmware(); }), Qt::QueuedConnection);
}

void Esp32Backend::livreSortieFirmware()
{
    QByteArray lot;
    {
        QMutexLocker verrou(&sortieMutex);
        lot.swap(sortieEnAttente);
    }
    if (!lot.isEmpty())
        emit firmwareOutput(lot);
}

void Esp32Backend::livreEvenements()
{
    const QList<FileEvenements::Horodate> journal = evenements.prendJournal();
    const QList<FileEvenements::Evenement> lot = evenements.prend();
    for (const FileEvenements::Horodate &e : journal) {
        switch (e.type) {
        case FileEvenements::Type::Niveau: emit gpioChangedAt(e.numero, e.valeur != 0, e.ns); break;
        case FileEvenements::Type::Direction: emit gpioDirectionChangedAt(e.numero, e.valeur != 0, e.ns); break;
        case FileEvenements::Type::Uart: emit uartTxAt(e.numero, char(e.valeur), e.ns); break;
        }
    }
    for (const FileEvenements::Evenement &e : lot) {
        switch (e.type) {
        case FileEvenements::Type::Niveau:
            emit gpioChanged(e.numero, e.valeur);
            break;
        case FileEvenements::Type::Direction:
            emit gpioDirectionChanged(e.numero, e.valeur);
            break;
        case FileEvenements::Type::Uart:
            for (const char c : e.octets)
                emit uartTx(e.numero, c);
            emit uartTxBytes(e.numero, e.octets);
            break;
        }
    }
}

bool Esp32Backend::isInitialised() const
{
    return initialised.load();
}

bool Esp32Backend::simulatedTimeAvailable() const
{
    return library && velorin_sim_enable;
}

bool Esp32Backend::enableSimulatedTime()
{
    if (!simulatedTimeAvailable() || running.load() || !drivePath.isEmpty())
        return false;
    if (!simulatedTime)
        simulatedTime = velorin_sim_enable() == 1;
    return simulatedTime;
}

int Esp32Backend::runUntil(qint64 horizonNs, int wallTimeoutMs)
{
    if (!simulatedTime || !initialised.load())
        return -1;
    return velorin_sim_run_until(horizonNs, qint32(wallTimeoutMs));
}

bool Esp32Backend::setWaitSlice(int ms)
{
    if (!velorin_sim_wait_slice)
        return false;
    velorin_sim_wait_slice(qint32(qMax(ms, 0)));
    return true;
}

qint64 Esp32Backend::simulatedNow() const
{
    return simulatedTime ? velorin_sim_now() : -1;
}

bool Esp32Backend::appelsLoop(qint64 &appelNs, qint64 &plusLongTourNs) const
{
    appelNs = plusLongTourNs = -1;
    if (!simulatedTime || !velorin_sim_loop_called)
        return false;
    qint64 tour = -1;
    appelNs = velorin_sim_loop_called(&tour);
    plusLongTourNs = appelNs >= 0 ? tour : -1;
    return appelNs >= 0;
}
