import { act } from "react";
import { setNativeIpc } from "../lib/bridge";
import { defaultSettings } from "../stores/settings";
import { settingsStore } from "../stores/settingsStore";
import { FakeIpc } from "../test/fakeIpc";
import { flush, renderHook } from "../test/render";
import { useSettingsSync } from "./useSettingsSync";

describe("useSettingsSync", () => {
  it("loads once and follows every settings:changed", async () => {
    const ipc = new FakeIpc("popover").answer("settings_get", { ...defaultSettings, pixelTheme: "neon" });
    setNativeIpc(ipc);
    renderHook(() => useSettingsSync());
    await flush();
    expect(ipc.callsOf("settings_get")).toHaveLength(1);
    expect(settingsStore.getState().pixelTheme).toBe("neon");

    act(() => ipc.emit("settings:changed", { ...defaultSettings, pixelTheme: "pink", petSpecies: "blueEyePup" }));
    expect(settingsStore.getState()).toMatchObject({ pixelTheme: "pink", petSpecies: "tomato" });
  });

  it("ignores a payload that is no settings record", async () => {
    const ipc = new FakeIpc("popover").answer("settings_get", { ...defaultSettings, focusMinutes: 50 });
    setNativeIpc(ipc);
    renderHook(() => useSettingsSync());
    await flush();
    act(() => ipc.emit("settings:changed", null));
    expect(settingsStore.getState().focusMinutes).toBe(50);
  });
});
