// The popover's camp: which state the journey is in and where the pet stands, from the timer snapshot.
import type { Texts } from "../../i18n/translations";
import type { TimerSnapshot } from "../../types";

export type CampState = "idle" | "focus" | "paused" | "rest" | "complete";

export interface CompletionRecord {
  completedAtMs: number;
  completedFocusSessions: number;
}

export interface CampView {
  state: CampState;
  progress: number;
  checkpoint: number;
}

export const COMPLETION_WINDOW_MS = 5000;
export const EATING_MS = 1400;
export const CHECKPOINT_COUNT = 4;
export const ROUTE_SEGMENTS = 20;
export const PET_OFFSET_PX = 4.5;

const clamp01 = (value: number) => Math.min(1, Math.max(0, value));

/** A finished focus phase: focus became a break and the completed count went up. */
export function completionRecordFor(
  previous: TimerSnapshot,
  current: TimerSnapshot,
  nowMs: number,
): CompletionRecord | null {
  const intoBreak = current.phase === "shortBreak" || current.phase === "longBreak";
  if (previous.phase === "focus" && intoBreak && current.completedFocusSessions > previous.completedFocusSessions) {
    return { completedAtMs: nowMs, completedFocusSessions: current.completedFocusSessions };
  }
  return null;
}

// The order matters: a paused break is `paused`, a break waiting to start is `rest`.
export function campStateFor(snapshot: TimerSnapshot, record: CompletionRecord | null, nowMs: number): CampState {
  if (record) {
    const age = nowMs - record.completedAtMs;
    if (age >= 0 && age < COMPLETION_WINDOW_MS) return "complete";
  }
  if (snapshot.phase === "idle") return "idle";
  if (snapshot.isPaused) return "paused";
  if (snapshot.phase === "focus") return "focus";
  return "rest";
}

export function campViewFor(snapshot: TimerSnapshot, record: CompletionRecord | null, nowMs: number): CampView {
  const progress = snapshot.totalSeconds > 0 ? clamp01(1 - snapshot.remainingSeconds / snapshot.totalSeconds) : 0;
  return {
    state: campStateFor(snapshot, record, nowMs),
    progress,
    checkpoint: Math.floor(clamp01(progress) * CHECKPOINT_COUNT),
  };
}

/** Minutes (at least two digits) and seconds: 25:00, 04:07, 100:00. */
export function formatTimerText(seconds: number): string {
  const whole = Math.max(0, Math.floor(Number.isFinite(seconds) ? seconds : 0));
  return `${String(Math.floor(whole / 60)).padStart(2, "0")}:${String(whole % 60).padStart(2, "0")}`;
}

// CSS lengths never use exponent notation.
function plainNumber(value: number): string {
  const text = String(value);
  return text.includes("e") ? value.toFixed(20).replace(/\.?0+$/, "") : text;
}

/** The pet's centre along the route: a little right of its left end at 0, a little left of its right end at 1. */
export function campPetLeft(progress: number): string {
  const p = clamp01(progress);
  const r = PET_OFFSET_PX * (1 - 2 * p);
  return `calc(${plainNumber(p * 100)}% ${r < 0 ? "-" : "+"} ${plainNumber(Math.abs(r))}px)`;
}

export interface CampTexts {
  title: string;
  subtitle: string;
  message: string;
  checkpoint: string;
}

export function campTextsFor(texts: Texts, view: CampView): CampTexts {
  switch (view.state) {
    case "idle":
      return { title: texts.newJourney, subtitle: texts.campIdleSubtitle, message: texts.campIdleMessage, checkpoint: texts.campReady };
    case "focus":
      return {
        title: texts.focusCampTitle,
        subtitle: texts.campFocusSubtitle,
        message: texts.campFocusMessage(Math.round(view.progress * 100)),
        checkpoint: texts.campCheckpoint(view.checkpoint, CHECKPOINT_COUNT),
      };
    case "paused":
      return { title: texts.campPausedTitle, subtitle: texts.campPausedSubtitle, message: texts.campPausedMessage, checkpoint: texts.campPaused };
    case "rest":
      return { title: texts.restCampTitle, subtitle: texts.campRestSubtitle, message: texts.campRestMessage, checkpoint: texts.campRecover };
    case "complete":
      return {
        title: texts.campCompleteTitle,
        subtitle: texts.campCompleteSubtitle,
        message: texts.campCompleteMessage,
        checkpoint: texts.campComplete,
      };
  }
}

const phaseLabelKey = { idle: "ready", focus: "focus", shortBreak: "shortBreak", longBreak: "longBreak" } as const;

export function phaseNoteFor(texts: Texts, state: CampState, phase: TimerSnapshot["phase"], todaySessions: number): string {
  if (state === "complete") return texts.campCompleteNote;
  return texts.campPhaseNote(texts[phaseLabelKey[phase] ?? "ready"], todaySessions);
}

/** The primary button's command and label key: pause a running phase, resume a paused one, else start. */
export function primaryActionFor(snapshot: Pick<TimerSnapshot, "isRunning" | "isPaused">) {
  if (snapshot.isRunning) return { command: "timer_pause", label: "pause" } as const;
  if (snapshot.isPaused) return { command: "timer_resume", label: "resume" } as const;
  return { command: "timer_start", label: "start" } as const;
}
