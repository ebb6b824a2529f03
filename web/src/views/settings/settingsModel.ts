// The fixed choices of the settings view and the rules of its draft.
import type { Texts } from "../../i18n/translations";
import { isPetSpecies, type AppLanguage, type AppSettings, type DisplayMode, type LawnPosition, type PetSpecies, type PixelTheme, type TimerPhase } from "../../types";

export type SettingsTab = "buddy" | "focus" | "system";
export const SETTINGS_TABS: readonly { tab: SettingsTab; label: keyof Texts }[] = [
  { tab: "buddy", label: "buddyTab" },
  { tab: "focus", label: "focusTab" },
  { tab: "system", label: "systemTab" },
];

export type PhaseKey = "focusMinutes" | "shortBreakMinutes" | "longBreakMinutes" | "longBreakInterval";

export interface PhaseStep {
  key: PhaseKey;
  fieldId: string;
  label: keyof Texts;
  max: number;
}

/** The same limits as the settings record. */
export const PHASE_STEPS: readonly PhaseStep[] = [
  { key: "focusMinutes", fieldId: "focus-minutes", label: "focusDuration", max: 180 },
  { key: "shortBreakMinutes", fieldId: "short-break-minutes", label: "shortBreakDuration", max: 60 },
  { key: "longBreakMinutes", fieldId: "long-break-minutes", label: "longBreakDuration", max: 120 },
  { key: "longBreakInterval", fieldId: "long-break-interval", label: "longBreakInterval", max: 12 },
];

/** A stepper's new value: between 1 and the maximum; 0 and anything that is no number count as 1. Not rounded. */
export function clampStep(value: number, max: number): number {
  if (typeof value !== "number" || Number.isNaN(value) || value === 0) return 1;
  return Math.max(1, Math.min(max, value));
}

export type PhaseValues = Pick<AppSettings, PhaseKey>;

export interface Preset {
  id: "classic" | "deep";
  label: "classicFocus" | "deepFocus";
  values: PhaseValues;
}

export const PRESETS: readonly Preset[] = [
  { id: "classic", label: "classicFocus", values: { focusMinutes: 25, shortBreakMinutes: 5, longBreakMinutes: 15, longBreakInterval: 4 } },
  { id: "deep", label: "deepFocus", values: { focusMinutes: 50, shortBreakMinutes: 10, longBreakMinutes: 30, longBreakInterval: 3 } },
];

/** The preset whose four values the draft holds exactly, or "custom". */
export function activePreset(draft: PhaseValues): Preset["id"] | "custom" {
  const match = PRESETS.find((preset) => PHASE_STEPS.every(({ key }) => draft[key] === preset.values[key]));
  return match ? match.id : "custom";
}

export const MODE_BUTTONS: readonly { value: Exclude<DisplayMode, "notch">; label: keyof Texts; icon: string }[] = [
  { value: "menuBar", label: "menuBarMode", icon: "\u25b0" },
  { value: "desktop", label: "desktopMode", icon: "\u25a3" },
  { value: "lawn", label: "lawnMode", icon: "\u224b" },
];

export const LAWN_EDGES: readonly { value: LawnPosition; label: keyof Texts; icon: string }[] = [
  { value: "top", label: "lawnTop", icon: "\u2191" },
  { value: "bottom", label: "lawnBottom", icon: "\u2193" },
  { value: "left", label: "lawnLeft", icon: "\u2190" },
  { value: "right", label: "lawnRight", icon: "\u2192" },
];

/** The theme names read the same in both languages. */
export const THEME_SWATCHES: readonly { value: PixelTheme; swatch: string; name: string }[] = [
  { value: "tomato", swatch: "#f25639", name: "Tomato Patch" },
  { value: "native", swatch: "#34c759", name: "Tindrel Native" },
  { value: "warm", swatch: "#ff7800", name: "Warm Retro" },
  { value: "neon", swatch: "#05d9e8", name: "Neon Cyber" },
  { value: "pink", swatch: "#c6357c", name: "Soft Pink" },
];

export const LANGUAGE_OPTIONS: readonly { value: AppLanguage; label: string; lang?: string }[] = [
  { value: "system", label: "System" },
  { value: "zh", label: "\u4e2d\u6587", lang: "zh" },
  { value: "en", label: "English", lang: "en" },
];

export const CUSTOM_PRESET_LABEL = "CUSTOM";

const PHASE_LABELS: Record<TimerPhase, keyof Texts> = {
  idle: "ready",
  focus: "focus",
  shortBreak: "shortBreak",
  longBreak: "longBreak",
};

export interface PreviewLabels {
  mode: string;
  theme: string;
  species: PetSpecies;
  phase: string;
}

/** What the preview boxes say about the draft and the timer. */
export function previewLabels(texts: Texts, draft: AppSettings, phase: TimerPhase): PreviewLabels {
  const modeButton = MODE_BUTTONS.find((button) => button.value === draft.displayMode);
  const mode = draft.displayMode === "notch" ? texts.notchMode : (texts[modeButton?.label ?? "menuBarMode"] as string);
  const theme = THEME_SWATCHES.find((swatch) => swatch.value === draft.pixelTheme)?.name ?? String(draft.pixelTheme);
  const species = isPetSpecies(draft.petSpecies) ? draft.petSpecies : "tomato";
  return { mode, theme, species, phase: texts[PHASE_LABELS[phase] ?? "ready"] as string };
}

export const AUTOMATIC_CHECK_DELAY_MS = 10_000;
export const AUTOMATIC_CHECK_INTERVAL_MS = 24 * 60 * 60 * 1000;

/** Whether an automatic update check is due: on, and the last one unknown or at least a day ago. */
export function isAutomaticCheckDue({ enabled, lastCheckedAt, now }: { enabled: boolean; lastCheckedAt: unknown; now: number }): boolean {
  if (!enabled) return false;
  if (typeof lastCheckedAt !== "number" || !Number.isFinite(lastCheckedAt)) return true;
  return now - lastCheckedAt >= AUTOMATIC_CHECK_INTERVAL_MS;
}
