// SPDX-License-Identifier: GPL-3.0-or-later
// Conformance of the host Arduino core: classroom-style sketches run through the
// stand-in and the simulator's binding, checked on what the model sees (LEDC
// registers as the oscilloscopes read them, I2C answers of the LCD, serial output).

#include "esp32backend.h"
#include "grovelcdrgb.h"
#include "modele.h"

#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

QString firmware(const char *name)
{
    return QStringLiteral(FIRMWARES "/%1/firmware.bin").arg(QLatin1String(name));
}

} // namespace

class TestHostcoreSketches : public QObject
{
    Q_OBJECT

    std::unique_ptr<Esp32Backend> backend;
    std::unique_ptr<GroveLcdRgb> lcd;
    QByteArray uart;

    bool boot(const char *name, const QByteArray &awaited, int ms = 5000)
    {
        backend = std::make_unique<Esp32Backend>();
        lcd = std::make_unique<GroveLcdRgb>(nullptr);
        backend->i2cDevice = lcd.get();
        uart.clear();
        connect(backend.get(), &Esp32Backend::uartTx, this, [this](int id, char c) {
            if (id == 0)
                uart.append(c);
        });
        if (!backend->loadLibrary(QStringLiteral(HOSTBOARD_LIBRARY)) || !backend->loadFirmware(firmware(name)))
            return false;
        backend->start();
        return waitFor(awaited, ms);
    }
    // Waits for `text` and the end of its line.
    bool waitFor(const QByteArray &text, int ms = 5000)
    {
        auto complete = [&] {
            const int at = uart.lastIndexOf(text);
            return at >= 0 && uart.indexOf('\n', at + text.size() - (text.endsWith('\n') ? 1 : 0)) >= 0;
        };
        QElapsedTimer t;
        t.start();
        while (!complete() && t.elapsed() < ms)
            QTest::qWait(2);
        return complete();
    }
    // The number after `key` ("key=123") on the last line holding it.
    qint64 value(const QString &key)
    {
        const QRegularExpression re(QRegularExpression::escape(key) + QStringLiteral("=(-?\\d+)"));
        QRegularExpressionMatch last;
        auto it = re.globalMatch(QString::fromLatin1(uart));
        while (it.hasNext())
            last = it.next();
        return last.hasMatch() ? last.captured(1).toLongLong() : -1;
    }
    // Board time follows the host's clock: a loaded host may wake the firmware late, which
    // the board never is. Timing checks get three runs; `check` answers what is wrong.
    template <class Check>
    void timed(const char *name, const QByteArray &awaited, Check check)
    {
        QString problem;
        for (int attempt = 0; attempt < 3; ++attempt) {
            if (attempt > 0)
                cleanup();
            problem = boot(name, awaited) ? check() : QStringLiteral("no \"%1\"").arg(QString::fromLatin1(awaited));
            if (problem.isEmpty())
                return;
        }
        QFAIL(qPrintable(problem + QLatin1Char('\n') + QString::fromLatin1(uart)));
    }
    static QString expect(bool ok, const char *what) { return ok ? QString() : QString::fromLatin1(what) + QLatin1Char(' '); }

    int channelOf(int gpio) { return backend->ledcPinMap().value(gpio, -1); }
    float dutyOf(int gpio) { return channelOf(gpio) < 0 ? -1.0f : backend->ledcDuty(channelOf(gpio)); }
    quint32 freqOf(int gpio) { return channelOf(gpio) < 0 ? 0 : backend->ledcFrequency(channelOf(gpio)); }

private slots:
    void cleanup()
    {
        if (backend)
            backend->shutdown();
        backend.reset();
    }

    void ledcAndTone()
    {
        QVERIFY(boot("conf_ledc", "A tone="));
        QVERIFY(waitFor("duty=512\n"));
        QCOMPARE(value("tone"), 440);
        // What the oscilloscope reads: 440 Hz at 50 % on the buzzer pin.
        QCOMPARE(freqOf(26), 440u);
        QCOMPARE(dutyOf(26), 50.0f);
        QCOMPARE(freqOf(4), 5000u);
        QCOMPARE(dutyOf(4), 25.0f);
        QCOMPARE(dutyOf(2), 75.0f);  // inverted output
        QVERIFY(waitFor("B tone="));
        QCOMPARE(value("tone"), 1000);
        QVERIFY(waitFor("C tone ended"));
        QCOMPARE(channelOf(26), -1);  // the timed tone let go of its pin
        QVERIFY(waitFor("D note="));
        QCOMPARE(value("note"), 880);
        QCOMPARE(freqOf(4), 880u);
        QCOMPARE(freqOf(2), 2000u);
        QVERIFY(waitFor("E fade="));
        QVERIFY2(value("fade") >= 500 && value("fade") <= 550, uart.constData());  // the loop polls each tick
        QCOMPARE(value("duty"), 1023);
        QCOMPARE(dutyOf(2), 1023 * 100.0f / 1024);  // a fade is not ledcWrite: no fully-on rounding
    }

