// FIXME: placeholder of the update view; the update store, controller and prompt are still to come.
import { useEffect } from "react";
import { textsFor } from "../../i18n/translations";
import { useSettingsStore } from "../../stores/settingsStore";

export function UpdateWindow() {
  const pixelTheme = useSettingsStore((s) => s.pixelTheme);
  const language = useSettingsStore((s) => s.language);
  const loadSettings = useSettingsStore((s) => s.loadSettings);
  useEffect(() => {
    void loadSettings();
  }, [loadSettings]);
  const texts = textsFor(language);
  return (
    <main className="update-window" data-pixel-theme={pixelTheme}>
      <section className="update-window-content update-window-status" role="status" aria-live="polite">
        <h2 className="update-window-title">{texts.updateIdle}</h2>
      </section>
    </main>
  );
}
