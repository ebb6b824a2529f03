import { useState } from "react";
import { PetPreview } from "../../components/pet/PetPreview";
import { PetStage } from "../../components/pet/PetStage";
import { invoke } from "../../lib/core";
import { errorText, quotedText } from "../../lib/errors";
import type { PanelProps } from "./CompanionPanel";
import { PixelSwitch } from "./PixelSwitch";
import { RuleCard } from "./RuleCard";
import { activePreset, CUSTOM_PRESET_LABEL, PHASE_STEPS, PRESETS, previewLabels } from "./settingsModel";
import { useNotificationStatus } from "./useNotificationStatus";

export function FocusPanel({ texts, draft, change, active }: PanelProps) {
  const { status, error: statusError } = useNotificationStatus(active);
  // Why the desktop's notification settings did not open, as the core says it (it names what is missing). Both
  // errors quote what a desktop service answered, which may be any length: a few lines of it show.
  const [openError, setOpenError] = useState<string | null>(null);
  const species = previewLabels(texts, draft, "idle").species;
  const preset = activePreset(draft);

  const openNotificationSettings = () => {
    setOpenError(null);
    invoke("notification_open_settings").catch((error: unknown) => setOpenError(errorText(error)));
  };

  return (
    <div className={active ? "px-set-panel active" : "px-set-panel"}>
      <PetStage className="px-loadout-preview px-focus-preview" label={texts.focusRulesPreview}>
        <PetPreview species={species} behavior="walk" />
        <div className="px-loadout-meta">
          <b>{texts.focusRulesPreview}</b>
          <span>{texts.focusWorkAndRest(draft.focusMinutes, draft.shortBreakMinutes)}</span>
          <span>{texts.focusLongBreakEvery(draft.longBreakInterval)}</span>
        </div>
      </PetStage>

      <div className="px-setting-group">
        <p className="px-field-title">{texts.focusPresets}</p>
        <div className="px-preset-row">
          {PRESETS.map(({ id, label, values }) => (
            <button key={id} type="button" className={preset === id ? "active" : undefined} onClick={() => change(values)}>
              {texts[label]}
            </button>
          ))}
          <button type="button" className={preset === "custom" ? "active" : undefined}>
            {CUSTOM_PRESET_LABEL}
          </button>
        </div>
      </div>

      <div className="px-setting-group">
        <p className="px-field-title">{texts.journeyRules}</p>
        <div className="px-rule-grid">
          {PHASE_STEPS.map(({ key, fieldId, label, max }) => (
            <RuleCard key={key} label={texts[label] as string} fieldId={fieldId} max={max} value={draft[key]} onChange={(value) => change({ [key]: value })} />
          ))}
        </div>
      </div>

      <div className="px-setting-group px-focus-notifications">
        <p className="px-field-title">{texts.notifications}</p>
        <label className="px-toggle-row">
          <span className="px-toggle-label">{texts.focusNotifications}</span>
          <PixelSwitch on={draft.focusNotificationsEnabled} onToggle={(focusNotificationsEnabled) => change({ focusNotificationsEnabled })} />
        </label>
        <label className="px-toggle-row">
          <span className="px-toggle-label">{texts.breakNotifications}</span>
          <PixelSwitch on={draft.breakNotificationsEnabled} onToggle={(breakNotificationsEnabled) => change({ breakNotificationsEnabled })} />
        </label>
        {status && status.enabled === false ? (
          <div className="px-notification-permission" role="status">
            <span>{texts.notificationsPermissionHint}</span>
            <button type="button" onClick={openNotificationSettings}>
              {texts.openNotificationSettings}
            </button>
            {openError !== null ? (
              <small>
                {texts.notificationSettingsOpenFailed} <span lang="en">{quotedText(openError)}</span>
              </small>
            ) : null}
          </div>
        ) : null}
        {statusError !== null ? (
          <div className="px-notification-error" role="status">
            <span>{texts.notificationStatusFailed}</span>
            <small lang="en">{quotedText(statusError)}</small>
          </div>
        ) : null}
      </div>
    </div>
  );
}
