import { act } from "react";
import { useSettingsSync } from "../../hooks/useSettingsSync";
import { setNativeIpc } from "../../lib/bridge";
import { defaultSettings } from "../../stores/settings";
import { settingsStore } from "../../stores/settingsStore";
import { FakeIpc } from "../../test/fakeIpc";
import { flush, render } from "../../test/render";
import type { AppSettings } from "../../types";
import { LAST_AUTOMATIC_CHECK_KEY } from "../update/lastAutomaticCheck";
import { SettingsWindow } from "./SettingsWindow";

const IDLE = { phase: "idle", remainingSeconds: 1500, totalSeconds: 1500, completedFocusSessions: 0, isRunning: false, isPaused: false };
const STORED: AppSettings = { ...defaultSettings, petSpecies: "fox", pixelTheme: "neon", language: "en" };

function core(stored: Partial<AppSettings> = {}) {
  return new FakeIpc("settings")
    .answer("settings_get", { ...STORED, ...stored })
    .answer("settings_save", (args) => args.settings)
    .answer("timer_get_state", IDLE)
    .answer("framework:app-version", "0.3.3")
    .answer("framework:autostart-is-enabled", false)
    .answer("notification_get_status", { enabled: false, authorizationStatus: "denied", alertEnabled: false, soundEnabled: false })
    .answer("update_open", null);
}

// As the page mounts it: the settings follow `settings:changed` beside the view.
function SettingsPage() {
  useSettingsSync();
  return <SettingsWindow />;
}

async function mount(ipc = core()) {
  setNativeIpc(ipc);
  const root = render(<SettingsPage />);
  await flush();
  const $ = <T extends Element = HTMLElement>(selector: string) => root.querySelector(selector) as T | null;
  const click = async (element: Element | null | undefined) => {
    act(() => (element as HTMLElement).click());
    await flush();
  };
  const button = (name: string) =>
    [...root.querySelectorAll("button")].find((b) => b.getAttribute("aria-label") === name || b.textContent === name) ?? null;
  const tab = (index: number) => click(root.querySelectorAll(".px-set-tab")[index]);
  const field = (id: string) => $<HTMLInputElement>(`#${id}`)!;
  return { ipc, root, $, click, button, tab, field };
}

function type(input: HTMLInputElement, value: string) {
  const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!.set!;
  act(() => {
    setter.call(input, value);
    input.dispatchEvent(new Event("input", { bubbles: true }));
  });
}

describe("SettingsWindow draft", () => {
  it("follows the store until changed, then keeps the user's values against settings:changed", async () => {
    const { ipc, $, click, button } = await mount();
    expect($(".px-loadout-meta b")?.textContent).toBe("FOX CUB CAMP");
    act(() => ipc.emit("settings:changed", { ...STORED, petSpecies: "pig" }));
    await flush();
    expect($(".px-loadout-meta b")?.textContent).toBe("PIGLET CAMP");
    await click(button("Bunny"));
    expect($(".px-unsaved-indicator")?.textContent).toBe("\u25cf UNSAVED CHANGES");
    act(() => ipc.emit("settings:changed", { ...STORED, petSpecies: "kitten" }));
    await flush();
    expect($(".px-loadout-meta b")?.textContent).toBe("BUNNY CAMP");
  });

  it("SAVE stores the draft and clears the marker; a failed save keeps both and shows the error", async () => {
    const ipc = core();
    ipc.answer("settings_save", () => {
      throw "Failed to write settings: disk full";
    });
    const { $, click, button, tab, field } = await mount(ipc);
    await tab(1);
    type(field("focus-minutes"), "500");
    await click(button("FOCUS DURATION -"));
    expect(field("focus-minutes").value).toBe("179");
    await click($(".px-save-btn"));
    expect($(".px-error")?.textContent).toBe("Failed to write settings: disk full");
    expect($(".px-unsaved-indicator")).not.toBeNull();
    expect(field("focus-minutes").value).toBe("179");
    ipc.answer("settings_save", (args) => args.settings);
    await click($(".px-save-btn"));
    expect(ipc.callsOf("settings_save").at(-1)).toEqual({ settings: { ...STORED, focusMinutes: 179 } });
    expect($(".px-unsaved-indicator")).toBeNull();
    expect($(".px-error")?.textContent).toBe("");
  });

  it("a failed save's error that quotes a file's content shows cleaned and cut", async () => {
    const ipc = core();
    ipc.answer("settings_save", () => {
      throw `failed to save settings: ${"\u202e\x1b[2J".repeat(2)}${"y".repeat(100_000)}`;
    });
    const { $, click, button, tab } = await mount(ipc);
    await tab(1);
    await click(button("FOCUS DURATION -"));
    await click($(".px-save-btn"));
    const shown = $(".px-error")?.textContent ?? "";
    expect(shown.startsWith("failed to save settings: ??[2J??[2Jyyy")).toBe(true);
    expect(shown.length).toBe(401);
  });

  it("a stored notch mode presses no mode button, reads NOTCH in the preview and is saved unchanged", async () => {
    const { ipc, root, $, click } = await mount(core({ displayMode: "notch" }));
    expect(root.querySelectorAll(".px-mode-row [aria-pressed='true']")).toHaveLength(0);
    expect($(".px-loadout-meta span")?.textContent).toBe("NOTCH \u00b7 READY");
    await click($(".px-save-btn"));
    expect((ipc.callsOf("settings_save")[0].settings as AppSettings).displayMode).toBe("notch");
  });

  it("the draft's language and theme apply at once", async () => {
    const { root, $, click, tab } = await mount();
    await tab(2);
    await click($(".px-select"));
    await click([...root.querySelectorAll("[role='option']")].find((o) => o.textContent === "\u4e2d\u6587"));
    expect($(".px-set-title")?.textContent).toBe("\u914d\u7f6e");
    expect(settingsStore.getState().language).toBe("en");
  });
});

