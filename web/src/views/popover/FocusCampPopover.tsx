// FIXME: placeholder of the popover view; the camp, route, controls and status row are still to come.
import { useTimerSnapshot } from "../../hooks/useTimerSnapshot";
import { textsFor } from "../../i18n/translations";
import { useSettingsStore } from "../../stores/settingsStore";
import { useTimerStore } from "../../stores/timerStore";

function formatTimerText(seconds: number): string {
  const whole = Math.max(0, Math.floor(seconds));
  return `${String(Math.floor(whole / 60)).padStart(2, "0")}:${String(whole % 60).padStart(2, "0")}`;
}

export function FocusCampPopover() {
  useTimerSnapshot();
  const pixelTheme = useSettingsStore((s) => s.pixelTheme);
  const language = useSettingsStore((s) => s.language);
  const remainingSeconds = useTimerStore((s) => s.remainingSeconds);
  const texts = textsFor(language);
  return (
    <section
      className="px-popover px-focus-camp adventure-surface"
      aria-label={texts.timerAriaLabel}
      data-camp-state="idle"
      data-pixel-theme={pixelTheme}
    >
      <div className="px-camp-timer">{formatTimerText(remainingSeconds)}</div>
    </section>
  );
}
