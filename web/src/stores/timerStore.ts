import { createStore } from "zustand/vanilla";
import { useStore } from "zustand";
import type { TimerSnapshot } from "../types";

export interface TimerStoreState extends TimerSnapshot {
  setSnapshot(snapshot: Partial<TimerSnapshot>): void;
}

const SNAPSHOT_KEYS: (keyof TimerSnapshot)[] = [
  "phase",
  "remainingSeconds",
  "totalSeconds",
  "completedFocusSessions",
  "isRunning",
  "isPaused",
];

export const timerStore = createStore<TimerStoreState>()((set) => ({
  phase: "idle",
  remainingSeconds: 1500,
  totalSeconds: 1500,
  completedFocusSessions: 0,
  isRunning: false,
  isPaused: false,
  setSnapshot(snapshot) {
    if (typeof snapshot !== "object" || snapshot === null) return;
    // Only the six snapshot fields: a payload can never replace the action.
    const fields: Partial<Record<keyof TimerSnapshot, unknown>> = {};
    for (const key of SNAPSHOT_KEYS) if (snapshot[key] !== undefined) fields[key] = snapshot[key];
    set(fields as Partial<TimerSnapshot>);
  },
}));

export function useTimerStore<T>(selector: (state: TimerStoreState) => T): T {
  return useStore(timerStore, selector);
}

const initialTimerState = timerStore.getState();

export function resetTimerStoreForTests(): void {
  timerStore.setState(initialTimerState, true);
}
