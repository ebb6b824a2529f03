import { useEffect, useState } from "react";
import { invoke } from "../../lib/core";
import { subscribeEvent } from "../../lib/subscription";
import { isConfigured } from "../../lib/updater";
import { textsFor } from "../../i18n/translations";
import { useUpdateStore } from "../../stores/updateStore";
import type { AppLanguage } from "../../types";
import { updateStatusText } from "../update/updateStatusText";
import { UPDATE_ERROR_KINDS, type UpdateError, type UpdateStatus } from "../update/updateTypes";

const STATUSES: readonly UpdateStatus[] = ["idle", "checking", "available", "upToDate", "downloading", "readyToRestart", "relaunching", "error"];

interface LastCheck {
  status: UpdateStatus;
  error: Pick<UpdateError, "kind"> | null;
}

/** The update window's `update:status` payload, or null when it is not one. */
function lastCheckFrom(payload: unknown): LastCheck | null {
  if (typeof payload !== "object" || payload === null) return null;
  const { status, error } = payload as { status?: unknown; error?: unknown };
  if (!STATUSES.includes(status as UpdateStatus)) return null;
  const kind = UPDATE_ERROR_KINDS.find((known) => known === error) ?? "unknown";
  return { status: status as UpdateStatus, error: status === "error" ? { kind } : null };
}

const requestManualCheck = () => void invoke("update_open", { manual: true }).catch(() => undefined);

/** The running version, the version the last check offered, and the buttons that ask for a manual check. */
export function ApplicationStatusCard({ language }: { language: AppLanguage }) {
  const currentVersion = useUpdateStore((s) => s.currentVersion);
  const loadCurrentVersion = useUpdateStore((s) => s.loadCurrentVersion);
  const [offered, setOffered] = useState<string | null>(null);
  const [lastCheck, setLastCheck] = useState<LastCheck | null>(null);
  // False in a build without an update host, which never checks: known before any check has run.
  const [checksForUpdates, setChecksForUpdates] = useState<boolean | null>(null);
  const texts = textsFor(language);

  useEffect(() => {
    let ended = false;
    isConfigured().then(
      (configured) => {
        if (!ended) setChecksForUpdates(configured);
      },
      // Outside the application, or an older core: the card follows the checks alone.
      () => undefined,
    );
    return () => {
      ended = true;
    };
  }, []);

  useEffect(() => {
    void loadCurrentVersion();
    const stopAvailability = subscribeEvent<{ version?: unknown } | null>("update:availability", (payload) => {
      setOffered(payload && typeof payload.version === "string" ? payload.version : null);
    });
    const stopStatus = subscribeEvent<unknown>("update:status", (payload) => {
      const next = lastCheckFrom(payload);
      if (next) setLastCheck(next);
    });
    return () => {
      stopAvailability();
      stopStatus();
    };
  }, [loadCurrentVersion]);

  // A build that never checks says so; an offered version shows while it is known; otherwise the card says what the
  // last check came to.
  const shown = checksForUpdates === false
    ? { className: "notConfigured", text: texts.updatesNotConfigured }
    : offered && (lastCheck === null || lastCheck.status === "available" || lastCheck.status === "readyToRestart")
    ? { className: "available", text: texts.updateAvailable(offered) }
    : lastCheck && lastCheck.status !== "available"
      ? {
          // A build that never checks is told plainly, not shown as a failure.
          className: lastCheck.error?.kind === "notConfigured" ? "notConfigured" : lastCheck.status,
          text: updateStatusText(texts, lastCheck.status, lastCheck.error),
        }
      : { className: "idle", text: texts.updateIdle };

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
      <div className={`px-update-status ${shown.className}`} aria-live="polite">
        <span className="px-update-status-dot" />
        <span>{shown.text}</span>
      </div>
      <button type="button" className="px-update-action" onClick={requestManualCheck}>
        {texts.checkForUpdates}
      </button>
    </section>
  );
}
