import { useEffect, useRef } from "react";
import { textsFor } from "../../i18n/translations";
import { useTimerStore } from "../../stores/timerStore";
import { useUpdateStore } from "../../stores/updateStore";
import type { AppLanguage } from "../../types";
import { formatReleaseDate } from "./formatReleaseDate";

const FOCUSABLE = "button:not([disabled]), [href], input:not([disabled]), select:not([disabled]), textarea:not([disabled]), [tabindex]:not([tabindex='-1'])";

export interface UpdatePromptProps {
  language: AppLanguage;
  onDismiss(): void;
}

/** The modal offer to download and install a found update, and later to restart into it. */
export function UpdatePrompt({ language, onDismiss }: UpdatePromptProps) {
  const prompt = useUpdateStore((s) => s.prompt);
  const update = useUpdateStore((s) => s.availableUpdate);
  if (prompt === null || update === null) return null;
  return <PromptDialog language={language} onDismiss={onDismiss} restart={prompt === "restart"} />;
}

function PromptDialog({ language, onDismiss, restart }: UpdatePromptProps & { restart: boolean }) {
  const update = useUpdateStore((s) => s.availableUpdate)!;
  const downloadAndInstall = useUpdateStore((s) => s.downloadAndInstall);
  const restartNow = useUpdateStore((s) => s.restart);
  const phase = useTimerStore((s) => s.phase);
  const dialog = useRef<HTMLElement>(null);
  const confirm = useRef<HTMLButtonElement>(null);
  const texts = textsFor(language);
  const waitsForFocus = restart && phase === "focus";
  const date = restart ? null : formatReleaseDate(update.date, language);
  const notes = restart ? null : update.notes;
  // A copy that cannot replace itself only tells of the update: the system's package manager brings it.
  const fromPackageManager = !restart && !update.installable;

  // Focus moves into the dialog while it is shown and goes back where it was when it goes away.
  useEffect(() => {
    const before = document.activeElement as HTMLElement | null;
    confirm.current?.focus();
    return () => {
      if (before && before.isConnected && typeof before.focus === "function") before.focus();
    };
  }, []);

  useEffect(() => {
    const onKeyDown = (event: KeyboardEvent) => {
      if (event.key === "Escape") {
        event.preventDefault();
        onDismiss();
        return;
      }
      if (event.key !== "Tab" || !dialog.current) return;
      const focusable = [...dialog.current.querySelectorAll<HTMLElement>(FOCUSABLE)];
      if (focusable.length === 0) return;
      const first = focusable[0];
      const last = focusable[focusable.length - 1];
      const active = document.activeElement;
      if (!dialog.current.contains(active)) {
        event.preventDefault();
        first.focus();
      } else if (event.shiftKey && active === first) {
        event.preventDefault();
        last.focus();
      } else if (!event.shiftKey && active === last) {
        event.preventDefault();
        first.focus();
      }
    };
    document.addEventListener("keydown", onKeyDown);
    return () => document.removeEventListener("keydown", onKeyDown);
  }, [onDismiss]);

  const confirmLabel = waitsForFocus ? texts.restartAfterFocus : restart ? texts.restartNow : texts.downloadAndInstall;
  return (
    <section
      ref={dialog}
      className="update-window-content update-window-prompt"
      role="dialog"
      aria-modal="true"
      aria-labelledby="update-window-prompt-title"
      aria-describedby="update-window-prompt-body"
    >
      <span className="update-window-badge" aria-hidden="true">
        {restart ? texts.updateInstalledBadge : texts.updateAvailableBadge}
      </span>
      <h2 id="update-window-prompt-title" className="update-window-title">
        {restart ? texts.restartRequiredTitle : texts.updateAvailableTitle(update.version)}
      </h2>
      <div id="update-window-prompt-body" className="update-window-body">
        <p>
          {restart
            ? texts.restartRequiredDescription
            : fromPackageManager
              ? texts.updateFromPackageManager(update.currentVersion, update.version)
              : texts.updateAvailableDescription(update.currentVersion, update.version)}
        </p>
        {date ? <p className="update-window-date">{texts.releaseDate(date)}</p> : null}
        {notes ? (
          <div className="update-window-notes" role="region" aria-label={texts.releaseNotes} tabIndex={0}>
            <b>{texts.releaseNotes}</b>
            <p>{notes}</p>
          </div>
        ) : null}
      </div>
      <div className="update-window-actions">
        {fromPackageManager ? (
          <button ref={confirm} type="button" className="update-window-confirm" onClick={onDismiss}>
            {texts.updateLater}
          </button>
        ) : (
          <>
            <button type="button" className="update-window-cancel" onClick={onDismiss}>
              {texts.updateLater}
            </button>
            <button
              ref={confirm}
              type="button"
              className="update-window-confirm"
              disabled={waitsForFocus}
              onClick={() => void (restart ? restartNow() : downloadAndInstall())}
            >
              {confirmLabel}
            </button>
          </>
        )}
      </div>
    </section>
  );
}
