import { useEffect, useState } from "react";
import { invoke } from "../../lib/core";
import { subscribeEvent } from "../../lib/subscription";
import { textsFor } from "../../i18n/translations";
import { useUpdateStore } from "../../stores/updateStore";
import type { AppLanguage } from "../../types";

const requestManualCheck = () => void invoke("update_open", { manual: true }).catch(() => undefined);

/** The running version, the version the last check offered, and the buttons that ask for a manual check. */
export function ApplicationStatusCard({ language }: { language: AppLanguage }) {
  const currentVersion = useUpdateStore((s) => s.currentVersion);
  const loadCurrentVersion = useUpdateStore((s) => s.loadCurrentVersion);
  const [offered, setOffered] = useState<string | null>(null);
  const texts = textsFor(language);

  useEffect(() => {
    void loadCurrentVersion();
    return subscribeEvent<{ version?: unknown } | null>("update:availability", (payload) => {
      setOffered(payload && typeof payload.version === "string" ? payload.version : null);
    });
  }, [loadCurrentVersion]);

  return (
    <section className="px-update-card" aria-labelledby="app-update-heading">
      <div className="px-update-heading-row">
        <div>
          <h2 id="app-update-heading">{texts.applicationStatus}</h2>
          <p>{texts.appVersion(currentVersion)}</p>
        </div>
        <button type="button" className="px-update-signal" aria-label={texts.checkForUpdates} onClick={requestManualCheck}>
          {"\u21bb"}
        </button>
      </div>
      <div className={offered ? "px-update-status available" : "px-update-status idle"} aria-live="polite">
        <span className="px-update-status-dot" />
        <span>{offered ? texts.updateAvailable(offered) : texts.updateIdle}</span>
      </div>
      <button type="button" className="px-update-action" onClick={requestManualCheck}>
        {texts.checkForUpdates}
      </button>
    </section>
  );
}
