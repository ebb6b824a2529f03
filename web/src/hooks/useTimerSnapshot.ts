import { useEffect, useState } from "react";
import { invoke } from "../lib/core";
import { subscribeEvent } from "../lib/subscription";
import { timerStore } from "../stores/timerStore";
import type { TimerSnapshot } from "../types";

/**
 * Keeps the timer store current: every `timer:tick` goes into it, and once the subscription stands the current
 * state is read (subscribing first, so no tick falls between the read and the subscription). Returns whether a
 * snapshot has arrived; a failed read still counts as arrival.
 */
export function useTimerSnapshot(): boolean {
  const [arrived, setArrived] = useState(false);
  useEffect(() => {
    let cancelled = false;
    const readState = () => {
      invoke<TimerSnapshot>("timer_get_state").then(
        (snapshot) => {
          if (cancelled) return;
          timerStore.getState().setSnapshot(snapshot);
          setArrived(true);
        },
        () => {
          if (!cancelled) setArrived(true);
        },
      );
    };
    const unsubscribe = subscribeEvent<TimerSnapshot>(
      "timer:tick",
      (snapshot) => {
        timerStore.getState().setSnapshot(snapshot);
        setArrived(true);
      },
      { onGranted: readState, onFailed: readState },
    );
    return () => {
      cancelled = true;
      unsubscribe();
    };
  }, []);
  return arrived;
}
