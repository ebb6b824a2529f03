import { useCallback, useEffect, useRef, useState } from "react";
import { defaultSettings, pickSettings } from "../../stores/settings";
import { settingsStore, type SettingsState } from "../../stores/settingsStore";
import type { AppSettings } from "../../types";

export interface SettingsDraft {
  draft: AppSettings;
  unsaved: boolean;
  change(values: Partial<AppSettings>): void;
  save(): Promise<void>;
}

/**
 * The settings being edited. The draft follows the store (loads and `settings:changed`) until the user changes
 * something; from then on it keeps the user's values, also while the window is hidden, until they are saved.
 */
export function useSettingsDraft(): SettingsDraft {
  const [draft, setDraft] = useState<AppSettings>(() => ({ ...defaultSettings }));
  const [unsaved, setUnsavedState] = useState(false);
  const unsavedRef = useRef(false);
  const draftRef = useRef(draft);

  const setUnsaved = (value: boolean) => {
    unsavedRef.current = value;
    setUnsavedState(value);
  };

  const follow = useCallback((state: SettingsState) => {
    if (state.isLoading || !state.hasLoadedSettings || unsavedRef.current) return;
    draftRef.current = pickSettings(state);
    setDraft(draftRef.current);
  }, []);

  useEffect(() => {
    follow(settingsStore.getState());
    return settingsStore.subscribe(follow);
  }, [follow]);

  const change = useCallback((values: Partial<AppSettings>) => {
    draftRef.current = { ...draftRef.current, ...values };
    setDraft(draftRef.current);
    setUnsaved(true);
  }, []);

  const save = useCallback(async () => {
    const saved = await settingsStore.getState().saveSettings(draftRef.current);
    if (!saved) return; // the store's error shows; the draft stays unsaved
    draftRef.current = saved;
    setDraft(saved);
    setUnsaved(false);
  }, []);

  return { draft, unsaved, change, save };
}
