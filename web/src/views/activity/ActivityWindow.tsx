// FIXME: placeholder of the activity view; the map, insights and badges are still to come.
import { useEffect } from "react";
import { invoke } from "../../lib/core";
import { setWindowSize } from "../../lib/window";
import { textsFor } from "../../i18n/translations";
import { useSettingsStore } from "../../stores/settingsStore";

export function ActivityWindow() {
  const pixelTheme = useSettingsStore((s) => s.pixelTheme);
  const language = useSettingsStore((s) => s.language);
  useEffect(() => {
    // Refused by the permission sets: the window keeps the size of the window table.
    setWindowSize(680, 850).catch(() => undefined);
  }, []);
  return (
    <main className="activity-panel" data-pixel-theme={pixelTheme}>
      <header className="activity-expedition-header">
        <span>EXPEDITION LOG</span>
      </header>
      <footer className="activity-footer">
        <span>LOCAL FOCUS RECORDS</span>
        <button type="button" onClick={() => invoke("activity_hide").catch(() => undefined)}>
          {textsFor(language).closeActivity}
        </button>
      </footer>
    </main>
  );
}