describe("SettingsWindow system operations", () => {
  it("asks for the notification status when FOCUS opens and on each focus gain, only while it is open", async () => {
    const { ipc, $, tab } = await mount();
    expect(ipc.callsOf("notification_get_status")).toHaveLength(0);
    await tab(1);
    expect(ipc.callsOf("notification_get_status")).toHaveLength(1);
    expect($(".px-notification-permission")).not.toBeNull();
    ipc.answer("notification_get_status", () => {
      throw "Notification service unavailable";
    });
    act(() => ipc.emit("framework:focus-changed", { label: "settings", focused: true }));
    await flush();
    expect(ipc.callsOf("notification_get_status")).toHaveLength(2);
    expect($(".px-notification-permission")).toBeNull();
    await tab(0);
    act(() => ipc.emit("framework:focus-changed", { label: "settings", focused: true }));
    await flush();
    expect(ipc.callsOf("notification_get_status")).toHaveLength(2);
  });

  // A server the bus starts and that never answers fails the query after the bus's time-out: its text shows, in
  // place of a status, until an answer replaces it.
  it.each([
    ["en", "Could not ask the desktop's notification service."],
    ["zh", "无法询问桌面的通知服务。"],
  ])("in %s a failed status query shows the core's error until a status comes", async (language, lead) => {
    const failure = "Failed to read notification settings: Did not receive a reply.";
    const ipc = core({ language: language as AppSettings["language"] }).hold("notification_get_status");
    const { $, tab } = await mount(ipc);
    await tab(1);
    expect($(".px-notification-error")).toBeNull();
    act(() => ipc.release("notification_get_status", { error: failure }));
    await flush();
    expect($(".px-notification-permission")).toBeNull();
    expect($(".px-notification-error")?.getAttribute("role")).toBe("status");
    expect($(".px-notification-error span")?.textContent).toBe(lead);
    expect($(".px-notification-error small")?.textContent).toBe(failure);
    expect($(".px-notification-error small")?.getAttribute("lang")).toBe("en");

    act(() => ipc.emit("framework:focus-changed", { label: "settings", focused: true }));
    act(() => ipc.release("notification_get_status", { ok: { enabled: true, authorizationStatus: "Authorized", alertEnabled: true, soundEnabled: false } }));
    await flush();
    expect($(".px-notification-error")).toBeNull();
    expect($(".px-notification-permission")).toBeNull();
  });

  // Whatever owns the service's name on the bus writes the error: a few lines of it show, however long it is.
  it("a status query's error of 200,000 characters shows cut", async () => {
    const failure = `Failed to read notification settings: \x1b]52;c;b3duZWQ=\x07\r${"x".repeat(200_000)}`;
    const ipc = core().hold("notification_get_status");
    const { $, tab } = await mount(ipc);
    await tab(1);
    act(() => ipc.release("notification_get_status", { error: failure }));
    await flush();
    const shown = $(".px-notification-error small")?.textContent ?? "";
    expect(shown.startsWith("Failed to read notification settings: ?]52;c;b3duZWQ=??xxx")).toBe(true);
    expect(shown.endsWith("x…")).toBe(true);
    expect(shown.length).toBe(401);
  });

  it("launch at login switches and shows the state read back; a failure keeps the switch", async () => {
    let enabled = false;
    const ipc = core()
      .answer("framework:autostart-is-enabled", () => enabled)
      .answer("framework:autostart-enable", () => ((enabled = true), null))
      .answer("framework:autostart-disable", () => {
        throw "cannot remove the autostart entry";
      });
    const { root, click, tab } = await mount(ipc);
    await tab(2);
    const launch = () => root.querySelectorAll(".px-system-row .px-toggle")[0] as HTMLButtonElement;
    expect(launch().hasAttribute("aria-disabled")).toBe(false);
    await click(launch());
    expect(launch().getAttribute("aria-pressed")).toBe("true");
    await click(launch());
    expect(launch().getAttribute("aria-pressed")).toBe("true");
    expect(ipc.callsOf("framework:autostart-disable")).toHaveLength(1);
  });
});

