// FIXME: placeholder of the settings view; the three tabs and the save bar are still to come.
import { useEffect } from "react";
import { setWindowSize } from "../../lib/window";
import { textsFor } from "../../i18n/translations";
import { useSettingsStore } from "../../stores/settingsStore";

export function SettingsWindow() {
  const pixelTheme = useSettingsStore((s) => s.pixelTheme);
  const language = useSettingsStore((s) => s.language);
  const isLoading = useSettingsStore((s) => s.isLoading);
  const error = useSettingsStore((s) => s.error);
  const loadSettings = useSettingsStore((s) => s.loadSettings);
  const texts = textsFor(language);

  useEffect(() => {
    void loadSettings();
    // The permission sets refuse the request; the window keeps the size of the window table.
    setWindowSize(440, 660).catch(() => undefined);
  }, [loadSettings]);

  return (
    <main className="px-settings adventure-surface bg-app text-app" data-pixel-theme={pixelTheme}>
      <header className="px-set-header">
        <div className="px-set-heading-row">
          <div>
            <h1 className="px-set-title">{texts.loadout}</h1>
            <p className="px-set-subtitle">{texts.loadoutSubtitle}</p>
          </div>
        </div>
      </header>
      <section className="px-set-body">{isLoading ? <p className="px-status-value">{texts.loadingSettings}</p> : null}</section>
      <footer className="px-save-bar">
        <div className="px-errors">
          <span className="px-error" aria-live="polite" role="alert">
            {error}
          </span>
        </div>
      </footer>
    </main>
  );
}
