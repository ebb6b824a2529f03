import { en } from "../../i18n/en";
import { zh } from "../../i18n/zh";
import type { TimerSnapshot } from "../../types";
import {
  campPetLeft,
  campStateFor,
  campTextsFor,
  campViewFor,
  completionRecordFor,
  formatTimerText,
  phaseNoteFor,
  primaryActionFor,
} from "./campModel";

const snap = (fields: Partial<TimerSnapshot>): TimerSnapshot => ({
  phase: "focus",
  remainingSeconds: 1500,
  totalSeconds: 1500,
  completedFocusSessions: 2,
  isRunning: true,
  isPaused: false,
  ...fields,
});

describe("completionRecordFor", () => {
  it.each([
    ["focus runs out into a short break", snap({}), snap({ phase: "shortBreak", completedFocusSessions: 3 }), true],
    ["focus runs out into a long break", snap({}), snap({ phase: "longBreak", completedFocusSessions: 3 }), true],
    ["skipping a focus phase keeps the count", snap({}), snap({ phase: "shortBreak" }), false],
    ["reset sets the count back", snap({}), snap({ phase: "idle", completedFocusSessions: 0 }), false],
    ["a break that ends is no finish", snap({ phase: "shortBreak" }), snap({ phase: "focus", completedFocusSessions: 3 }), false],
    ["a tick within focus", snap({}), snap({ remainingSeconds: 1499 }), false],
  ])("%s", (_name, previous, current, finished) => {
    const record = completionRecordFor(previous, current, 1234);
    expect(record).toEqual(finished ? { completedAtMs: 1234, completedFocusSessions: 3 } : null);
  });
});

describe("campStateFor", () => {
  const record = { completedAtMs: 10_000, completedFocusSessions: 3 };
  it.each([
    ["complete inside the five seconds", snap({ phase: "shortBreak", isRunning: false }), record, 14_999, "complete"],
    ["the record runs out at five seconds", snap({ phase: "shortBreak", isRunning: false }), record, 15_000, "rest"],
    ["a record from the future does not count", snap({ phase: "shortBreak", isRunning: false }), record, 9_999, "rest"],
    ["idle", snap({ phase: "idle", isRunning: false }), null, 0, "idle"],
    ["a paused focus", snap({ isRunning: false, isPaused: true }), null, 0, "paused"],
    ["a paused break is paused", snap({ phase: "longBreak", isRunning: false, isPaused: true }), null, 0, "paused"],
    ["a running focus", snap({}), null, 0, "focus"],
    ["a focus waiting to start", snap({ isRunning: false }), null, 0, "focus"],
    ["a break waiting to start is rest", snap({ phase: "shortBreak", isRunning: false }), null, 0, "rest"],
    ["a running break", snap({ phase: "shortBreak" }), null, 0, "rest"],
  ] as const)("%s", (_name, snapshot, rec, now, state) => {
    expect(campStateFor(snapshot, rec, now)).toBe(state);
  });
});

describe("campViewFor", () => {
  it.each([
    [snap({ totalSeconds: 0, remainingSeconds: 0 }), 0, 0],
    [snap({ remainingSeconds: 375 }), 0.75, 3],
    [snap({ remainingSeconds: 0 }), 1, 4],
    [snap({ remainingSeconds: 2000 }), 0, 0],
  ])("progress and checkpoint of %o", (snapshot, progress, checkpoint) => {
    expect(campViewFor(snapshot, null, 0)).toMatchObject({ progress, checkpoint });
  });

  it("a running focus at three quarters reads CHECKPOINT 3 / 4 and 75%", () => {
    const texts = campTextsFor(en, campViewFor(snap({ remainingSeconds: 375 }), null, 0));
    expect(texts.checkpoint).toBe("CHECKPOINT 3 / 4");
    expect(texts.message).toBe("75% · Keep your current rhythm; your companion is with you.");
  });
});

it.each([
  [1500, "25:00"],
  [247, "04:07"],
  [6000, "100:00"],
  [0, "00:00"],
  [59.9, "00:59"],
  [-3, "00:00"],
])("formatTimerText(%d) is %s", (seconds, text) => {
  expect(formatTimerText(seconds)).toBe(text);
});

it.each([
  [0, "calc(0% + 4.5px)"],
  [0.5, "calc(50% + 0px)"],
  [1, "calc(100% - 4.5px)"],
  [0.25, "calc(25% + 2.25px)"],
  [-1, "calc(0% + 4.5px)"],
  [2, "calc(100% - 4.5px)"],
  [1e-9, "calc(0.0000001% + 4.499999991px)"],
])("campPetLeft(%d) is %s", (progress, left) => {
  expect(campPetLeft(progress)).toBe(left);
});

describe("phase note", () => {
  it.each([
    [en, "idle", 0, "READY · SESSION 00"],
    [zh, "idle", 0, "就绪 · 第 0 次"],
    [en, "longBreak", 3, "LONG BREAK · SESSION 03"],
    [en, "focus", 112, "FOCUS · SESSION 112"],
  ] as const)("%#: %s with %d sessions", (texts, phase, count, note) => {
    expect(phaseNoteFor(texts, "idle", phase, count)).toBe(note);
  });

  it("the celebration shows the completion note", () => {
    expect(phaseNoteFor(en, "complete", "shortBreak", 4)).toBe("FOCUS COMPLETE · +1 SESSION");
  });
});

it.each([
  [{ isRunning: true, isPaused: false }, "timer_pause"],
  [{ isRunning: false, isPaused: true }, "timer_resume"],
  [{ isRunning: false, isPaused: false }, "timer_start"],
])("the primary button of %o sends %s", (snapshot, command) => {
  expect(primaryActionFor(snapshot).command).toBe(command);
});
