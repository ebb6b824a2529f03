import { useEffect } from "react";
import { subscribeEvent } from "../lib/subscription";
import type { NotchUnavailablePayload } from "../types";

export const NOTCH_UNAVAILABLE_TEXT = "Notch mode is unavailable on this display. Tindrel will stay in the menu bar.";

export function notchAlertText(payload: Partial<NotchUnavailablePayload> | null | undefined): string {
  const reason = payload?.fallbackReason;
  return typeof reason === "string" && reason !== "" ? `${NOTCH_UNAVAILABLE_TEXT}\nReason: ${reason}` : NOTCH_UNAVAILABLE_TEXT;
}

/** Shows a blocking alert for every `notch:unavailable` (the core sends it to the settings window only). */
export function useNotchUnavailableAlert(): void {
  useEffect(
    () =>
      subscribeEvent<NotchUnavailablePayload | null>("notch:unavailable", (payload) => {
        window.alert(notchAlertText(payload));
      }),
    [],
  );
}
