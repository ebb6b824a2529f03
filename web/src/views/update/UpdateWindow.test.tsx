import { act } from "react";
import { setNativeIpc } from "../../lib/bridge";
import { FakeIpc } from "../../test/fakeIpc";
import { flush, render } from "../../test/render";
import type { TimerSnapshot } from "../../types";
import { LAST_AUTOMATIC_CHECK_KEY } from "./lastAutomaticCheck";
import { UpdateWindow } from "./UpdateWindow";

const IDLE: TimerSnapshot = { phase: "idle", remainingSeconds: 1500, totalSeconds: 1500, completedFocusSessions: 0, isRunning: false, isPaused: false };
const FOCUS: TimerSnapshot = { ...IDLE, phase: "focus", isRunning: true };
const OFFERED = { rid: 3, currentVersion: "0.3.3", version: "0.4.0", date: null, body: "Notes" };

/** A core with one pending request slot, the window's visibility, and an updater check the test settles. */
async function mount({ snapshot = IDLE, language = "en" }: { snapshot?: TimerSnapshot; language?: string } = {}) {
  let pending: string | null = null;
  const window = { shown: false };
  const ipc = new FakeIpc("update")
    .answer("settings_get", { language, pixelTheme: "neon" })
    .answer("timer_get_state", snapshot)
    .answer("framework:app-version", "0.3.3")
    .answer("framework:emit", null)
    .answer("update_set_title", null)
    .answer("update_show", () => ((window.shown = true), null))
    .answer("update_hide", () => ((window.shown = false), null))
    .answer("update_take_request", () => {
      const taken = pending;
      pending = null;
      return taken;
    })
    .hold("framework:updater-check");
  setNativeIpc(ipc);
  const root = render(<UpdateWindow />);
  await flush();
  const request = async (mode: "manual" | "automatic") => {
    pending = pending === "manual" ? "manual" : mode;
    act(() => ipc.emit("update:check", pending));
    await flush();
  };
  const finishCheck = async (answer: unknown) => {
    ipc.release("framework:updater-check", { ok: answer });
    await flush();
    await flush();
  };
  const title = () => root.querySelector(".update-window-title")?.textContent;
  const availability = () => ipc.callsOf("framework:emit").filter((a) => a.event === "update:availability").map((a) => (a.payload as { version?: string } | null)?.version ?? null);
  return { ipc, root, window, request, finishCheck, title, availability };
}

