import { useEffect } from "react";
import { subscribeEvent } from "../lib/subscription";
import { isSettingsRecord } from "../stores/settings";
import { settingsStore } from "../stores/settingsStore";

/** Loads the settings once and follows every `settings:changed` from the core. */
export function useSettingsSync(): void {
  useEffect(() => {
    void settingsStore.getState().loadSettings();
    return subscribeEvent<unknown>("settings:changed", (payload) => {
      // A payload that is no record would put the defaults in place of the real settings.
      if (isSettingsRecord(payload)) settingsStore.getState().applySettings(payload);
    });
  }, []);
}
