import { useEffect, useState } from "react";

export const APP_IDLE_DELAY_MS = 90_000;
const ACTIVITY_EVENTS = ["pointerdown", "pointermove", "keydown", "focus"] as const;

/** True once `delay` ms passed without pointer, key or focus input to this window; any input resets it. */
export function useAppIdle(delay: number = APP_IDLE_DELAY_MS): boolean {
  const [idle, setIdle] = useState(false);
  useEffect(() => {
    let timer = window.setTimeout(() => setIdle(true), delay);
    const onActivity = () => {
      setIdle(false);
      window.clearTimeout(timer);
      timer = window.setTimeout(() => setIdle(true), delay);
    };
    for (const name of ACTIVITY_EVENTS) window.addEventListener(name, onActivity, { passive: true });
    return () => {
      window.clearTimeout(timer);
      for (const name of ACTIVITY_EVENTS) window.removeEventListener(name, onActivity);
    };
  }, [delay]);
  return idle;
}
