import * as app from "./app";
import * as autostart from "./autostart";
import { setNativeIpc } from "./bridge";
import { emit, invoke, listen } from "./core";
import * as opener from "./opener";
import * as processPlugin from "./process";
import { FakeIpc } from "../test/fakeIpc";
import { onFocusChanged, setWindowSize } from "./window";

describe("framework operations", () => {
  it.each<[string, () => Promise<unknown>, string, Record<string, unknown>]>([
    ["app version", () => app.getVersion(), "framework:app-version", {}],
    ["autostart is enabled", () => autostart.isEnabled(), "framework:autostart-is-enabled", {}],
    ["autostart enable", () => autostart.enable(), "framework:autostart-enable", {}],
    ["autostart disable", () => autostart.disable(), "framework:autostart-disable", {}],
    ["open URL", () => opener.openUrl("x-apple.systempreferences:x"), "framework:open-url", { url: "x-apple.systempreferences:x" }],
    ["window size", () => setWindowSize(440, 660), "framework:window-set-size", { width: 440, height: 660 }],
    ["process restart", () => processPlugin.relaunch(), "framework:process-restart", {}],
    ["emit", () => emit("update:availability", null), "framework:emit", { event: "update:availability", payload: null }],
  ])("%s requests %s", async (_name, call, operation, args) => {
    const ipc = new FakeIpc().answer(operation, operation === "framework:app-version" ? "0.3.3" : null);
    setNativeIpc(ipc);
    await call();
    expect(ipc.calls).toEqual([{ operation, args }]);
  });

  it("passes the core's refusal on as the rejection", async () => {
    setNativeIpc(new FakeIpc().answer("framework:window-set-size", () => {
      throw "window-set-size is not allowed for window settings";
    }));
    await expect(setWindowSize(1, 1)).rejects.toBe("window-set-size is not allowed for window settings");
  });

  it("reads launch at login as enabled only for a true answer", async () => {
    setNativeIpc(new FakeIpc().answer("framework:autostart-is-enabled", "yes"));
    expect(await autostart.isEnabled()).toBe(false);
  });

  it("rejects an app version that is no text", async () => {
    setNativeIpc(new FakeIpc().answer("framework:app-version", 3));
    await expect(app.getVersion()).rejects.toThrow("framework:app-version");
  });

  it("outside the application every operation fails with an outside-the-app error", async () => {
    await expect(invoke("settings_get")).rejects.toThrow("__TINDREL_IPC__");
  });

  it("reports focus changes of this window only", async () => {
    const ipc = new FakeIpc("settings");
    setNativeIpc(ipc);
    const seen: boolean[] = [];
    await onFocusChanged((focused) => seen.push(focused));
    ipc.emit("framework:focus-changed", { label: "settings", focused: true });
    ipc.emit("framework:focus-changed", { label: "popover", focused: false });
    ipc.emit("framework:focus-changed", { label: "settings", focused: false });
    ipc.emit("framework:focus-changed", null);
    expect(seen).toEqual([true, false]);
  });

  it("a listener that throws leaves the event to the other listeners", async () => {
    const ipc = new FakeIpc();
    setNativeIpc(ipc);
    const logged = vi.spyOn(console, "error").mockImplementation(() => undefined);
    const seen: unknown[] = [];
    await listen("timer:tick", () => {
      throw new Error("broken listener");
    });
    await listen<number>("timer:tick", ({ payload }) => seen.push(payload));
    ipc.emit("timer:tick", 1);
    ipc.emit("timer:tick", 2);
    expect(seen).toEqual([1, 2]);
    expect(logged).toHaveBeenCalledTimes(2);
  });
});
