import type { PetBehavior, TimerPhase } from "../types";

export interface PetBehaviorInput {
  phase: TimerPhase | string;
  isRunning: boolean;
  isPaused: boolean;
  completedFocusSessions: number;
  isAppIdle?: boolean;
  /** The count last seen; without it the pet never eats. */
  lastCompletedFocusSessions?: number;
}

/** The page pets' behaviour from the timer: the first matching rule wins. */
export function petBehaviorFor({
  phase,
  isRunning,
  isPaused,
  completedFocusSessions,
  isAppIdle = false,
  lastCompletedFocusSessions = completedFocusSessions,
}: PetBehaviorInput): PetBehavior {
  if (completedFocusSessions > lastCompletedFocusSessions) return "eat";
  if (phase === "shortBreak" || phase === "longBreak") return "happy";
  if (phase === "focus") return isRunning && !isPaused ? "walk" : "idle";
  if (phase === "idle") return isAppIdle ? "sleep" : "idle";
  return "idle";
}
