import { useCallback, useEffect } from "react";
import { emit, invoke } from "../../lib/core";
import { resolveLanguage, textsFor } from "../../i18n/translations";
import { useTimerSnapshot } from "../../hooks/useTimerSnapshot";
import { useSettingsStore } from "../../stores/settingsStore";
import { useTimerStore } from "../../stores/timerStore";
import { useUpdateStore } from "../../stores/updateStore";
import { formatBytes } from "./formatBytes";
import { UpdatePrompt } from "./UpdatePrompt";
import { updateStatusText } from "./updateStatusText";
import { useUpdateRequests } from "./useUpdateRequests";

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

  // Every state has a way out: Escape closes the window as LATER does (the prompt handles its own Escape).
  const showsPrompt = status === "available" || status === "readyToRestart";
  useEffect(() => {
    if (showsPrompt) return;
    const onKeyDown = (event: KeyboardEvent) => {
      if (event.key !== "Escape") return;
      event.preventDefault();
      close();
    };
    document.addEventListener("keydown", onKeyDown);
    return () => document.removeEventListener("keydown", onKeyDown);
  }, [showsPrompt, close]);

  // The settings window's status card follows the last check.
  useEffect(() => {
    if (status === "idle") return;
    void emit("update:status", { status, error: error?.kind ?? null }).catch(() => undefined);
  }, [status, error]);

  return (
    <main className="update-window" data-pixel-theme={pixelTheme} lang={resolveLanguage(language)}>
      {showsPrompt ? (
        <UpdatePrompt language={language} onDismiss={closePrompt} />
      ) : (
        <section className="update-window-content update-window-status" role="status" aria-live="polite">
          <h2 className="update-window-title">{updateStatusText(texts, status, error)}</h2>
          {status === "downloading" && progress ? (
            // Without a known size the title already says what happens: the bytes so far, not the title again.
            <p className="update-window-progress">{progress.percent === null ? formatBytes(progress.downloadedBytes) : `${progress.percent}%`}</p>
          ) : null}
          <div className="update-window-actions">
            {/* A build that never checks has nothing to try again. */}
            {status === "error" && error?.kind !== "notConfigured" ? (
              <>
                <button type="button" className="update-window-cancel" onClick={close}>
                  {texts.updateLater}
                </button>
                <button type="button" className="update-window-confirm" autoFocus onClick={() => void retry()}>
                  {texts.retryUpdate}
                </button>
              </>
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
