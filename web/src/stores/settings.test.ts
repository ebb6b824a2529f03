import { defaultSettings, normalizeSettings, SETTINGS_KEYS } from "./settings";

describe("normalizeSettings", () => {
  it.each([
    ["whitePup", "tomato"],
    ["blueEyePup", "tomato"],
    ["dragon", "tomato"],
    [null, "tomato"],
    [3, "tomato"],
    ["pupply", "pupply"],
    ["fox", "fox"],
  ])("shows species %j as %j", (petSpecies, shown) => {
    expect(normalizeSettings({ ...defaultSettings, petSpecies }).petSpecies).toBe(shown);
  });

  it.each([
    // record flags (undefined = absent)               focus  break  combined
    [{ notificationsEnabled: false }, false, false, false],
    [{ notificationsEnabled: true }, true, true, true],
    [{}, true, true, true],
    [{ focusNotificationsEnabled: true, breakNotificationsEnabled: false }, true, false, false],
    [{ focusNotificationsEnabled: true, breakNotificationsEnabled: true }, true, true, true],
    [{ focusNotificationsEnabled: false }, false, true, false],
    [{ focusNotificationsEnabled: null, notificationsEnabled: false }, false, false, false],
    // The older flag, when present, is kept as it is even if it disagrees with the newer ones.
    [{ focusNotificationsEnabled: false, breakNotificationsEnabled: false, notificationsEnabled: true }, false, false, true],
  ])("notification flags of %j", (flags, focus, brk, combined) => {
    const record: Record<string, unknown> = { ...defaultSettings };
    delete record.focusNotificationsEnabled;
    delete record.breakNotificationsEnabled;
    delete record.notificationsEnabled;
    const normalized = normalizeSettings({ ...record, ...flags });
    expect([
      normalized.focusNotificationsEnabled,
      normalized.breakNotificationsEnabled,
      normalized.notificationsEnabled,
    ]).toEqual([focus, brk, combined]);
  });

  it("fills the keys an older file lacks with their defaults and keeps the rest as they come", () => {
    const normalized = normalizeSettings({
      focusMinutes: 50,
      displayMode: "notch",
      lawnPosition: null,
      language: null,
      pixelTheme: undefined,
      autoCheckUpdates: null,
      petFollowMouse: null,
    });
    expect(normalized).toMatchObject({
      focusMinutes: 50,
      displayMode: "notch",
      lawnPosition: "bottom",
      language: "system",
      pixelTheme: "tomato",
      autoCheckUpdates: true,
      petFollowMouse: false,
    });
  });

  it("keeps only the settings keys, so a record cannot smuggle in other state", () => {
    const normalized = normalizeSettings({ ...defaultSettings, saveSettings: "x", isSaving: true, extra: 1 });
    expect(Object.keys(normalized).sort()).toEqual([...SETTINGS_KEYS].sort());
  });

  it("reads a value that is no object as an empty record", () => {
    expect(normalizeSettings(null)).toEqual(defaultSettings);
    expect(normalizeSettings([1, 2])).toEqual(defaultSettings);
  });
});
