import { setNativeIpc } from "../lib/bridge";
import { FakeIpc } from "../test/fakeIpc";
import type { AppSettings } from "../types";
import { defaultSettings } from "./settings";
import { settingsStore } from "./settingsStore";

const coreRecord = (overrides: Partial<AppSettings> = {}) => {
  // The core sends 16 keys: never the older combined flag.
  const { notificationsEnabled: _dropped, ...record } = { ...defaultSettings, ...overrides };
  return record;
};

function install(ipc = new FakeIpc()): FakeIpc {
  setNativeIpc(ipc);
  return ipc;
}

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

describe("settingsStore loadSettings", () => {
  it("puts the normalised record into the store", async () => {
    install().answer("settings_get", coreRecord({ petSpecies: "fox", breakNotificationsEnabled: false }));
    await settingsStore.getState().loadSettings();
    expect(settingsStore.getState()).toMatchObject({
      petSpecies: "fox",
      notificationsEnabled: false,
      isLoading: false,
      hasLoadedSettings: true,
      error: null,
    });
  });

  it("keeps the previous settings and shows the core's error text on failure", async () => {
    const ipc = install().answer("settings_get", coreRecord({ focusMinutes: 40 }));
    await settingsStore.getState().loadSettings();
    ipc.answer("settings_get", () => {
      throw "Failed to read settings: permission denied";
    });
    await settingsStore.getState().loadSettings();
    expect(settingsStore.getState()).toMatchObject({
      focusMinutes: 40,
      isLoading: false,
      hasLoadedSettings: true,
      error: "Failed to read settings: permission denied",
    });
  });

  it("outside the application shows the defaults and no error", async () => {
    // No transport installed: the page runs in a plain browser.
    await settingsStore.getState().loadSettings();
    expect(settingsStore.getState()).toMatchObject({ ...defaultSettings, hasLoadedSettings: true, error: null });
  });

  it("a malformed answer keeps the settings shown", async () => {
    install().answer("settings_get", [1, 2, 3]);
    settingsStore.setState({ focusMinutes: 40 });
    await settingsStore.getState().loadSettings();
    expect(settingsStore.getState()).toMatchObject({ focusMinutes: 40, hasLoadedSettings: true, error: null });
  });

  it("marks loading while the request runs", async () => {
    const ipc = install().hold("settings_get");
    const load = settingsStore.getState().loadSettings();
    expect(settingsStore.getState().isLoading).toBe(true);
    ipc.release("settings_get", { ok: coreRecord() });
    await load;
    expect(settingsStore.getState().isLoading).toBe(false);
  });
});

describe("settingsStore saveSettings", () => {
  it("sends two quick saves one after the other and shows only the latest result", async () => {
    const ipc = install().hold("settings_save");
    const first = settingsStore.getState().saveSettings(coreRecord({ focusMinutes: 30 }) as AppSettings);
    const second = settingsStore.getState().saveSettings(coreRecord({ focusMinutes: 45 }) as AppSettings);
    await settle();
    // The second waits for the first to finish before it reaches the core.
    expect(ipc.heldCount("settings_save")).toBe(1);
    expect(settingsStore.getState().isSaving).toBe(true);

    ipc.release("settings_save", { ok: coreRecord({ focusMinutes: 30 }) });
    await settle();
    expect(settingsStore.getState().focusMinutes).toBe(25); // the first is no longer the latest
    expect(ipc.callsOf("settings_save").map((a) => (a.settings as AppSettings).focusMinutes)).toEqual([30, 45]);

    ipc.release("settings_save", { ok: coreRecord({ focusMinutes: 45 }) });
    expect((await first)?.focusMinutes).toBe(30);
    expect((await second)?.focusMinutes).toBe(45);
    expect(settingsStore.getState()).toMatchObject({ focusMinutes: 45, isSaving: false, hasLoadedSettings: true });
  });

  it("a failed earlier save neither blocks the next one nor reaches the store", async () => {
    const ipc = install().hold("settings_save");
    const first = settingsStore.getState().saveSettings(coreRecord({ focusMinutes: 30 }) as AppSettings);
    const second = settingsStore.getState().saveSettings(coreRecord({ focusMinutes: 45 }) as AppSettings);
    await settle();
    ipc.release("settings_save", { error: "Failed to write settings: disk full" });
    await settle();
    ipc.release("settings_save", { ok: coreRecord({ focusMinutes: 45 }) });
    expect(await first).toBeNull();
    expect((await second)?.focusMinutes).toBe(45);
    expect(settingsStore.getState()).toMatchObject({ focusMinutes: 45, error: null, isSaving: false });
  });

  it("a failed latest save keeps the settings and shows the error", async () => {
    install().answer("settings_save", () => {
      throw "Failed to apply display mode: no screen";
    });
    const saved = await settingsStore.getState().saveSettings(coreRecord({ displayMode: "lawn" }) as AppSettings);
    expect(saved).toBeNull();
    expect(settingsStore.getState()).toMatchObject({
      displayMode: "menuBar",
      isSaving: false,
      error: "Failed to apply display mode: no screen",
    });
  });

  it("without a draft sends the store's 17 settings keys", async () => {
    const ipc = install().answer("settings_save", (args) => args.settings);
    settingsStore.setState({ petSpeed: 80 });
    await settingsStore.getState().saveSettings();
    expect(ipc.callsOf("settings_save")[0].settings).toEqual({ ...defaultSettings, petSpeed: 80 });
  });

  it("outside the application yields null without an error", async () => {
    expect(await settingsStore.getState().saveSettings()).toBeNull();
    expect(settingsStore.getState()).toMatchObject({ isSaving: false, error: null });
  });
});

describe("settingsStore applySettings", () => {
  it("normalises, marks loaded and clears the error", () => {
    settingsStore.setState({ error: "old" });
    settingsStore.getState().applySettings(coreRecord({ petSpecies: "whitePup" as never, language: "zh" }));
    expect(settingsStore.getState()).toMatchObject({
      petSpecies: "tomato",
      language: "zh",
      hasLoadedSettings: true,
      error: null,
    });
  });
});
