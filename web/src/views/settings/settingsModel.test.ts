import { textsFor } from "../../i18n/translations";
import { defaultSettings } from "../../stores/settings";
import type { AppSettings } from "../../types";
import { activePreset, clampStep, isAutomaticCheckDue, previewLabels } from "./settingsModel";

const DAY = 86_400_000;

describe("stepper values", () => {
  it.each([
    [0, 180, 1],
    [Number.NaN, 180, 1],
    [-3, 180, 1],
    [500, 180, 180],
    [181, 180, 180],
    [2.5, 60, 2.5],
    [12, 12, 12],
  ])("%d with the maximum %d becomes %d", (value, max, clamped) => {
    expect(clampStep(value, max)).toBe(clamped);
  });
});

describe("presets", () => {
  it.each([
    [{ focusMinutes: 25, shortBreakMinutes: 5, longBreakMinutes: 15, longBreakInterval: 4 }, "classic"],
    [{ focusMinutes: 50, shortBreakMinutes: 10, longBreakMinutes: 30, longBreakInterval: 3 }, "deep"],
    [{ focusMinutes: 25, shortBreakMinutes: 5, longBreakMinutes: 15, longBreakInterval: 5 }, "custom"],
    [{ focusMinutes: 25.5, shortBreakMinutes: 5, longBreakMinutes: 15, longBreakInterval: 4 }, "custom"],
  ])("%j is %s", (values, preset) => {
    expect(activePreset(values)).toBe(preset);
  });
});

describe("isAutomaticCheckDue", () => {
  const now = 1_800_000_000_000;
  it.each<[boolean, unknown, boolean]>([
    [true, null, true],
    [true, "abc", true],
    [true, Number.NaN, true],
    [true, now - 23 * 3_600_000, false],
    [true, now - DAY, true],
    [true, now - 2 * DAY, true],
    [false, null, false],
    [false, now - 2 * DAY, false],
  ])("enabled %s, last %j: %s", (enabled, lastCheckedAt, due) => {
    expect(isAutomaticCheckDue({ enabled, lastCheckedAt, now })).toBe(due);
  });
});

describe("preview labels", () => {
  const draft = (changes: Partial<AppSettings>) => ({ ...defaultSettings, ...changes }) as AppSettings;
  it.each<[Partial<AppSettings>, string, { mode: string; theme: string; species: string; phase: string }]>([
    [{ displayMode: "notch" }, "en", { mode: "NOTCH", theme: "Tomato Patch", species: "tomato", phase: "Ready" }],
    [{ displayMode: "lawn", pixelTheme: "neon", petSpecies: "fox" }, "zh", { mode: "草坪", theme: "Neon Cyber", species: "fox", phase: "专注" }],
    [{ displayMode: "sideways" as never, pixelTheme: "sepia" as never, petSpecies: "whitePup" as never }, "en", { mode: "MENU BAR", theme: "sepia", species: "tomato", phase: "Ready" }],
  ])("%j", (changes, language, labels) => {
    const phase = labels.species === "fox" ? "focus" : "idle";
    expect(previewLabels(textsFor(language), draft(changes), phase)).toEqual(labels);
  });
});
