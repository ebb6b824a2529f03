// Records shared by the core and the page, in the JSON form the core sends.

export const TIMER_PHASES = ["idle", "focus", "shortBreak", "longBreak"] as const;
export type TimerPhase = (typeof TIMER_PHASES)[number];

export interface TimerSnapshot {
  phase: TimerPhase;
  remainingSeconds: number;
  totalSeconds: number;
  completedFocusSessions: number;
  isRunning: boolean;
  isPaused: boolean;
}

export const PET_SPECIES = ["fox", "kitten", "rabbit", "tomato", "pupply", "pig"] as const;
export type PetSpecies = (typeof PET_SPECIES)[number];

export const PET_BEHAVIORS = ["idle", "walk", "sleep", "eat", "happy"] as const;
export type PetBehavior = (typeof PET_BEHAVIORS)[number];

export const PIXEL_THEMES = ["warm", "native", "neon", "pink", "tomato"] as const;
export type PixelTheme = (typeof PIXEL_THEMES)[number];

export type DisplayMode = "menuBar" | "desktop" | "lawn" | "notch";
export type LawnPosition = "top" | "bottom" | "left" | "right";
export type AppLanguage = "system" | "zh" | "en";

/** The settings record as the page knows it: the 16 keys the core writes plus the older combined flag. */
export interface AppSettings {
  focusMinutes: number;
  shortBreakMinutes: number;
  longBreakMinutes: number;
  longBreakInterval: number;
  displayMode: DisplayMode;
  lawnPosition: LawnPosition;
  petSpecies: PetSpecies;
  petSpeed: number;
  petOpacity: number;
  petFollowMouse: boolean;
  showDesktopPetCountdown: boolean;
  focusNotificationsEnabled: boolean;
  breakNotificationsEnabled: boolean;
  notificationsEnabled: boolean;
  autoCheckUpdates: boolean;
  pixelTheme: PixelTheme;
  language: AppLanguage;
}

export interface NotchUnavailablePayload {
  fallbackReason: string | null;
}

export function isPetSpecies(value: unknown): value is PetSpecies {
  return typeof value === "string" && (PET_SPECIES as readonly string[]).includes(value);
}

/** One day of the focus history's day map. */
export interface HeatmapDay {
  date: string;
  focusSeconds: number;
  sessionCount: number;
}

/** One hour of the day (0 to 23) of the focus history. */
export interface HourlySummary {
  hour: number;
  focusSeconds: number;
  sessionCount: number;
}

export interface StreakSummary {
  currentStreakDays: number;
  longestStreakDays: number;
}

export interface FocusStatistics {
  totalFocusSeconds: number;
  todayFocusSeconds: number;
  todaySessions: number;
  totalSessions: number;
  currentStreakDays: number;
  longestStreakDays: number;
}
