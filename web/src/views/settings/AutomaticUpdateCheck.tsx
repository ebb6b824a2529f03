import { useEffect } from "react";
import { invoke } from "../../lib/core";
import { useSettingsStore } from "../../stores/settingsStore";
import { readLastAutomaticCheckAt } from "../update/lastAutomaticCheck";
import { AUTOMATIC_CHECK_DELAY_MS, isAutomaticCheckDue } from "./settingsModel";

/** Asks the core for an automatic update check 10 s after load when the last one is a day old or unknown. */
export function AutomaticUpdateCheck() {
  const enabled = useSettingsStore((s) => s.autoCheckUpdates);
  const hasLoadedSettings = useSettingsStore((s) => s.hasLoadedSettings);

  useEffect(() => {
    if (!hasLoadedSettings) return;
    if (!isAutomaticCheckDue({ enabled, lastCheckedAt: readLastAutomaticCheckAt(), now: Date.now() })) return;
    const timer = setTimeout(() => {
      invoke("update_open", { manual: false }).catch(() => undefined);
    }, AUTOMATIC_CHECK_DELAY_MS);
    return () => clearTimeout(timer);
  }, [enabled, hasLoadedSettings]);

  return null;
}
