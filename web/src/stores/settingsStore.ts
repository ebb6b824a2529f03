import { createStore } from "zustand/vanilla";
import { useStore } from "zustand";
import { invoke } from "../lib/core";
import { errorText, isOutsideAppError } from "../lib/errors";
import type { AppSettings } from "../types";
import { defaultSettings, isSettingsRecord, normalizeSettings, pickSettings } from "./settings";

export interface SettingsState extends AppSettings {
  isLoading: boolean;
  isSaving: boolean;
  hasLoadedSettings: boolean;
  error: string | null;
  applySettings(record: unknown): void;
  loadSettings(): Promise<void>;
  /** Saves the draft (or the store's settings); yields the normalised saved settings, or null on failure. */
  saveSettings(draft?: AppSettings): Promise<AppSettings | null>;
}

// Saves reach the core one at a time, in the order they were asked for; only the latest one writes the store.
let saveCounter = 0;
let latestSave = 0;
let previousSave: Promise<void> = Promise.resolve();

function failureText(error: unknown): string | null {
  return isOutsideAppError(error) ? null : errorText(error);
}

export const settingsStore = createStore<SettingsState>()((set, get) => ({
  ...defaultSettings,
  isLoading: false,
  isSaving: false,
  hasLoadedSettings: false,
  error: null,

  applySettings(record) {
    set({ ...normalizeSettings(record), hasLoadedSettings: true, error: null });
  },

  async loadSettings() {
    set({ isLoading: true, error: null });
    try {
      const record = await invoke<unknown>("settings_get");
      // A malformed answer must not replace the settings shown with defaults.
      if (isSettingsRecord(record)) set({ ...normalizeSettings(record) });
      set({ isLoading: false, hasLoadedSettings: true });
    } catch (error) {
      set({ isLoading: false, hasLoadedSettings: true, error: failureText(error) });
    }
  },

  async saveSettings(draft) {
    const save = ++saveCounter;
    latestSave = save;
    set({ isSaving: true, error: null });
    const waitFor = previousSave;
    let finished!: () => void;
    previousSave = new Promise<void>((resolve) => (finished = resolve));
    await waitFor;
    try {
      const saved = normalizeSettings(await invoke<unknown>("settings_save", { settings: draft ?? pickSettings(get()) }));
      if (save === latestSave) set({ ...saved, isSaving: false, hasLoadedSettings: true });
      return saved;
    } catch (error) {
      if (save === latestSave) set({ isSaving: false, error: failureText(error) });
      return null;
    } finally {
      finished();
    }
  },
}));

export function useSettingsStore<T>(selector: (state: SettingsState) => T): T {
  return useStore(settingsStore, selector);
}

const initialSettingsState = settingsStore.getState();

export function resetSettingsStoreForTests(): void {
  saveCounter = 0;
  latestSave = 0;
  previousSave = Promise.resolve();
  settingsStore.setState(initialSettingsState, true);
}
