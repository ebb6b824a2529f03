import { isPetSpecies, type AppSettings } from "../types";

export const defaultSettings: Readonly<AppSettings> = Object.freeze({
  focusMinutes: 25,
  shortBreakMinutes: 5,
  longBreakMinutes: 15,
  longBreakInterval: 4,
  displayMode: "menuBar",
  lawnPosition: "bottom",
  petSpecies: "tomato",
  petSpeed: 50,
  petOpacity: 100,
  petFollowMouse: false,
  showDesktopPetCountdown: true,
  focusNotificationsEnabled: true,
  breakNotificationsEnabled: true,
  notificationsEnabled: true,
  autoCheckUpdates: true,
  pixelTheme: "tomato",
  language: "system",
});

export const SETTINGS_KEYS = Object.keys(defaultSettings) as (keyof AppSettings)[];

/** True for a value that can be read as a settings record (a JSON object). */
export function isSettingsRecord(value: unknown): value is Partial<Record<keyof AppSettings, unknown>> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

/** The 17 settings keys of any object that holds them (a store state, a draft). */
export function pickSettings(source: AppSettings): AppSettings {
  const picked = {} as Record<keyof AppSettings, unknown>;
  for (const key of SETTINGS_KEYS) picked[key] = source[key];
  return picked as AppSettings;
}

function given<T>(value: T | null | undefined): value is T {
  return value !== undefined && value !== null;
}

/**
 * A record from the core (or an older file) as the page keeps it. Only the 17 settings keys are taken, so a
 * stray key can never replace a store action; a key the record lacks keeps its built-in default.
 */
export function normalizeSettings(record: unknown): AppSettings {
  const source = (isSettingsRecord(record) ? record : {}) as Partial<Record<keyof AppSettings, unknown>>;
  const result = { ...defaultSettings } as Record<keyof AppSettings, unknown>;
  for (const key of SETTINGS_KEYS) {
    if (given(source[key])) result[key] = source[key];
  }
  const older = source.notificationsEnabled;
  const focus = given(source.focusNotificationsEnabled) ? source.focusNotificationsEnabled : given(older) ? older : true;
  const brk = given(source.breakNotificationsEnabled) ? source.breakNotificationsEnabled : given(older) ? older : true;
  result.focusNotificationsEnabled = focus;
  result.breakNotificationsEnabled = brk;
  result.notificationsEnabled = given(older)
    ? older
    : (given(source.focusNotificationsEnabled) ? source.focusNotificationsEnabled : true) &&
      (given(source.breakNotificationsEnabled) ? source.breakNotificationsEnabled : true);
  // Older names ("whitePup", "blueEyePup") and anything unknown show as the tomato.
  result.petSpecies = isPetSpecies(source.petSpecies) ? source.petSpecies : "tomato";
  return result as unknown as AppSettings;
}
