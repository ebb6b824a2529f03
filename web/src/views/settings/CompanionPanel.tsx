import { PetPicker } from "../../components/pet/PetPicker";
import { PetPreview } from "../../components/pet/PetPreview";
import { PetStage } from "../../components/pet/PetStage";
import type { CSSProperties } from "react";
import type { Texts } from "../../i18n/translations";
import type { AppSettings, TimerPhase } from "../../types";
import { MeterRow } from "./MeterRow";
import { PixelSwitch } from "./PixelSwitch";
import { LAWN_EDGES, MODE_BUTTONS, previewLabels, THEME_SWATCHES } from "./settingsModel";

export interface PanelProps {
  texts: Texts;
  draft: AppSettings;
  change(values: Partial<AppSettings>): void;
  active: boolean;
}

export function CompanionPanel({ texts, draft, change, active, phase }: PanelProps & { phase: TimerPhase }) {
  const labels = previewLabels(texts, draft, phase);
  const petName = texts.petNames[labels.species];
  return (
    <div className={active ? "px-set-panel active" : "px-set-panel"}>
      <PetStage className="px-loadout-preview" label={texts.buddyPreview(petName)}>
        <PetPreview species={labels.species} />
        <div className="px-loadout-meta">
          <b>{texts.buddyCamp(petName)}</b>
          <span>{texts.previewModeAndPhase(labels.mode, labels.phase)}</span>
          <span>{texts.previewTheme(labels.theme)}</span>
        </div>
      </PetStage>

      <div className="px-setting-group">
        <p className="px-field-title">{texts.buddyRoster}</p>
        <PetPicker ariaLabel={texts.petChoices} petNames={texts.petNames} value={draft.petSpecies} onChange={(petSpecies) => change({ petSpecies })} />
      </div>

      <div className="px-setting-group">
        <p className="px-field-title">{texts.worldPalette}</p>
        <div className="px-theme-swatches" role="group" aria-label={texts.pixelTheme}>
          {THEME_SWATCHES.map(({ value, swatch, name }) => {
            const selected = draft.pixelTheme === value;
            return (
              <button
                key={value}
                type="button"
                aria-label={name}
                aria-pressed={selected}
                className={selected ? "active" : undefined}
                style={{ "--swatch": swatch } as CSSProperties}
                onClick={() => change({ pixelTheme: value })}
              />
            );
          })}
        </div>
      </div>

      <div className="px-setting-group">
        <p className="px-field-title">{texts.habitat}</p>
        <div className="px-mode-row" role="group" aria-label={texts.displayMode}>
          {MODE_BUTTONS.map(({ value, label, icon }) => {
            const selected = draft.displayMode === value;
            return (
              <button key={value} type="button" aria-pressed={selected} className={selected ? "active" : undefined} onClick={() => change({ displayMode: value })}>
                <b aria-hidden="true">{icon}</b>
                <span>{texts[label] as string}</span>
              </button>
            );
          })}
        </div>
        {draft.displayMode === "desktop" ? (
          <label className="px-follow-row">
            <span>{texts.followMouse}</span>
            <PixelSwitch on={draft.petFollowMouse} onToggle={(petFollowMouse) => change({ petFollowMouse })} />
          </label>
        ) : null}
        {draft.displayMode === "lawn" ? (
          <div className="px-lawn-position">
            <span>{texts.lawnPosition}</span>
            <div role="group" aria-label={texts.lawnPosition}>
              {LAWN_EDGES.map(({ value, label, icon }) => {
                const selected = draft.lawnPosition === value;
                const name = texts[label] as string;
                return (
                  <button
                    key={value}
                    type="button"
                    aria-label={name}
                    title={name}
                    aria-pressed={selected}
                    className={selected ? "active" : undefined}
                    onClick={() => change({ lawnPosition: value })}
                  >
                    <b>{icon}</b>
                    <span>{name}</span>
                  </button>
                );
              })}
            </div>
          </div>
        ) : null}
      </div>

      <MeterRow label={texts.petSpeed} value={draft.petSpeed} min={0} max={100} onChange={(petSpeed) => change({ petSpeed })} />
      <MeterRow label={texts.petOpacity} value={draft.petOpacity} min={20} max={100} onChange={(petOpacity) => change({ petOpacity })} />
    </div>
  );
}
