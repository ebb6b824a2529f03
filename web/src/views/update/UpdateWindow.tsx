import { useCallback, useEffect } from "react";
import { invoke } from "../../lib/core";
import { resolveLanguage, textsFor, type Texts } from "../../i18n/translations";
import { useTimerSnapshot } from "../../hooks/useTimerSnapshot";
import { useSettingsStore } from "../../stores/settingsStore";
import { useTimerStore } from "../../stores/timerStore";
import { useUpdateStore } from "../../stores/updateStore";
import { UpdatePrompt } from "./UpdatePrompt";
import type { UpdateError, UpdateStatus } from "./updateTypes";
import { useUpdateRequests } from "./useUpdateRequests";

const ERROR_TEXTS: Record<UpdateError["kind"], keyof Texts> = {
  network: "updateErrorNetwork",
  invalidManifest: "updateErrorManifest",
  missingArchitecture: "updateErrorArchitecture",
  signature: "updateErrorSignature",
  download: "updateErrorDownload",
  install: "updateErrorInstall",
  restart: "updateErrorRestart",
  unknown: "updateErrorUnknown",
};

export function updateStatusText(texts: Texts, status: UpdateStatus, error: UpdateError | null): string {
  switch (status) {
    case "checking":
      return texts.checkingForUpdates;
    case "downloading":
      return texts.updateDownloading;
    case "relaunching":
      return texts.updateRelaunching;
    case "upToDate":
      return texts.updateUpToDate;
    case "error":
      return texts[ERROR_TEXTS[error?.kind ?? "unknown"]] as string;
    default:
      return texts.updateIdle;
  }
}

/** The page of the update window: the status of the last check, or the prompt while an update is known. */
export function UpdateWindow() {
  const pixelTheme = useSettingsStore((s) => s.pixelTheme);
  const language = useSettingsStore((s) => s.language);
  const hasLoadedSettings = useSettingsStore((s) => s.hasLoadedSettings);
  const loadSettings = useSettingsStore((s) => s.loadSettings);
  const snapshotArrived = useTimerSnapshot();
  const phase = useTimerStore((s) => s.phase);
  const status = useUpdateStore((s) => s.status);
  const error = useUpdateStore((s) => s.error);
  const progress = useUpdateStore((s) => s.progress);
  const retry = useUpdateStore((s) => s.retry);
  const dismissPrompt = useUpdateStore((s) => s.dismissPrompt);
  const close = useUpdateRequests({ hasLoadedSettings, snapshotArrived, phase });
  const texts = textsFor(language);
  const title = texts.updateWindowTitle;

  useEffect(() => {
    void loadSettings();
  }, [loadSettings]);

  useEffect(() => {
    if (hasLoadedSettings) invoke("update_set_title", { title }).catch(() => undefined);
  }, [hasLoadedSettings, title]);

  const closePrompt = useCallback(() => {
    dismissPrompt();
    close();
  }, [dismissPrompt, close]);

  const showsPrompt = status === "available" || status === "readyToRestart";
  return (
    <main className="update-window" data-pixel-theme={pixelTheme} lang={resolveLanguage(language)}>
      {showsPrompt ? (
        <UpdatePrompt language={language} onDismiss={closePrompt} />
      ) : (
        <section className="update-window-content update-window-status" role="status" aria-live="polite">
          <h2 className="update-window-title">{updateStatusText(texts, status, error)}</h2>
          {status === "downloading" && progress ? (
            <p className="update-window-progress">{progress.percent === null ? texts.updateDownloading : `${progress.percent}%`}</p>
          ) : null}
          <div className="update-window-actions">
            {status === "error" ? (
              <button type="button" className="update-window-confirm" onClick={() => void retry()}>
                {texts.retryUpdate}
              </button>
            ) : (
              <button type="button" className="update-window-confirm" onClick={close}>
                {texts.updateLater}
              </button>
            )}
          </div>
        </section>
      )}
    </main>
  );
}
