import { useEffect, useRef, useState } from "react";
import { quotedText } from "../../lib/errors";
import { setWindowSize } from "../../lib/window";
import { resolveLanguage, textsFor } from "../../i18n/translations";
import { useTimerSnapshot } from "../../hooks/useTimerSnapshot";
import { useSettingsStore } from "../../stores/settingsStore";
import { useTimerStore } from "../../stores/timerStore";
import { CompanionPanel } from "./CompanionPanel";
import { FocusPanel } from "./FocusPanel";
import { SETTINGS_TABS, type SettingsTab } from "./settingsModel";
import { SystemPanel } from "./SystemPanel";
import { useSettingsDraft } from "./useSettingsDraft";

/** The settings window: three tabs over a draft of the settings, stored with one SAVE. */
export function SettingsWindow() {
  const isLoading = useSettingsStore((s) => s.isLoading);
  const isSaving = useSettingsStore((s) => s.isSaving);
  const error = useSettingsStore((s) => s.error);
  const loadSettings = useSettingsStore((s) => s.loadSettings);
  useTimerSnapshot();
  const phase = useTimerStore((s) => s.phase);
  const [tab, setTab] = useState<SettingsTab>("buddy");
  const body = useRef<HTMLElement>(null);
  // Each tab opens at its top, not at the scroll position the last one was left at.
  useEffect(() => {
    if (body.current) body.current.scrollTop = 0;
  }, [tab]);
  const { draft, unsaved, change, save } = useSettingsDraft();
  // The draft's language and palette show at once, before they are saved.
  const texts = textsFor(draft.language);

  useEffect(() => {
    void loadSettings();
    // The permission sets refuse the request; the window keeps the size of the window table.
    setWindowSize(440, 660).catch(() => undefined);
  }, [loadSettings]);

  const panel = { texts, draft, change };
  return (
    <main className="px-settings adventure-surface bg-app text-app" data-pixel-theme={draft.pixelTheme} lang={resolveLanguage(draft.language)}>
      <header className="px-set-header">
        <div className="px-set-heading-row">
          <div>
            <h1 className="px-set-title">{texts.loadout}</h1>
            <p className="px-set-subtitle">{texts.loadoutSubtitle}</p>
          </div>
        </div>
      </header>
      <nav className="px-set-tabs" aria-label={texts.settingsTabs}>
        {SETTINGS_TABS.map(({ tab: value, label }) => (
          <button
            key={value}
            type="button"
            className={tab === value ? "px-set-tab active" : "px-set-tab"}
            aria-current={tab === value ? "page" : undefined}
            onClick={() => setTab(value)}
          >
            {texts[label] as string}
          </button>
        ))}
      </nav>
      <section className="px-set-body" ref={body}>
        {isLoading ? (
          <p className="px-status-value">{texts.loadingSettings}</p>
        ) : (
          <>
            <CompanionPanel {...panel} active={tab === "buddy"} phase={phase} />
            <FocusPanel {...panel} active={tab === "focus"} />
            <SystemPanel {...panel} active={tab === "system"} />
          </>
        )}
      </section>
      <footer className="px-save-bar">
        <div className="px-errors">
          {/* A failed save may quote a settings file's content or a path: a few lines of it show. */}
          <span className="px-error" aria-live="polite" role="alert">
            {error ? quotedText(error) : null}
          </span>
          {unsaved ? <span className="px-unsaved-indicator">{`\u25cf ${texts.unsavedChanges}`}</span> : null}
        </div>
        {/* Marked busy rather than disabled while saving, so the keyboard focus stays on the button. */}
        <button
          type="button"
          className="px-save-btn bg-accent text-on-accent"
          aria-disabled={isSaving || undefined}
          onClick={() => {
            if (!isSaving) void save();
          }}
        >
          {isSaving ? texts.saving : texts.save}
        </button>
      </footer>
    </main>
  );
}