describe("AutomaticUpdateCheck", () => {
  const HOUR = 3_600_000;
  beforeEach(() => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "Date"] });
    vi.setSystemTime(new Date("2026-12-01T12:00:00Z"));
  });

  it.each<[string | null, boolean]>([
    [String(Date.parse("2026-12-01T12:00:00Z") - 23 * HOUR), false],
    [String(Date.parse("2026-12-01T12:00:00Z") - 24 * HOUR), true],
    ["abc", true],
    [null, true],
  ])("with the last check at %j asks for one 10 s after load: %s", async (stamp, asks) => {
    if (stamp !== null) localStorage.setItem(LAST_AUTOMATIC_CHECK_KEY, stamp);
    const { ipc } = await mount();
    await act(async () => void (await vi.advanceTimersByTimeAsync(9_999)));
    expect(ipc.callsOf("update_open")).toEqual([]);
    await act(async () => void (await vi.advanceTimersByTimeAsync(1)));
    expect(ipc.callsOf("update_open")).toEqual(asks ? [{ manual: false }] : []);
  });

  it("switching automatic checks off within the 10 s cancels the request", async () => {
    const { ipc } = await mount();
    await act(async () => void (await vi.advanceTimersByTimeAsync(5_000)));
    act(() => ipc.emit("settings:changed", { ...STORED, autoCheckUpdates: false }));
    await act(async () => void (await vi.advanceTimersByTimeAsync(20_000)));
    expect(ipc.callsOf("update_open")).toEqual([]);
  });
});

describe("ApplicationStatusCard", () => {
  it("shows the version and the offered update; both buttons ask for a manual check", async () => {
    const { ipc, root, $, click, button, tab } = await mount();
    await tab(2);
    expect($("#app-update-heading + p")?.textContent).toBe("VERSION 0.3.3");
    act(() => ipc.emit("update:availability", { currentVersion: "0.3.3", version: "0.5.0", date: null, notes: null }));
    await flush();
    expect($(".px-update-status")?.className).toBe("px-update-status available");
    expect($(".px-update-status span:last-child")?.textContent).toBe("Version 0.5.0 is available");
    act(() => ipc.emit("update:availability", null));
    await flush();
    expect($(".px-update-status span:last-child")?.textContent).toBe("Ready to check manually");
    await click($(".px-update-signal"));
    await click(root.querySelector(".px-update-action"));
    expect(button("CHECK FOR UPDATES")).not.toBeNull();
    expect(ipc.callsOf("update_open")).toEqual([{ manual: true }, { manual: true }]);
  });

  // Known from the start, without a check: a build without an update host says so however long ago the last check
  // was; one with a host is ready to check.
  it.each([
    [false, "px-update-status notConfigured", "This build does not check for updates"],
    [true, "px-update-status idle", "Ready to check manually"],
  ])("with an update host %s the card first reads %j: %j", async (configured, className, text) => {
    const ipc = core().answer("framework:updater-is-configured", configured);
    const { $, tab } = await mount(ipc);
    await tab(2);
    expect(ipc.callsOf("framework:updater-is-configured")).not.toHaveLength(0);
    expect(ipc.callsOf("update_open")).toEqual([]);
    expect($(".px-update-status")?.className).toBe(className);
    expect($(".px-update-status span:last-child")?.textContent).toBe(text);
  });

  // A build without an update host is told plainly, in the card's calm colours; a real failure stays an error.
  it.each([
    ["en", "notConfigured", "px-update-status notConfigured", "This build does not check for updates"],
    ["zh", "notConfigured", "px-update-status notConfigured", "此版本不检查更新"],
    ["en", "network", "px-update-status error", "Could not reach the update service"],
    ["zh", "network", "px-update-status error", "无法连接更新服务"],
  ])("in %s a check that failed as %s reads %j: %j", async (language, kind, className, text) => {
    const { ipc, $, tab } = await mount(core({ language: language as AppSettings["language"] }));
    await tab(2);
    act(() => ipc.emit("update:status", { status: "error", error: kind }));
    await flush();
    expect($(".px-update-status")?.className).toBe(className);
    expect($(".px-update-status span:last-child")?.textContent).toBe(text);
  });
});
