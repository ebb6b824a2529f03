import { ApplicationStatusCard } from "./ApplicationStatusCard";
import { AutomaticUpdateCheck } from "./AutomaticUpdateCheck";
import type { PanelProps } from "./CompanionPanel";
import { PixelSelect } from "./PixelSelect";
import { PixelSwitch } from "./PixelSwitch";
import { LANGUAGE_OPTIONS } from "./settingsModel";
import { useLaunchAtLogin } from "./useLaunchAtLogin";

export function SystemPanel({ texts, draft, change, active }: PanelProps) {
  const launchAtLogin = useLaunchAtLogin();
  return (
    <div className={active ? "px-set-panel active" : "px-set-panel"}>
      <div className="px-system-card">
        <div className="px-system-row px-system-language">
          <span>{texts.language}</span>
          <PixelSelect id="language" value={draft.language} options={LANGUAGE_OPTIONS} onChange={(language) => change({ language })} />
        </div>
        <label className="px-system-row">
          <span>{texts.launchAtLogin}</span>
          <PixelSwitch on={launchAtLogin.enabled} disabled={launchAtLogin.busy} onToggle={(next) => void launchAtLogin.toggle(next)} />
        </label>
        <label className="px-system-row">
          <span>{texts.desktopCountdown}</span>
          <PixelSwitch on={draft.showDesktopPetCountdown} onToggle={(showDesktopPetCountdown) => change({ showDesktopPetCountdown })} />
        </label>
        <label className="px-system-row">
          <span>{texts.autoCheckUpdates}</span>
          <PixelSwitch on={draft.autoCheckUpdates} onToggle={(autoCheckUpdates) => change({ autoCheckUpdates })} />
        </label>
      </div>
      <AutomaticUpdateCheck />
      <ApplicationStatusCard language={draft.language} />
    </div>
  );
}