    void analogWriteDuty()
    {
        QVERIFY(boot("conf_analogwrite", "A set"));
        QCOMPARE(freqOf(4), 1000u);
        QCOMPARE(dutyOf(4), 50.0f);
        QCOMPARE(dutyOf(2), 100.0f);  // 255 at 8 bits
        QCOMPARE(freqOf(27), 20000u);
        QCOMPARE(dutyOf(27), 25.0f);
        QVERIFY(waitFor("B faded"));
        QCOMPARE(dutyOf(4), 0.0f);
    }

    void hardwareTimer()
    {
        timed("conf_timers", "D reloads=", [this] {
            // 1 kHz for one second of board time.
            return expect(qAbs(value("count") - 1000) <= 1, "count")
                + expect(value("stopped") == 1, "stopped")
                // A binary semaphore loses the gives of alarms that pile up while the host
                // runs the firmware late; the board never does.
                + expect(value("taken") >= 80 && value("taken") <= 101, "taken")
                + expect(value("reloads") == 5, "reloads");
        });
    }

    void espTimer()
    {
        timed("conf_esptimer", "C stopped=", [this] {
            // The callbacks run at their instants of board time.
            return expect(uart.contains("A again=ESP_ERR_INVALID_STATE"), "again")
                + expect(value("ticks") >= 99 && value("ticks") <= 100, "ticks")
                + expect(value("oneshot") >= 250000 && value("oneshot") <= 250050, "oneshot")
                + expect(value("active") == 0, "active") + expect(value("stopped") == 1, "stopped")
                + expect(uart.contains("deleted=ESP_OK"), "deleted");
        });
    }

    void tasksAndQueues()
    {
        timed("conf_tasks", "C shared=", [this] {
            // vTaskDelay(pdMS_TO_TICKS(10)): ten ticks, 10 ms; a hundred of them, one second.
            // A delay that follows a late wake-up takes the lateness back, as delay() does:
            // the single one may be short by what the host lost, the hundred are not.
            return expect(qAbs(value("ticks") - 10) <= 2, "ticks") + expect(qAbs(value("delay") - 10000) <= 2500, "delay")
                + expect(qAbs(value("hundred") - 1000000) <= 1000, "hundred");
        });
        QCOMPARE(value("B tasks"), 5);
        // The consumer (priority 2) takes each value as soon as it is sent, in order.
        const int first = uart.indexOf("got 1\r\n");
        QVERIFY(first > 0);
        QCOMPARE(uart.mid(first, uart.indexOf("consumer done") - first),
                 QByteArray("got 1\r\ngot 2\r\ngot 3\r\ngot 4\r\ngot 5\r\n"));
        // The mutex keeps the two counters' read-modify-write whole.
        QCOMPARE(value("shared"), 300);
        QCOMPARE(value("C shared=300 tasks"), 1);
    }

    void i2cScanFindsTheLcd()
    {
        QVERIFY(boot("conf_i2cscan", "done"));
        const QByteArray scan = uart.mid(uart.indexOf("Scanning..."));
        QCOMPARE(scan.count("I2C device found"), 2);
        QVERIFY(scan.contains("I2C device found at address 0x3E  !"));
        QVERIFY(scan.contains("I2C device found at address 0x62  !"));
    }

    void spiAndWifiAbsent()
    {
        QVERIFY(boot("conf_spiwifi", "C networks=", 8000));
        QVERIFY(uart.contains("A spi=FF FFFF FFFFFFFF"));
        QVERIFY(uart.contains("Connecting....\r\n"));
        QVERIFY(uart.contains("B status=6 connected=0 ip=0.0.0.0"));
        QCOMPARE(value("networks"), 0);
    }

    void taskWatchdogRebootsWithItsReason()
    {
        QVERIFY(boot("conf_chien", "boot raison=", 5000));
        QVERIFY(waitFor("boot raison=6", 5000));
        QVERIFY(uart.contains("task_wdt:  - loopTask (CPU 1)"));
        QVERIFY(uart.contains("rst:0xc (software cpu reset after panic)"));
        // RTC_NOINIT_ATTR survives the panic's reset, RTC_DATA_ATTR is set up again.
        QVERIFY2(uart.contains("boot raison=6 garde=1234 donnees=0"), uart.constData());
    }

