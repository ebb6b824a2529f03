import { createStore } from "zustand/vanilla";
import { useStore } from "zustand";
import type { PetBehavior } from "../types";

export const HAPPY_DURATION_MS = 1400;

export interface PetBehaviorState {
  /** What the timer asks for. */
  baseBehavior: PetBehavior;
  /** What is drawn: `happy` while a click's happy time lasts, else the base behaviour. */
  behavior: PetBehavior;
  /** Milliseconds since the epoch; 0 when no happy time is pending. */
  happyUntil: number;
  setBehavior(behavior: PetBehavior): void;
  triggerHappy(): void;
  settleHappy(): void;
}

export const petBehaviorStore = createStore<PetBehaviorState>()((set, get) => ({
  baseBehavior: "idle",
  behavior: "idle",
  happyUntil: 0,
  setBehavior(behavior) {
    set({ baseBehavior: behavior, behavior: Date.now() < get().happyUntil ? "happy" : behavior });
  },
  triggerHappy() {
    set({ behavior: "happy", happyUntil: Date.now() + HAPPY_DURATION_MS });
  },
  settleHappy() {
    const { behavior, happyUntil, baseBehavior } = get();
    if (behavior === "happy" && Date.now() >= happyUntil) set({ behavior: baseBehavior, happyUntil: 0 });
  },
}));

export function usePetBehaviorStore<T>(selector: (state: PetBehaviorState) => T): T {
  return useStore(petBehaviorStore, selector);
}

const initialPetBehaviorState = petBehaviorStore.getState();

export function resetPetBehaviorStoreForTests(): void {
  petBehaviorStore.setState(initialPetBehaviorState, true);
}