describe("UpdateWindow requests", () => {
  it("a manual request shows the window at once and then the result", async () => {
    const { window, request, finishCheck, title, availability, ipc } = await mount();
    await request("manual");
    expect(window.shown).toBe(true);
    expect(title()).toBe("CHECKING...");
    await finishCheck(null);
    expect(title()).toBe("You\u2019re up to date");
    expect(window.shown).toBe(true);
    expect(availability()).toEqual([null]);
    expect(ipc.callsOf("update_set_title")).toEqual([{ title: "Tindrel Update" }]);
    expect(localStorage.getItem(LAST_AUTOMATIC_CHECK_KEY)).toBeNull();
  });

  it("a manual request during an automatic check turns its result into a manual one", async () => {
    const { window, request, finishCheck, title } = await mount();
    await request("automatic");
    expect(window.shown).toBe(false);
    await request("manual");
    expect(window.shown).toBe(true);
    await finishCheck(null);
    expect(window.shown).toBe(true);
    expect(title()).toBe("You\u2019re up to date");
    // Still an automatic check by its start: the time stamp is written.
    expect(Number(localStorage.getItem(LAST_AUTOMATIC_CHECK_KEY))).toBeGreaterThan(0);
  });

  it("an automatic check that finds nothing hides the window again", async () => {
    const { window, request, finishCheck } = await mount();
    window.shown = true;
    await request("automatic");
    await finishCheck(null);
    expect(window.shown).toBe(false);
  });

  it("LATER during a check hides the window and the finished check does not show it again", async () => {
    const { root, window, request, finishCheck, availability } = await mount();
    await request("manual");
    act(() => (root.querySelector(".update-window-confirm") as HTMLButtonElement).click());
    await flush();
    expect(window.shown).toBe(false);
    await finishCheck(OFFERED);
    expect(window.shown).toBe(false);
    expect(availability()).toEqual(["0.4.0"]);
  });

  it("holds an automatically found update back while a focus phase runs", async () => {
    const { ipc, root, window, request, finishCheck, availability } = await mount({ snapshot: FOCUS });
    await request("automatic");
    await finishCheck(OFFERED);
    expect(availability()).toEqual(["0.4.0"]);
    expect(window.shown).toBe(false);
    act(() => ipc.emit("timer:tick", { ...FOCUS, phase: "shortBreak", isRunning: false }));
    await flush();
    expect(window.shown).toBe(true);
    expect(root.querySelector(".update-window-prompt")).not.toBeNull();
  });

  it("a request while an update is known shows the prompt again without a new check", async () => {
    const { ipc, root, window, request, finishCheck } = await mount();
    await request("manual");
    await finishCheck(OFFERED);
    act(() => (root.querySelector(".update-window-cancel") as HTMLButtonElement).click());
    await flush();
    expect(window.shown).toBe(false);
    expect(root.querySelector(".update-window-prompt")).toBeNull();
    await request("automatic");
    expect(window.shown).toBe(true);
    expect(root.querySelector(".update-window-prompt")).not.toBeNull();
    expect(ipc.callsOf("framework:updater-check")).toHaveLength(1);
  });

  it("update:dismissed hides the window; a failed take hides it too", async () => {
    const { ipc, window, request } = await mount();
    await request("manual");
    act(() => ipc.emit("update:dismissed", null));
    await flush();
    expect(window.shown).toBe(false);
    window.shown = true;
    ipc.answer("update_take_request", () => {
      throw "Update request state is unavailable";
    });
    act(() => ipc.emit("update:check", "manual"));
    await flush();
    expect(window.shown).toBe(false);
  });

  it.each([
    ["en", "You have 0.3.3. This copy of Tindrel is installed for the system: 0.4.0 comes through your system\u2019s package manager.", "LATER"],
    ["zh", "你正在使用 0.3.3。此 Tindrel 为系统安装，0.4.0 将通过系统的软件包管理器提供。", "稍后"],
  ])("an update this copy cannot install is left to the package manager (%s)", async (language, description, later) => {
    const { ipc, root, window, request, finishCheck } = await mount({ language });
    await request("manual");
    await finishCheck({ ...OFFERED, installable: false });
    expect(window.shown).toBe(true);
    expect(root.querySelector(".update-window-body p")?.textContent).toBe(description);
    const buttons = [...root.querySelectorAll(".update-window-actions button")];
    expect(buttons.map((button) => button.textContent)).toEqual([later]);
    expect(document.activeElement).toBe(buttons[0]);
    act(() => (buttons[0] as HTMLButtonElement).click());
    await flush();
    expect(window.shown).toBe(false);
    expect(ipc.callsOf("framework:updater-download-and-install")).toHaveLength(0);
  });

  // A build without an update host asks nobody: it says so plainly, with nothing to try again, while a check
  // that could not reach the service keeps its words and TRY AGAIN.
  it.each([
    ["en", { unavailable: "notConfigured" }, "This build does not check for updates", ["LATER"], "notConfigured"],
    ["zh", { unavailable: "notConfigured" }, "此版本不检查更新", ["稍后"], "notConfigured"],
    ["en", { error: "Could not fetch a valid release JSON from the remote: the connection failed (Host not found)" }, "Could not reach the update service", ["LATER", "TRY AGAIN"], "network"],
  ])("in %s the check's answer %j reads %j", async (language, answer, text, buttons, kind) => {
    const { ipc, root, window, request, title } = await mount({ language });
    await request("manual");
    ipc.release("framework:updater-check", "error" in answer ? { error: answer.error } : { ok: answer });
    await flush();
    await flush();
    expect(title()).toBe(text);
    expect(window.shown).toBe(true);
    expect([...root.querySelectorAll(".update-window-actions button")].map((b) => b.textContent)).toEqual(buttons);
    // The settings window's status card is told the kind, not the text.
    const statuses = ipc.callsOf("framework:emit").filter((a) => a.event === "update:status").map((a) => a.payload);
    expect(statuses.at(-1)).toEqual({ status: "error", error: kind });
  });

  it("an automatic check in a build without an update host hides the window again", async () => {
    const { window, request, finishCheck } = await mount();
    window.shown = true;
    await request("automatic");
    await finishCheck({ unavailable: "notConfigured" });
    expect(window.shown).toBe(false);
  });

  it("titles the window in Chinese", async () => {
    const { ipc } = await mount({ language: "zh" });
    expect(ipc.callsOf("update_set_title")).toEqual([{ title: "Tindrel 更新" }]);
  });
});

describe("UpdatePrompt keyboard", () => {
  it("focuses the confirm button, keeps Tab inside, closes on Escape and gives the focus back", async () => {
    const outside = document.createElement("button");
    document.body.appendChild(outside);
    outside.focus();
    const { root, window, request, finishCheck } = await mount();
    await request("manual");
    await finishCheck(OFFERED);
    const confirm = root.querySelector(".update-window-confirm") as HTMLElement;
    const notes = root.querySelector(".update-window-notes") as HTMLElement;
    expect(document.activeElement).toBe(confirm);
    const key = (init: KeyboardEventInit) => act(() => void document.dispatchEvent(new KeyboardEvent("keydown", { bubbles: true, cancelable: true, ...init })));
    key({ key: "Tab" });
    expect(document.activeElement).toBe(notes);
    key({ key: "Tab", shiftKey: true });
    expect(document.activeElement).toBe(confirm);
    outside.focus();
    key({ key: "Tab" });
    expect(document.activeElement).toBe(notes);
    key({ key: "Escape" });
    await flush();
    expect(root.querySelector(".update-window-prompt")).toBeNull();
    expect(window.shown).toBe(false);
    expect(document.activeElement).toBe(outside);
    outside.remove();
  });
});