    void preferencesSurviveResetNotReflash()
    {
        QVERIFY(boot("conf_preferences", "boot 1 eeprom 1 name none"));
        uart.clear();
        backend->reset();
        QVERIFY(waitFor("boot 2 eeprom 2 name Zorvelle"));
        // Power cycle: the model pauses at power-off, resumes and resets at power-on.
        uart.clear();
        backend->pause();
        QTest::qWait(100);
        backend->resume();
        backend->reset();
        QVERIFY(waitFor("boot 3 eeprom 3 name Zorvelle"));
        // Another firmware rewrites the flash image: the values go with it.
        uart.clear();
        QVERIFY(backend->reprogramFlash(firmware("echo")));
        backend->reset();
        QVERIFY(waitFor("Echo serie"));
        uart.clear();
        QVERIFY(backend->reprogramFlash(firmware("conf_preferences")));
        backend->reset();
        QVERIFY(waitFor("boot 1 eeprom 1 name none"));
    }

    // Through the model as the windows and scenarios drive it: Preferences and EEPROM live in
    // the flash's NVS partition, which power cycles, resets and uploads of the same firmware
    // keep; another firmware starts with it erased. The boot text names the last reset's cause.
    void memoireDeLaCarte_data()
    {
        QTest::addColumn<QStringList>("actions");
        QTest::addColumn<QByteArray>("attendu");
        QTest::addColumn<QByteArray>("cause");
        const QByteArray allumage = "rst:0x1 (power-on reset)";
        const QByteArray externe = "rst:0xe (external cpu reset)";
        QTest::newRow("coupure") << QStringList{"coupure"} << QByteArray("boot 2 eeprom 2 name Zorvelle") << allumage;
        QTest::newRow("deux coupures") << QStringList{"coupure", "coupure"}
                                       << QByteArray("boot 3 eeprom 3 name Zorvelle") << allumage;
        QTest::newRow("reset") << QStringList{"reset"} << QByteArray("boot 2 eeprom 2 name Zorvelle") << externe;
        QTest::newRow("meme firmware") << QStringList{"meme"} << QByteArray("boot 2 eeprom 2 name Zorvelle") << externe;
        QTest::newRow("meme firmware puis coupure")
            << QStringList{"meme", "coupure"} << QByteArray("boot 3 eeprom 3 name Zorvelle") << allumage;
        QTest::newRow("autre firmware") << QStringList{"autre"} << QByteArray("boot 1 eeprom 1 name none") << externe;
    }

    void memoireDeLaCarte()
    {
        QFETCH(QStringList, actions);
        QFETCH(QByteArray, attendu);
        QFETCH(QByteArray, cause);
        QTemporaryDir dossier;
        QVERIFY(dossier.isValid());
        // Another firmware: the same sketch's whole image under another path.
        const QString autre = dossier.filePath(QStringLiteral("firmware.factory.bin"));
        QVERIFY(QFile::copy(QStringLiteral(FIRMWARES "/conf_preferences/firmware.factory.bin"), autre));

        Modele m(QStringLiteral(HOSTBOARD_LIBRARY));
        uart.clear();
        connect(m.backend, &Esp32Backend::uartTx, this, [this](int id, char c) {
            if (id == 0)
                uart.append(c);
        });
        QVERIFY(m.setFirmware(firmware("conf_preferences")));
        m.startEsp32();
        QVERIFY(waitFor("boot 1 eeprom 1 name none"));
        for (const QString &action : actions) {
            uart.clear();
            if (action == QLatin1String("coupure")) {
                m.stopEsp32();
                m.startEsp32();
            } else if (action == QLatin1String("reset")) {
                m.appuyeReset();
            } else {
                QVERIFY(m.setFirmware(action == QLatin1String("meme") ? firmware("conf_preferences") : autre));
            }
            QVERIFY2(waitFor("name "), uart.constData());
        }
        QVERIFY2(uart.contains(attendu), uart.constData());
        QVERIFY2(uart.contains(cause), uart.constData());
        m.shutdownEsp32();
    }

    void secondGeneration()
    {
        timed("conf_core2", "count=", [this] { return expect(qAbs(value("count") - 1000) <= 1, "count"); });
        QVERIFY(uart.contains("core 2.0 "));
        QCOMPARE(value("freq"), 5000);
        QCOMPARE(freqOf(4), 5000u);
        QCOMPARE(dutyOf(4), 50.0f);
    }
};

QTEST_GUILESS_MAIN(TestHostcoreSketches)
#include "tst_hostcore_sketches.moc"
