// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "duree.h"

#include <QByteArray>
#include <QList>
#include <QString>

// One step of a scenario, with the parameters of its kind; unused fields keep their defaults.
struct ScenarioStep
{
    enum class Kind {
        Delay,
        WaitSerial,
        WriteSerial,
        SetControl,
        ExpectPin,
        WaitPin,
        ExpectLedc,
        ExpectLcd,
        WaitLcd,
        ExpectBacklight,
        ExpectRobot,
        Snapshot
    };
    enum class Control { Bp1, Bp2, Bp3, Reset, Power, Pot, Jack, LimitSwitch };
    enum class Part { All, Lcd, Board, Track };  // what a snapshot shows

    Kind kind = Kind::Delay;
    int line = 0;             // 1-based line of the step in its file

    qint64 durationNs = 0;    // delay
    qint64 timeoutNs = -1;    // wait-*: -1 means up to the scenario's timeout
    QString text;             // wait-serial, expect-lcd, wait-lcd
    QByteArray bytes;         // write-serial, text as UTF-8 or the byte list
    Control control = Control::Bp1;
    // set-control: bp1..bp3 and limit-switch 1 pressed / 0 released, power 1 on / 0 off,
    // jack 1 inserted / 0 pulled, pot in millivolts, reset 1 pressed (held) / 0 released / 2 pulse.
    int value = 0;
    int gpio = -1;            // expect-pin, wait-pin, expect-ledc
    int level = 0;            // expect-pin, wait-pin
    double dutyPercent = -1;  // expect-ledc, -1 when not checked
    double frequencyHz = -1;  // expect-ledc, -1 when not checked
    double tolerancePercent = 1;  // expect-ledc: duty in points, frequency relative
    int lcdLine = 0;          // expect-lcd, wait-lcd
    int red = 0, green = 0, blue = 0;  // expect-backlight, 0..255
    // expect-robot, each condition checked only when set.
    bool checkFinished = false;
    bool finished = false;
    double maxDeviationMm = -1;
    double minDistanceMm = -1;
    qint64 maxTimeNs = -1;
    qint64 maxOffLineNs = -1;
    QString file;             // snapshot
    QString compareWith;      // snapshot: reference picture (absolute), empty when none
    double differingPercent = 0;  // snapshot: share of pixels allowed to differ from it
    Part part = Part::All;    // snapshot

    // Grading, beside the step in its list item: what passing it earns (-1: not graded) and
    // the French text the feedback names it by (empty: its kind and line).
    double points = -1;
    QString label;
    // The instant of the run the step starts at [ns since power-on], -1 when it follows the
    // previous step: the board runs until then, so a failed wait before it shifts nothing after.
    qint64 atNs = -1;

    // Step name as written in the file ("wait-serial").
    QString kindName() const;
};

// A test scenario read from a YAML file: what to load, then steps run in order.
struct Scenario
{
    QString fileName;
    QString name;
    int version = 1;
    QString robot;            // absolute path, empty when none
    QString track;            // absolute path, empty for the default track
    bool hasPlace = false;
    double placeX = 0, placeY = 0, placeDeg = 0;  // mm, mm, degrees
    qint64 timeoutNs = -1;    // -1 when not given
    // mode: note - every step runs even after a failure (a failed wait ends at its timeout);
    // otherwise the run stops at the first failed step.
    bool modeNote = false;
    QList<ScenarioStep> steps;

    // Whether a step gives points.
    bool hasPoints() const;
    // What every graded step gives together.
    double totalPoints() const;

    // Reads and checks a file; on refusal returns false and a one-line French
    // message naming the file, the line and the key. Paths are relative to the file.
    static bool load(const QString &fileName, Scenario *out, QString *error);
    static bool parse(const QByteArray &text, const QString &fileName, Scenario *out,
                      QString *error);
};
